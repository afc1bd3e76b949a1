// The records a zip writer puts after the entries' data: the central
// directory headers, the ZIP64 end record and its locator, and the end
// record, each written field by field. The reader of the same records is
// ZipDirectory.h; both take the layout from ZipFormat.h.
//
// Offsets are the caller's: counted from wherever its readers will count
// them (for a zip inside a larger file, from that file's start).
#ifndef TAVO_IO_ZIP_ZIPWRITER_H
#define TAVO_IO_ZIP_ZIPWRITER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/zip/ZipDirectory.h"

namespace io {
namespace zip {

// The central directory header of entry, its local header at localOffset.
// Sizes and an offset of 0xFFFFFFFF or more stand in a ZIP64 extra field
// (put before the entry's other extra fields; the version needed then rises
// to 4.5); the disk number is 0; with length above the header's own, its
// comment is padded with spaces so that the header takes length bytes.
std::string directoryHeader(const ZipEntry& entry, uint64_t localOffset, size_t length = 0);

// The ZIP64 end of central directory record (version 4.5, one disk).
std::string zip64EndRecord(uint64_t entries, uint64_t directorySize, uint64_t directoryOffset);

// The ZIP64 locator that points to a ZIP64 end record at end64Offset.
std::string zip64Locator(uint64_t end64Offset);

// The end of central directory record, its comment to follow it (one disk).
std::string endRecord(uint16_t entries, uint32_t directorySize, uint32_t directoryOffset,
                      uint16_t commentLength);

}  // namespace zip
}  // namespace io

#endif
