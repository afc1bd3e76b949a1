#ifndef TAVO_WINDOWS_PE_PEIMAGE_H
#define TAVO_WINDOWS_PE_PEIMAGE_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace windows {
namespace pe {

// Subsystem values of the optional header.
const uint16_t subsystemWindowsGui = 2;
const uint16_t subsystemWindowsConsole = 3;

// Where the fields that tavo changes stand in a PE image, and where its
// sections' bytes lie in the file. Offsets are from the image's start.
struct PeHeaders {
    struct Section {
        uint64_t rawStart;
        uint64_t rawEnd;  // rawStart + SizeOfRawData, not cut at the file's end
    };
    size_t checksumOffset = 0;   // 4 bytes
    size_t subsystemOffset = 0;  // 2 bytes, right after the checksum
    std::vector<Section> sections;
};

// Reads the headers of image. False when image is not a PE file, or its
// headers are cut short; headers is then left as it was.
bool readHeaders(std::string_view image, PeHeaders& headers);

// The room at position of a marker markerLength bytes long: the marker and
// the zero bytes right after it, up to the end of the section that holds the
// marker (or the image's end, when no section holds it).
size_t roomAt(std::string_view image, const PeHeaders& headers, size_t position,
              size_t markerLength);

// The PE checksum of image, computed as if its checksum field at
// checksumOffset held zero: the 16-bit little-endian words folded with their
// carries, plus the image's length.
uint32_t checksum(std::string_view image, size_t checksumOffset);

void writeUint16(char* at, uint16_t value);
void writeUint32(char* at, uint32_t value);

}  // namespace pe
}  // namespace windows

#endif
