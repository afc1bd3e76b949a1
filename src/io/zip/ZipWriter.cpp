/*
 * Builds the closing records of a zip as byte strings, each by chaining fields onto a RecordBuffer
 * in the order they stand in the record. directoryHeader decides by itself when a value needs the
 * ZIP64 extra field; the end record functions write what they are given, so the choice between
 * plain and ZIP64 end records is the caller's. Nothing is written to a file here and no state is
 * kept between calls.
 */
#include "io/zip/ZipWriter.h"

#include <algorithm>

#include "io/zip/ZipFormat.h"
#include "util/Coding.h"

namespace io {
namespace zip {

namespace {

namespace f = format;

// Appends little-endian fields to a record, one after another.
class RecordBuffer {
public:
    RecordBuffer& uint16(uint16_t value) { return put(value, 2); }
    RecordBuffer& uint32(uint32_t value) { return put(value, 4); }
    RecordBuffer& uint64(uint64_t value) { return put(value, 8); }
    RecordBuffer& bytes(const std::string& value) {
        _bytes += value;
        return *this;
    }
    const std::string& str() const { return _bytes; }

private:
    // width must not exceed 8, the room in field. Returning the buffer itself is what lets the
    // calls be chained.
    RecordBuffer& put(uint64_t value, size_t width) {
        char field[8];
        util::coding::encodeLittleEndian(field, value, width);
        _bytes.append(field, width);
        return *this;
    }
    std::string _bytes;
};

}  // namespace

std::string directoryHeader(const ZipEntry& entry, uint64_t localOffset, size_t length) {
    // The values that do not fit 32 bits go to the ZIP64 field, in this
    // order.
    RecordBuffer zip64;
    // Gives the 32-bit value for the header, or appends the full value to zip64 and gives the
    // marker f::zip64Value instead. A value equal to the marker moves too, since a reader could
    // not tell it from the marker.
    auto field = [&zip64](uint64_t value) {
        if (value < f::zip64Value) return static_cast<uint32_t>(value);
        zip64.uint64(value);
        return f::zip64Value;
    };
    // These three calls fix the order inside the ZIP64 field, so they stay separate statements in
    // this order, although the header itself holds the compressed size before the size. With only
    // localOffset too large, the field holds just that one value.
    const uint32_t size = field(entry.size);
    const uint32_t compressedSize = field(entry.compressedSize);
    const uint32_t offset = field(localOffset);

    std::string extra = entry.extra;
    uint16_t versionNeeded = entry.versionNeeded;
    if (!zip64.str().empty()) {
        // The length written after the id counts the values alone: a size and an offset that do
        // not fit give 16, and the field takes 20 bytes with its id and length.
        extra = RecordBuffer()
                    .uint16(f::extra::zip64Id)
                    .uint16(static_cast<uint16_t>(zip64.str().size()))
                    .bytes(zip64.str())
                    .bytes(extra)
                    .str();
        versionNeeded = std::max(versionNeeded, f::zip64Version);
    }
    std::string comment = entry.comment;
    // This is taken after the ZIP64 field has been added, so the padding allows for it. With
    // unpadded at 80 and length 100 the comment gains 20 spaces; with length 0 or below 80 nothing
    // is added or cut.
    const size_t unpadded = f::central::size + entry.name.size() + extra.size() + comment.size();
    if (length > unpadded) comment.append(length - unpadded, ' ');

    return RecordBuffer()
        .uint32(f::central::signature)
        .uint16(entry.versionMadeBy)
        .uint16(versionNeeded)
        .uint16(entry.flags)
        .uint16(entry.method)
        .uint16(entry.modifiedTime)
        .uint16(entry.modifiedDate)
        .uint32(entry.crc32)
        .uint32(compressedSize)
        .uint32(size)
        .uint16(static_cast<uint16_t>(entry.name.size()))
        .uint16(static_cast<uint16_t>(extra.size()))
        .uint16(static_cast<uint16_t>(comment.size()))
        .uint16(0)  // disk number start
        .uint16(entry.internalAttributes)
        .uint32(entry.externalAttributes)
        .uint32(offset)
        .bytes(entry.name)
        .bytes(extra)
        .bytes(comment)
        .str();
}

// versionMadeBy is the offset of the field right after the size field, so the subtraction leaves
// the bytes that follow: 56 - 12 = 44 in the standard layout.
std::string zip64EndRecord(uint64_t entries, uint64_t directorySize, uint64_t directoryOffset) {
    // The record's size counts neither its signature nor this field.
    const uint64_t recordSize = f::end64::size - f::end64::versionMadeBy;
    return RecordBuffer()
        .uint32(f::end64::signature)
        .uint64(recordSize)
        .uint16(f::zip64Version)  // made by
        .uint16(f::zip64Version)  // needed
        .uint32(0)                // this disk
        .uint32(0)                // the directory's disk
        .uint64(entries)          // on this disk
        .uint64(entries)
        .uint64(directorySize)
        .uint64(directoryOffset)
        .str();
}

std::string zip64Locator(uint64_t end64Offset) {
    return RecordBuffer()
        .uint32(f::locator::signature)
        .uint32(0)  // the ZIP64 end record's disk
        .uint64(end64Offset)
        .uint32(1)  // disks
        .str();
}

// The values go in as given, without the switch to ZIP64 that directoryHeader makes. commentLength
// only announces the comment; the caller has to write that many bytes after the record.
std::string endRecord(uint16_t entries, uint32_t directorySize, uint32_t directoryOffset,
                      uint16_t commentLength) {
    return RecordBuffer()
        .uint32(f::end::signature)
        .uint16(0)        // this disk
        .uint16(0)        // the directory's disk
        .uint16(entries)  // on this disk
        .uint16(entries)
        .uint32(directorySize)
        .uint32(directoryOffset)
        .uint16(commentLength)
        .str();
}

}  // namespace zip
}  // namespace io
