// Where a zip file is read from: the reader asks for pieces at offsets and
// never needs the whole. A file on disk, or bytes already in memory.
#ifndef TAVO_IO_ZIP_ZIPSOURCE_H
#define TAVO_IO_ZIP_ZIPSOURCE_H

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace io {
namespace zip {

class ZipSource {
public:
    virtual ~ZipSource() = default;
    // The source's length in bytes.
    virtual uint64_t size() const = 0;
    // count bytes at offset into bytes. False when the source ends before
    // offset + count or cannot be read; bytes is then unspecified.
    virtual bool readAt(uint64_t offset, size_t count, std::string& bytes) = 0;
};

// A file, read through the platform's file names (Windows form).
class ZipFileSource : public ZipSource {
public:
    // False, with why set (a sentence about the file, as "it cannot be
    // opened."), when the file cannot be opened or its size read.
    bool open(const std::string& windowsName, std::string& why);

    uint64_t size() const override { return _size; }
    bool readAt(uint64_t offset, size_t count, std::string& bytes) override;

private:
    std::ifstream _in;
    uint64_t _size = 0;
};

// Bytes in memory, which must outlive the source.
class ZipMemorySource : public ZipSource {
public:
    explicit ZipMemorySource(std::string_view bytes) : _bytes(bytes) {}

    uint64_t size() const override { return _bytes.size(); }
    bool readAt(uint64_t offset, size_t count, std::string& bytes) override;

private:
    std::string_view _bytes;
};

}  // namespace zip
}  // namespace io

#endif
