/*
 * Builds small Windows programs in memory for tests of the PE code. The constants give the fixed
 * positions of the headers, each derived from the one before, and makePeImageWith() fills the
 * header fields there and appends the padded sections. Tests use the same constants to find and
 * damage single fields, so the layout and the constants have to change together.
 */
#ifndef TAVO_TESTS_WINDOWS_PE_PETESTIMAGE_H
#define TAVO_TESTS_WINDOWS_PE_PETESTIMAGE_H

#include <cstddef>
#include <string>
#include <vector>

#include "windows/pe/PeFormat.h"

namespace testing_support {

// The smallest layout of a 64-bit Windows program that the PE reader and
// writer need: headers in the first 0x200 bytes (console subsystem,
// checksum 0, section alignment 0x1000, file alignment 0x200, 16 data
// directories), then the sections, the nth at address 0x1000 * n, each
// padded with zeros to a multiple of 0x200.
namespace pe_format = windows::pe::format;
const size_t peHeaderOffset = 0x40;
const size_t peFileHeaderOffset = peHeaderOffset + pe_format::signatureSize;
const size_t peOptionalHeaderOffset = peFileHeaderOffset + pe_format::file::size;
// 112 bytes before the directories plus 16 directories of 8 bytes make 240.
const size_t peOptionalHeaderSize = 0xF0;  // PE32+ with 16 data directories
const size_t peChecksumOffset = peOptionalHeaderOffset + pe_format::optional::checksum;
const size_t peDataDirectoryOffset =
    peOptionalHeaderOffset + pe_format::optional::dataDirectoriesPe32Plus;
// Byte 0x148. Up to 0x200 there is room for four section headers of 40 bytes, so images can have
// at most four sections.
const size_t peSectionTableOffset = peOptionalHeaderOffset + peOptionalHeaderSize;

// One section to build. The name has at most 8 bytes, the width of its field in the section
// header.
struct TestSection {
    std::string name;
    std::string bytes;
    int directory = -1;  // the data directory it holds, if any
};

inline void putLittleEndian(std::string& image, size_t at, unsigned value, size_t bytes) {
    // Overwrites in place, low byte first, so the image must already reach at + bytes. At most 4
    // bytes can be written, as a shift by 32 or more is undefined for a 32-bit unsigned.
    for (size_t i = 0; i < bytes; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}

inline std::string makePeImageWith(const std::vector<TestSection>& sections) {
    std::string image(0x200, '\0');
    namespace f = pe_format;
    image.replace(0, 2, "MZ");
    putLittleEndian(image, f::dos::newHeaderPointer, peHeaderOffset, 4);
    image.replace(peHeaderOffset, 4, std::string("PE\0\0", 4));
    const size_t file = peFileHeaderOffset;
    putLittleEndian(image, file + f::file::machine, 0x8664, 2);  // x86-64
    putLittleEndian(image, file + f::file::numberOfSections, static_cast<unsigned>(sections.size()),
                    2);
    putLittleEndian(image, file + f::file::sizeOfOptionalHeader, peOptionalHeaderSize, 2);
    const size_t optional = peOptionalHeaderOffset;
    putLittleEndian(image, optional + f::optional::magic, f::optional::magicPe32Plus, 2);
    putLittleEndian(image, optional + f::optional::sectionAlignment, 0x1000, 4);
    putLittleEndian(image, optional + f::optional::fileAlignment, 0x200, 4);
    putLittleEndian(image, optional + f::optional::sizeOfImage,
                    static_cast<unsigned>(0x1000 * (sections.size() + 1)), 4);
    putLittleEndian(image, optional + f::optional::sizeOfHeaders, 0x200, 4);
    putLittleEndian(image, optional + f::optional::subsystem, 3, 2);  // console
    // The count is the 4-byte field right before the first directory.
    putLittleEndian(image, peDataDirectoryOffset - 4, 16, 4);         // the count of directories
    const size_t table = peSectionTableOffset;
    std::string body;
    for (size_t i = 0; i < sections.size(); ++i) {
        std::string bytes = sections[i].bytes;
        // Taken before the padding, so the header keeps the true length: 300 bytes give a virtual
        // size of 300 and a raw size of 512.
        const unsigned virtualSize = static_cast<unsigned>(bytes.size());
        // Rounds up to whole blocks: 1 gives 512, 512 stays 512, and an empty section stays empty.
        bytes.resize((bytes.size() + 0x1FF) / 0x200 * 0x200, '\0');
        const size_t header = table + f::section::entrySize * i;
        // Depends only on the section's place, so a caller can work out an address before building
        // bytes that contain it.
        const unsigned address = static_cast<unsigned>(0x1000 * (i + 1));
        image.replace(header + f::section::name, sections[i].name.size(), sections[i].name);
        putLittleEndian(image, header + f::section::virtualSize, virtualSize, 4);
        putLittleEndian(image, header + f::section::virtualAddress, address, 4);
        putLittleEndian(image, header + f::section::sizeOfRawData,
                        static_cast<unsigned>(bytes.size()), 4);
        // The body holds just the earlier sections at this point, so its size gives this section's
        // start. Adding the bytes before this would point past them.
        putLittleEndian(image, header + f::section::pointerToRawData,
                        static_cast<unsigned>(0x200 + body.size()), 4);
        if (sections[i].directory >= 0) {
            const size_t entry =
                peDataDirectoryOffset + f::directory::entrySize * sections[i].directory;
            putLittleEndian(image, entry + f::directory::address, address, 4);
            putLittleEndian(image, entry + f::directory::size, virtualSize, 4);
        }
        body += bytes;
    }
    return image + body;
}

// Two sections that no data directory refers to. The first is at 0x200 in the file, the second at
// 0x400 if the first has 1 to 512 bytes.
inline std::string makePeImage(const std::string& first, const std::string& second) {
    return makePeImageWith({{".aaaa", first}, {".bbbb", second}});
}

}  // namespace testing_support

#endif
