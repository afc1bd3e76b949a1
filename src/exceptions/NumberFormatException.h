#ifndef TAVO_EXCEPTIONS_NUMBERFORMATEXCEPTION_H
#define TAVO_EXCEPTIONS_NUMBERFORMATEXCEPTION_H

#include "exceptions/Exception.h"

namespace exceptions {

// A text does not convert to the number or truth value asked for.
class NumberFormatException : public Exception {
public:
    explicit NumberFormatException(const std::string& message) : _message(message) {}
    ~NumberFormatException() override {}
    const std::string& getMessage() const override { return _message; }

private:
    std::string _message;
};

}  // namespace exceptions

#endif
