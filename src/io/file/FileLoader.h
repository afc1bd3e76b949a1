#ifndef TAVO_IO_FILE_FILELOADER_H
#define TAVO_IO_FILE_FILELOADER_H

#include <cstdint>
#include <string>

namespace io {
namespace file {

// How a caller reads whole files. The creator owns a loader; whoever is
// handed one only borrows it.
class FileLoader {
public:
    virtual ~FileLoader() {}
    // The first count bytes of the file, or all of it when count is 0.
    // Throws CouldNotLoadFileException.
    virtual std::string load(const std::string& filename, uint32_t count) const = 0;
};

// Reads through FileHelper::load.
class DefaultFileLoader : public FileLoader {
public:
    ~DefaultFileLoader() override {}
    std::string load(const std::string& filename, uint32_t count) const override;
};

}  // namespace file
}  // namespace io

#endif
