#ifndef TAVO_TESTS_WINDOWS_PE_PETESTIMAGE_H
#define TAVO_TESTS_WINDOWS_PE_PETESTIMAGE_H

#include <cstddef>
#include <string>

namespace testing_support {

// The smallest layout of a 64-bit Windows program that the PE reader needs:
// headers in the first 0x200 bytes (console subsystem, checksum 0), then
// two sections whose bytes are first and second, each padded with zeros to
// a multiple of 0x200.
const size_t peHeaderOffset = 0x40;
const size_t peChecksumOffset = peHeaderOffset + 24 + 64;

inline std::string makePeImage(std::string first, std::string second) {
    auto put = [](std::string& image, size_t at, unsigned value, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
    };
    auto padded = [](std::string bytes) {
        bytes.resize((bytes.size() + 0x1FF) / 0x200 * 0x200, '\0');
        return bytes;
    };
    first = padded(first);
    second = padded(second);
    std::string image(0x200, '\0');
    image.replace(0, 2, "MZ");
    put(image, 0x3C, peHeaderOffset, 4);
    image.replace(peHeaderOffset, 4, std::string("PE\0\0", 4));
    const size_t file = peHeaderOffset + 4;
    put(image, file, 0x8664, 2);      // x86-64
    put(image, file + 2, 2, 2);       // sections
    put(image, file + 16, 0xF0, 2);   // optional header size
    const size_t optional = file + 20;
    put(image, optional, 0x20B, 2);   // PE32+
    put(image, optional + 68, 3, 2);  // console subsystem
    const size_t table = optional + 0xF0;
    const size_t sizes[] = {first.size(), second.size()};
    size_t raw = 0x200;
    for (size_t i = 0; i < 2; ++i) {
        const size_t header = table + 40 * i;
        image.replace(header, 5, i == 0 ? ".aaaa" : ".bbbb");
        put(image, header + 16, static_cast<unsigned>(sizes[i]), 4);
        put(image, header + 20, static_cast<unsigned>(raw), 4);
        raw += sizes[i];
    }
    return image + first + second;
}

}  // namespace testing_support

#endif
