#ifndef TAVO_EXCEPTIONS_ILLEGALARGUMENTEXCEPTION_H
#define TAVO_EXCEPTIONS_ILLEGALARGUMENTEXCEPTION_H

#include "exceptions/Exception.h"

namespace exceptions {

// The command line breaks the declared flags, or a flag was declared wrongly.
class IllegalArgumentException : public RuntimeException {
public:
    explicit IllegalArgumentException(const std::string& message) : _message(message) {}
    ~IllegalArgumentException() override {}
    const std::string& getMessage() const override { return _message; }

private:
    std::string _message;
};

}  // namespace exceptions

#endif
