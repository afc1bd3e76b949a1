#ifndef TAVO_TESTS_IO_ZIP_ZIPTESTFILE_H
#define TAVO_TESTS_IO_ZIP_ZIPTESTFILE_H

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "io/zip/ZipSource.h"
#include "util/Coding.h"

namespace testing_support {

inline std::string le(uint64_t value, size_t count) {
    std::string out(count, '\0');
    util::coding::encodeLittleEndian(&out[0], value, count);
    return out;
}

inline uint64_t readLe(const std::string& bytes, size_t at, size_t count) {
    return util::coding::decodeLittleEndian(bytes.data() + at, count);
}

inline uint32_t crcOf(const std::string& data) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// data as raw DEFLATE data, as zip entries hold it (zlib, level 6).
inline std::string deflateRaw(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// An entry of a test zip: stored, or with deflated set, those bytes as its
// DEFLATE data (data is then what they inflate to). crc is data's unless
// given.
struct TestEntry {
    std::string name;
    std::string data;
    std::string deflated;
    bool deflate = false;
    bool ownCrc = false;
    uint32_t crc = 0;
    std::string extra;    // in both its headers
    uint16_t method = 0;  // when not 0: the method its headers name

    TestEntry(std::string n, std::string d) : name(std::move(n)), data(std::move(d)) {}
    static TestEntry deflatedEntry(std::string name, std::string data, std::string deflated) {
        TestEntry entry(std::move(name), std::move(data));
        entry.deflated = std::move(deflated);
        entry.deflate = true;
        return entry;
    }
    TestEntry& withCrc(uint32_t value) {
        ownCrc = true;
        crc = value;
        return *this;
    }
    TestEntry& withExtra(std::string value) {
        extra = std::move(value);
        return *this;
    }
    TestEntry& withMethod(uint16_t value) {
        method = value;
        return *this;
    }
};

// A zip file of entries after prefix, its offsets counting from the
// archive's start, as a jar tool writes it; with zip64, ZIP64 end records
// too.
inline std::string makeZip(const std::vector<TestEntry>& entries,
                           const std::string& prefix = std::string(), bool zip64 = false) {
    std::string local, central;
    for (const auto& entry : entries) {
        const std::string& name = entry.name;
        const std::string& stored = entry.deflate ? entry.deflated : entry.data;
        const uint16_t method = entry.method ? entry.method : entry.deflate ? 8 : 0;
        const uint32_t crc = entry.ownCrc ? entry.crc : crcOf(entry.data);
        const uint64_t offset = local.size();
        local += le(0x04034b50, 4) + le(20, 2) + le(0, 2) + le(method, 2) + le(0, 4) + le(crc, 4) +
                 le(stored.size(), 4) + le(entry.data.size(), 4) + le(name.size(), 2) +
                 le(entry.extra.size(), 2) + name + entry.extra + stored;
        central += le(0x02014b50, 4) + le(20, 2) + le(20, 2) + le(0, 2) + le(method, 2) + le(0, 4) +
                   le(crc, 4) + le(stored.size(), 4) + le(entry.data.size(), 4) +
                   le(name.size(), 2) + le(entry.extra.size(), 2) + le(0, 2) + le(0, 2) + le(0, 2) +
                   le(0, 4) + le(offset, 4) + name + entry.extra;
    }
    std::string records;
    if (zip64) {
        const uint64_t end64 = local.size() + central.size();
        records += le(0x06064b50, 4) + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4) +
                   le(entries.size(), 8) + le(entries.size(), 8) + le(central.size(), 8) +
                   le(local.size(), 8);
        records += le(0x07064b50, 4) + le(0, 4) + le(prefix.size() + end64, 8) + le(1, 4);
    }
    records += le(0x06054b50, 4) + le(0, 2) + le(0, 2) + le(zip64 ? 0xFFFF : entries.size(), 2) +
               le(zip64 ? 0xFFFF : entries.size(), 2) + le(central.size(), 4) +
               le(local.size(), 4) + le(0, 2);
    return prefix + local + central + records;
}

// A large file that holds a few pieces of bytes, zeros elsewhere: a sparse
// file in memory, for offsets past 4 GiB at no cost.
class SparseSource : public io::zip::ZipSource {
public:
    explicit SparseSource(uint64_t size) : _size(size) {}
    // bytes at offset (within the size, not over another piece).
    void put(uint64_t offset, const std::string& bytes) { _pieces[offset] = bytes; }

    uint64_t size() const override { return _size; }
    bool readAt(uint64_t offset, size_t count, std::string& bytes) override {
        if (offset > _size || count > _size - offset) return false;
        bytes.assign(count, '\0');
        for (const auto& [at, piece] : _pieces) {
            const uint64_t from = std::max(at, offset);
            const uint64_t to = std::min(at + piece.size(), offset + count);
            if (from < to)
                bytes.replace(static_cast<size_t>(from - offset), static_cast<size_t>(to - from),
                              piece, static_cast<size_t>(from - at),
                              static_cast<size_t>(to - from));
        }
        return true;
    }

private:
    uint64_t _size;
    std::map<uint64_t, std::string> _pieces;
};

}  // namespace testing_support

#endif
