#ifndef TAVO_IO_FILE_FILESAVER_H
#define TAVO_IO_FILE_FILESAVER_H

#include <ios>
#include <string>

namespace io {
namespace file {

// How a caller writes whole files. The creator owns a saver; whoever is
// handed one only borrows it.
class FileSaver {
public:
    virtual ~FileSaver() {}
    // Writes data to the file, opened for output in binary mode together
    // with extraFlags. Throws CouldNotSaveFileException.
    virtual void save(const std::string& filename, const std::string& data,
                      std::ios_base::openmode extraFlags) const = 0;
};

// Writes through FileHelper::save.
class DefaultFileSaver : public FileSaver {
public:
    ~DefaultFileSaver() override {}
    void save(const std::string& filename, const std::string& data,
              std::ios_base::openmode extraFlags) const override;
};

}  // namespace file
}  // namespace io

#endif
