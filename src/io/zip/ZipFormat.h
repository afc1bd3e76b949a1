// The records of the zip format (PKWARE's APPNOTE) that tavo reads and
// writes, each field named once as a byte offset within its record. All
// values are little-endian.
#ifndef TAVO_IO_ZIP_ZIPFORMAT_H
#define TAVO_IO_ZIP_ZIPFORMAT_H

#include <cstddef>
#include <cstdint>

namespace io {
namespace zip {
namespace format {

// A value of 0xFFFFFFFF (sizes, offsets) or 0xFFFF (counts) says: the real
// value stands in the ZIP64 records.
const uint32_t zip64Value = 0xFFFFFFFFu;
const uint16_t zip64Count = 0xFFFF;

// The local file header, before each entry's data.
namespace local {
const uint32_t signature = 0x04034b50;  // "PK\3\4"
const size_t nameLength = 26;           // 2 bytes
const size_t extraLength = 28;          // 2 bytes
const size_t size = 30;                 // then the name and the extra field
}  // namespace local

// A central directory header, one for each entry.
namespace central {
const uint32_t signature = 0x02014b50;  // "PK\1\2"
const size_t versionMadeBy = 4;         // 2 bytes
const size_t versionNeeded = 6;         // 2 bytes
const size_t flags = 8;                 // 2 bytes
const size_t method = 10;               // 2 bytes
const size_t modifiedTime = 12;         // 2 bytes
const size_t modifiedDate = 14;         // 2 bytes
const size_t crc = 16;                  // 4 bytes
const size_t compressedSize = 20;       // 4 bytes
const size_t uncompressedSize = 24;     // 4 bytes
const size_t nameLength = 28;           // 2 bytes
const size_t extraLength = 30;          // 2 bytes
const size_t commentLength = 32;        // 2 bytes
const size_t diskStart = 34;            // 2 bytes
const size_t internalAttributes = 36;   // 2 bytes
const size_t externalAttributes = 38;   // 4 bytes
const size_t localOffset = 42;          // 4 bytes
const size_t size = 46;                 // then the name, the extra field and the comment
}  // namespace central

// An extra field: its id 2 and data size 2, then the data.
namespace extra {
const size_t headerSize = 4;
const uint16_t zip64Id = 0x0001;  // the 64-bit sizes and offset, those whose field is full
}  // namespace extra

// The ZIP64 end of central directory record.
namespace end64 {
const uint32_t signature = 0x06064b50;  // "PK\6\6"
const size_t recordSize = 4;            // 8 bytes: the record's size after this field
const size_t versionMadeBy = 12;        // 2 bytes
const size_t versionNeeded = 14;        // 2 bytes
const size_t disk = 16;                 // 4 bytes
const size_t directoryDisk = 20;        // 4 bytes
const size_t entriesOnDisk = 24;        // 8 bytes
const size_t entries = 32;              // 8 bytes
const size_t directorySize = 40;        // 8 bytes
const size_t directoryOffset = 48;      // 8 bytes
const size_t size = 56;
}  // namespace end64

// The ZIP64 end of central directory locator, right before the end record.
namespace locator {
const uint32_t signature = 0x07064b50;  // "PK\6\7"
const size_t end64Disk = 4;             // 4 bytes
const size_t end64Offset = 8;           // 8 bytes
const size_t disks = 16;                // 4 bytes
const size_t size = 20;
}  // namespace locator

// The end of central directory record, followed by the archive's comment.
namespace end {
const uint32_t signature = 0x06054b50;  // "PK\5\6"
const size_t disk = 4;                  // 2 bytes
const size_t directoryDisk = 6;         // 2 bytes
const size_t entriesOnDisk = 8;         // 2 bytes
const size_t entries = 10;              // 2 bytes
const size_t directorySize = 12;        // 4 bytes
const size_t directoryOffset = 16;      // 4 bytes
const size_t commentLength = 20;        // 2 bytes
const size_t size = 22;
const size_t maxComment = 0xFFFF;
}  // namespace end

// The general purpose flag of an encrypted entry.
const uint16_t encryptedFlag = 1;

// Each record's size is its last field's end.
static_assert(local::extraLength + 2 == local::size, "the local header's fields");
static_assert(central::localOffset + 4 == central::size, "the directory header's fields");
static_assert(end64::directoryOffset + 8 == end64::size, "the ZIP64 end record's fields");
static_assert(locator::disks + 4 == locator::size, "the ZIP64 locator's fields");
static_assert(end::commentLength + 2 == end::size, "the end record's fields");

const uint16_t stored = 0;
const uint16_t deflated = 8;
const uint16_t zip64Version = 45;  // the version needed to read ZIP64 records

}  // namespace format
}  // namespace zip
}  // namespace io

#endif
