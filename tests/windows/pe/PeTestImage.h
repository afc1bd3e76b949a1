#ifndef TAVO_TESTS_WINDOWS_PE_PETESTIMAGE_H
#define TAVO_TESTS_WINDOWS_PE_PETESTIMAGE_H

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// The smallest layout of a 64-bit Windows program that the PE reader and
// writer need: headers in the first 0x200 bytes (console subsystem,
// checksum 0, section alignment 0x1000, file alignment 0x200, 16 data
// directories), then the sections, the nth at address 0x1000 * n, each
// padded with zeros to a multiple of 0x200.
const size_t peHeaderOffset = 0x40;
const size_t peOptionalHeaderOffset = peHeaderOffset + 24;
const size_t peChecksumOffset = peOptionalHeaderOffset + 64;
const size_t peDataDirectoryOffset = peOptionalHeaderOffset + 112;

struct TestSection {
    std::string name;
    std::string bytes;
    int directory = -1;  // the data directory it holds, if any
};

inline void putLittleEndian(std::string& image, size_t at, unsigned value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}

inline std::string makePeImageWith(const std::vector<TestSection>& sections) {
    std::string image(0x200, '\0');
    image.replace(0, 2, "MZ");
    putLittleEndian(image, 0x3C, peHeaderOffset, 4);
    image.replace(peHeaderOffset, 4, std::string("PE\0\0", 4));
    const size_t file = peHeaderOffset + 4;
    putLittleEndian(image, file, 0x8664, 2);  // x86-64
    putLittleEndian(image, file + 2, static_cast<unsigned>(sections.size()), 2);
    putLittleEndian(image, file + 16, 0xF0, 2);  // optional header size
    const size_t optional = peOptionalHeaderOffset;
    putLittleEndian(image, optional, 0x20B, 2);  // PE32+
    putLittleEndian(image, optional + 32, 0x1000, 4);
    putLittleEndian(image, optional + 36, 0x200, 4);
    putLittleEndian(image, optional + 56, static_cast<unsigned>(0x1000 * (sections.size() + 1)), 4);
    putLittleEndian(image, optional + 68, 3, 2);  // console subsystem
    putLittleEndian(image, optional + 108, 16, 4);
    const size_t table = optional + 0xF0;
    std::string body;
    for (size_t i = 0; i < sections.size(); ++i) {
        std::string bytes = sections[i].bytes;
        const unsigned virtualSize = static_cast<unsigned>(bytes.size());
        bytes.resize((bytes.size() + 0x1FF) / 0x200 * 0x200, '\0');
        const size_t header = table + 40 * i;
        const unsigned address = static_cast<unsigned>(0x1000 * (i + 1));
        image.replace(header, sections[i].name.size(), sections[i].name);
        putLittleEndian(image, header + 8, virtualSize, 4);
        putLittleEndian(image, header + 12, address, 4);
        putLittleEndian(image, header + 16, static_cast<unsigned>(bytes.size()), 4);
        putLittleEndian(image, header + 20, static_cast<unsigned>(0x200 + body.size()), 4);
        if (sections[i].directory >= 0) {
            const size_t entry = peDataDirectoryOffset + 8 * sections[i].directory;
            putLittleEndian(image, entry, address, 4);
            putLittleEndian(image, entry + 4, virtualSize, 4);
        }
        body += bytes;
    }
    return image + body;
}

inline std::string makePeImage(const std::string& first, const std::string& second) {
    return makePeImageWith({{".aaaa", first}, {".bbbb", second}});
}

}  // namespace testing_support

#endif
