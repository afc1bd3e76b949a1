#ifndef TAVO_EXCEPTIONS_EXCEPTION_H
#define TAVO_EXCEPTIONS_EXCEPTION_H

#include <ostream>
#include <string>

namespace exceptions {

// Root of every failure the system reports. Not derived from std::exception:
// library exceptions are translated into this family where they are reported.
class Exception {
public:
    virtual ~Exception() {}
    // The complete, printable message. Valid as long as the object lives.
    virtual const std::string& getMessage() const = 0;
};

// Gathers the failures caused by how the program was called.
class RuntimeException : public Exception {
public:
    ~RuntimeException() override {}
    const std::string& getMessage() const override = 0;
};

}  // namespace exceptions

// Writes the message up to its first NUL byte, and nothing else: no prefix,
// no line end.
std::ostream& operator<<(std::ostream& out, const exceptions::Exception& e);

#endif
