#ifndef TAVO_IO_FILE_FILEEXCEPTIONS_H
#define TAVO_IO_FILE_FILEEXCEPTIONS_H

#include "io/IOException.h"

namespace io {
namespace file {

// Opening, measuring or reading a file failed, or the file is too big.
class CouldNotLoadFileException : public IOException {
public:
    explicit CouldNotLoadFileException(const std::string& message) : _message(message) {}
    ~CouldNotLoadFileException() override {}
    const std::string& getMessage() const override { return _message; }

private:
    std::string _message;
};

// Opening or writing a file failed, or the data is too big.
class CouldNotSaveFileException : public IOException {
public:
    explicit CouldNotSaveFileException(const std::string& message) : _message(message) {}
    ~CouldNotSaveFileException() override {}
    const std::string& getMessage() const override { return _message; }

private:
    std::string _message;
};

}  // namespace file
}  // namespace io

#endif
