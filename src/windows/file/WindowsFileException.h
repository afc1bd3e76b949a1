#ifndef TAVO_WINDOWS_FILE_WINDOWSFILEEXCEPTION_H
#define TAVO_WINDOWS_FILE_WINDOWSFILEEXCEPTION_H

#include "io/IOException.h"

namespace windows {
namespace file {

// A refusal of the system to tell where the process stands. Never thrown by
// itself; catching it catches both classes below.
class WindowsFileException : public io::IOException {
public:
    explicit WindowsFileException(const std::string& message) : _message(message) {}
    ~WindowsFileException() override {}
    const std::string& getMessage() const override { return _message; }

private:
    std::string _message;
};

class CouldNotGetModuleFileNameException : public WindowsFileException {
public:
    explicit CouldNotGetModuleFileNameException(const std::string& message)
        : WindowsFileException(message) {}
    ~CouldNotGetModuleFileNameException() override {}
};

class CouldNotGetCurrentDirectoryException : public WindowsFileException {
public:
    explicit CouldNotGetCurrentDirectoryException(const std::string& message)
        : WindowsFileException(message) {}
    ~CouldNotGetCurrentDirectoryException() override {}
};

}  // namespace file
}  // namespace windows

#endif
