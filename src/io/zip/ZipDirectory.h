// The central directory of a zip file, read without loading the file: its
// end records and its entries, and the bytes of a named entry.
#ifndef TAVO_IO_ZIP_ZIPDIRECTORY_H
#define TAVO_IO_ZIP_ZIPDIRECTORY_H

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace io {
namespace zip {

// An entry as the central directory lists it, its sizes and offset read
// from the ZIP64 extra field where the directory holds them there.
struct ZipEntry {
    std::string header;  // the fixed 46 bytes of its directory header
    std::string name;
    std::string extra;  // without its ZIP64 field
    std::string comment;
    uint16_t method = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;  // from base
};

struct ZipDirectory {
    uint64_t fileSize = 0;
    uint64_t directoryStart = 0;  // where the first directory header stands in the file
    uint64_t directorySize = 0;
    uint64_t base = 0;  // what local offsets count from: the bytes before the archive
    std::vector<ZipEntry> entries;
};

// A zip file opened for reading. Every failure is reported as a reason,
// a sentence about the file such as "it is not a zip file.".
class ZipFile {
public:
    // False, with why set, when the file cannot be opened.
    bool open(const std::string& windowsName, std::string& why);

    // Reads the end records and the central directory. False, with why set,
    // when they are missing, cut short or inconsistent, or an entry is
    // encrypted or split over disks.
    bool readDirectory(ZipDirectory& directory, std::string& why);

    // The bytes of entry, inflated; at most limit of them. False, with why
    // set, when they cannot be read or are damaged.
    bool readEntry(const ZipDirectory& directory, const ZipEntry& entry, size_t limit,
                   std::string& bytes, std::string& why);

    // count bytes at offset; false when the file ends before.
    bool readAt(uint64_t offset, size_t count, std::string& bytes);

private:
    std::ifstream _in;
    uint64_t _size = 0;
};

// The entry named name in directory, or nullptr.
const ZipEntry* findEntry(const ZipDirectory& directory, const std::string& name);

}  // namespace zip
}  // namespace io

#endif
