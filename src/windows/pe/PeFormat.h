// The fields of the Windows program (PE) format that tavo reads and writes,
// each named once, as byte offsets within its structure. All values are
// little-endian.
#ifndef TAVO_WINDOWS_PE_PEFORMAT_H
#define TAVO_WINDOWS_PE_PEFORMAT_H

#include <cstddef>
#include <cstdint>

namespace windows {
namespace pe {
namespace format {

// The DOS header, at the file's start.
namespace dos {
const size_t headerSize = 64;
const size_t newHeaderPointer = 0x3C;  // e_lfanew, 4 bytes: where "PE\0\0" stands
}  // namespace dos

// "PE\0\0", then the file header.
const size_t signatureSize = 4;

// The file header (COFF header), right after the signature.
namespace file {
const size_t machine = 0;                // 2 bytes
const size_t numberOfSections = 2;       // 2 bytes, after the machine
const size_t sizeOfOptionalHeader = 16;  // 2 bytes: after machine 2, sections 2, time stamp 4,
                                         // symbol table 4, symbol count 4
const size_t size = 20;                  // ... and characteristics 2
}  // namespace file

// The optional header, right after the file header. PE32 and PE32+ agree on
// every field up to the checksum and subsystem; PE32+ has 8-byte stack and
// heap sizes, so its data directories start 16 bytes later.
namespace optional {
const size_t magic = 0;  // 2 bytes
const uint16_t magicPe32 = 0x10B;
const uint16_t magicPe32Plus = 0x20B;
const size_t sizeOfInitializedData = 8;  // 4 bytes: after magic 2, linker version 2, code size 4
const size_t sectionAlignment = 32;      // 4 bytes: after uninitialized data 4, entry 4, code base
                                         // 4, and the image base (4 + 4 data base, or 8)
const size_t fileAlignment = 36;         // 4 bytes
const size_t sizeOfImage = 56;    // 4 bytes: after OS, image and subsystem versions 4 x 2 x 2, and
                                  // the reserved Win32VersionValue 4
const size_t sizeOfHeaders = 60;  // 4 bytes: the DOS stub, PE headers and section table
const size_t checksum = 64;       // 4 bytes: right after the size of the headers
const size_t subsystem = 68;      // 2 bytes: right after the checksum
// NumberOfRvaAndSizes, 4 bytes, stands right before the data directories.
const size_t dataDirectoriesPe32 = 96;       // after dll characteristics 2 and stack and heap
                                             // sizes 4 x 4, loader flags 4, count 4
const size_t dataDirectoriesPe32Plus = 112;  // the same with stack and heap sizes 4 x 8
}  // namespace optional

// A data directory entry: where a table lies and how long it is.
namespace directory {
const size_t address = 0;  // 4 bytes, an address in memory (RVA) - except the certificates'
const size_t size = 4;     // 4 bytes
const size_t entrySize = 8;
// Entries by their index.
const uint32_t resources = 2;
const uint32_t certificates = 4;  // its address is a file offset, not an RVA
const uint32_t baseRelocations = 5;
}  // namespace directory

// A section table entry; the table follows the optional header.
namespace section {
const size_t name = 0;               // 8 bytes
const size_t virtualSize = 8;        // 4 bytes
const size_t virtualAddress = 12;    // 4 bytes
const size_t sizeOfRawData = 16;     // 4 bytes
const size_t pointerToRawData = 20;  // 4 bytes
const size_t entrySize = 40;         // ... relocations 4, line numbers 4, their counts 2 x 2,
                                     // characteristics 4
}  // namespace section

// The resource section's tree: directory tables, their entries, and the
// data entries at the leaves.
namespace resource {
const size_t namedEntries = 12;  // 2 bytes: after characteristics 4, time stamp 4, version 2 x 2
const size_t idEntries = 14;     // 2 bytes
const size_t tableHeaderSize = 16;
// An entry: its name or number 4, then its target 4.
const size_t entryId = 0;
const size_t entryTarget = 4;
const size_t entrySize = 8;
const uint32_t nameFlag = 0x80000000u;          // in the id: an offset to a name
const uint32_t subdirectoryFlag = 0x80000000u;  // in the target: a table, not data
// A data entry: the data's RVA 4, its size 4, its code page 4, reserved 4.
const size_t dataAddress = 0;
const size_t dataSize = 4;
const size_t dataCodePage = 8;
const size_t dataEntrySize = 16;
}  // namespace resource

}  // namespace format
}  // namespace pe
}  // namespace windows

#endif
