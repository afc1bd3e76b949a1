#ifndef TAVO_TESTS_IO_ZIP_ZIPTESTFILE_H
#define TAVO_TESTS_IO_ZIP_ZIPTESTFILE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

inline std::string le(uint64_t value, size_t count) {
    std::string out(count, '\0');
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>(value >> (8 * i));
    return out;
}

inline uint64_t readLe(const std::string& bytes, size_t at, size_t count) {
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// A zip file of stored entries (name, data) after prefix, its offsets
// counting from the archive's start, as a jar tool writes it; with zip64,
// ZIP64 end records too.
inline std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries,
                           const std::string& prefix = std::string(), bool zip64 = false) {
    std::string local, central;
    for (const auto& entry : entries) {
        const std::string& name = entry.first;
        const std::string& data = entry.second;
        const uint64_t offset = local.size();
        local += le(0x04034b50, 4) + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(0, 4) +
                 le(data.size(), 4) + le(data.size(), 4) + le(name.size(), 2) + le(0, 2) + name +
                 data;
        central += le(0x02014b50, 4) + le(20, 2) + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) +
                   le(0, 4) + le(data.size(), 4) + le(data.size(), 4) + le(name.size(), 2) +
                   le(0, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(offset, 4) + name;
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

}  // namespace testing_support

#endif
