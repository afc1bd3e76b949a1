// A PE image (a Windows program) as tavo reads and changes it: its headers
// and sections, the command room's extent, the checksum and the
// little-endian fields it patches.
#ifndef TAVO_WINDOWS_PE_PEIMAGE_H
#define TAVO_WINDOWS_PE_PEIMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/Patch.h"
#include "windows/pe/PeFormat.h"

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
        uint32_t virtualAddress;
        uint32_t virtualSize;
        size_t headerOffset;  // of its 40-byte entry in the section table
    };
    size_t checksumOffset = 0;   // 4 bytes
    size_t subsystemOffset = 0;  // 2 bytes, right after the checksum
    size_t sizeOfImageOffset = 0;
    size_t sizeOfInitializedDataOffset = 0;
    uint32_t sectionAlignment = 0;
    uint32_t fileAlignment = 0;
    size_t sectionTableOffset = 0;
    size_t dataDirectoryOffset = 0;  // 8 bytes an entry: RVA, size
    uint32_t dataDirectoryCount = 0;
    std::vector<Section> sections;

    // The section that holds rva, or nullptr.
    const Section* sectionAt(uint32_t rva) const;
    // Where data directory entry index stands (index < dataDirectoryCount).
    size_t directoryEntry(uint32_t index) const;
    // The address that data directory entry index holds; 0 when the image
    // has no such entry.
    uint32_t directoryAddress(std::string_view image, uint32_t index) const;
};

// Data directory entries that tavo reads.
const uint32_t resourceDirectory = format::directory::resources;
const uint32_t certificateDirectory = format::directory::certificates;
const uint32_t baseRelocationDirectory = format::directory::baseRelocations;

using util::Patch;

// The little-endian field at offset of image (offset + width within it).
uint16_t readUint16(std::string_view image, size_t offset);
uint32_t readUint32(std::string_view image, size_t offset);

// Reads the headers of image. False when image is not a PE file, or its
// headers are cut short; headers is then left as it was, and whyNot says
// why (a sentence about the image, as "its section table runs past its
// end.").
bool readHeaders(std::string_view image, PeHeaders& headers, std::string& whyNot);
// The same, for callers to whom a file that is no program is no failure.
bool readHeaders(std::string_view image, PeHeaders& headers);

// Whether image says it is a Windows program: it starts with "MZ" and holds
// the PE signature where its DOS header points. Such an image that
// readHeaders refuses is a damaged program, not something else.
bool hasPeSignature(std::string_view image);

// Checks the header structure of image, whose headers readHeaders read, as
// a whole, past what readHeaders needs: its optional header at least as long
// as its magic's fixed fields (PE32 96 bytes, PE32+ 112), the section table
// within the size of the headers (SizeOfHeaders), those within the file, and
// each section's raw data within the file. False, with whyNot set (a
// sentence about the image, as "its section 3 of 5 ends at byte ..., past
// its end (... bytes)."), at the first that is not.
bool checkHeaderStructure(std::string_view image, const PeHeaders& headers, std::string& whyNot);

// The room at position of a marker markerLength bytes long: the marker and
// the zero bytes right after it, up to the end of the section that holds the
// marker (or the image's end, when no section holds it).
size_t roomAt(std::string_view image, const PeHeaders& headers, size_t position,
              size_t markerLength);

// The PE checksum of image, computed as if its checksum field at
// checksumOffset held zero: the 16-bit little-endian words folded with their
// carries, plus the image's length.
uint32_t checksum(std::string_view image, size_t checksumOffset);

// The sum of image's 16-bit little-endian words, not yet folded.
uint64_t wordSum(std::string_view image);

// The PE checksum of image with patches applied, later patches winning where
// they overlap, from its wordSum; patches never change its length.
uint32_t checksum(std::string_view image, uint64_t imageWordSum, size_t checksumOffset,
                  const std::vector<Patch>& patches);

// The unfolded word sum of image with patches applied and its checksum
// field counted as zero, from its wordSum: what a checksum of a longer file
// that starts with image adds the rest's wordSumAt to.
uint64_t patchedWordSum(std::string_view image, uint64_t imageWordSum, size_t checksumOffset,
                        const std::vector<Patch>& patches);

// The word sum of bytes that stand at offset in a file.
uint64_t wordSumAt(std::string_view bytes, uint64_t offset);

// The PE checksum of a file of length bytes whose unfolded word sum is sum.
uint32_t foldChecksum(uint64_t sum, uint64_t length);

// The byte at offset of image with patches applied.
char byteAt(std::string_view image, size_t offset, const std::vector<Patch>& patches);

// value, little-endian, to the 2 or 4 bytes at at.
void writeUint16(char* at, uint16_t value);
void writeUint32(char* at, uint32_t value);

}  // namespace pe
}  // namespace windows

#endif
