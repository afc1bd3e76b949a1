// The central directory of a zip file, read from a ZipSource without loading
// the file: its end records and its entries, and the bytes of a named entry.
#ifndef TAVO_IO_ZIP_ZIPDIRECTORY_H
#define TAVO_IO_ZIP_ZIPDIRECTORY_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/zip/ZipSource.h"

namespace io {
namespace zip {

// An entry as its central directory header gives it, field by field, its
// sizes and offset read from the ZIP64 extra field where the directory
// holds them there.
struct ZipEntry {
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t modifiedTime = 0;
    uint16_t modifiedDate = 0;
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint16_t diskStart = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint64_t localOffset = 0;  // from base
    std::string name;
    std::string extra;  // without its ZIP64 field
    std::string comment;
};

// The entries of a central directory: the directory's bytes as read and
// where each header starts in them, each entry made from its header when
// asked for. A directory of millions of entries costs its own length and 4
// bytes an entry.
class ZipEntries {
public:
    size_t size() const { return _starts.size(); }
    bool empty() const { return _starts.empty(); }
    // The entry at index (< size()).
    ZipEntry operator[](size_t index) const;

    // Goes through the entries in their order, each by value.
    class Iterator {
    public:
        Iterator(const ZipEntries& entries, size_t index) : _entries(entries), _index(index) {}
        ZipEntry operator*() const { return _entries[_index]; }
        Iterator& operator++() {
            ++_index;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return _index != other._index; }

    private:
        const ZipEntries& _entries;
        size_t _index;
    };
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, size()); }

private:
    friend class ZipReader;
    std::string _headers;
    std::vector<uint32_t> _starts;
};

struct ZipDirectory {
    uint64_t fileSize = 0;
    uint64_t directoryStart = 0;  // where the first directory header stands in the file
    uint64_t directorySize = 0;
    uint64_t base = 0;  // what local offsets count from: the bytes before the archive
    ZipEntries entries;
};

// Reads a zip from source, which must outlive the reader. Every failure is
// reported as a reason, a sentence about the file such as "it is not a zip
// file.".
class ZipReader {
public:
    explicit ZipReader(ZipSource& source) : _source(source) {}

    // Reads the end records and the central directory. False, with why set,
    // when they are missing, cut short or inconsistent, an entry's data lies
    // past the entries, or an entry is encrypted or compressed by a method
    // other than stored and deflated. An end record that counts fewer
    // entries than the directory holds (a count past 65535 that wrapped) is
    // taken as Java takes it: the directory's headers count.
    bool readDirectory(ZipDirectory& directory, std::string& why);

    // The bytes of entry, stored or inflated; at most limit of them. False,
    // with why set, when they cannot be read, are cut short or damaged, are
    // more than limit, are not as many as the directory says, or do not
    // match the entry's CRC-32.
    bool readEntry(const ZipDirectory& directory, const ZipEntry& entry, size_t limit,
                   std::string& bytes, std::string& why);

    // What reads an entry's bytes piece by piece: false, with why set, to
    // stop the reading.
    using Sink = std::function<bool(std::string_view piece, std::string& why)>;

    // The same, the bytes given to sink in pieces as they are inflated, never
    // more than the directory's size of them in all and never more than a few
    // tens of KiB held at once: the entry may be of any size. False, with why
    // set (the sink's reason when the sink stopped), on the same faults.
    bool readEntry(const ZipDirectory& directory, const ZipEntry& entry, const Sink& sink,
                   std::string& why);

private:
    ZipSource& _source;
};

// The entry named name in directory, if it has one.
std::optional<ZipEntry> findEntry(const ZipDirectory& directory, const std::string& name);

}  // namespace zip
}  // namespace io

#endif
