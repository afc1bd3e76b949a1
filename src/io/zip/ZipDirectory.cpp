#include "io/zip/ZipDirectory.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

#include "io/zip/ZipFormat.h"
#include "util/Coding.h"

namespace io {
namespace zip {

namespace {

namespace f = format;
namespace coding = util::coding;

// The most of a central directory that is read into memory.
const uint64_t maxDirectorySize = uint64_t(1) << 30;

uint16_t u16(const std::string& bytes, size_t at) {
    return coding::decodeFixed16(bytes.data() + at);
}

uint32_t u32(const std::string& bytes, size_t at) {
    return coding::decodeFixed32(bytes.data() + at);
}

uint64_t u64(const std::string& bytes, size_t at) {
    return coding::decodeFixed64(bytes.data() + at);
}

// Where the central directory stands, as the end records give it.
struct DirectoryEnd {
    uint64_t entries = 0;
    uint64_t size = 0;
    uint64_t offset = 0;          // from the archive's start
    uint64_t recordPosition = 0;  // of the end record in the file
    uint64_t directoryEnd = 0;    // where the directory ends: the first end record
};

// Finds the end record: the last one in the file, its comment reaching the
// file's end.
bool readEndRecord(ZipSource& source, DirectoryEnd& end, std::string& why) {
    const uint64_t fileSize = source.size();
    const uint64_t searched = std::min<uint64_t>(fileSize, f::end::size + f::end::maxComment);
    std::string tail;
    if (!source.readAt(fileSize - searched, static_cast<size_t>(searched), tail)) {
        why = "it cannot be read.";
        return false;
    }
    for (size_t at = tail.size() >= f::end::size ? tail.size() - f::end::size + 1 : 0; at-- > 0;) {
        if (u32(tail, at) == f::end::signature &&
            at + f::end::size + u16(tail, at + f::end::commentLength) == tail.size()) {
            end.entries = u16(tail, at + f::end::entries);
            end.size = u32(tail, at + f::end::directorySize);
            end.offset = u32(tail, at + f::end::directoryOffset);
            end.recordPosition = fileSize - searched + at;
            end.directoryEnd = end.recordPosition;
            return true;
        }
    }
    why = "it is not a zip file (it has no end of central directory record).";
    return false;
}

// Takes the values of the ZIP64 end record, when a locator stands right
// before the end record. Without one, the end record's values must be its
// own, not the marks that send a reader to the ZIP64 records.
bool readZip64End(ZipSource& source, DirectoryEnd& end, std::string& why) {
    std::string locator;
    if (end.recordPosition < f::locator::size ||
        !source.readAt(end.recordPosition - f::locator::size, f::locator::size, locator) ||
        u32(locator, 0) != f::locator::signature) {
        // A count of 0xFFFF is no such mark: it may be the low 16 bits of a
        // larger count, which the directory's headers then give.
        if (end.size == f::zip64Value || end.offset == f::zip64Value) {
            why = "it is damaged: its end record points to ZIP64 records that are not there.";
            return false;
        }
        return true;
    }
    const uint64_t position = u64(locator, f::locator::end64Offset);
    std::string record;
    if (!source.readAt(position, f::end64::size, record) || u32(record, 0) != f::end64::signature) {
        why = "it is damaged: its ZIP64 end record is not where its locator says.";
        return false;
    }
    end.entries = u64(record, f::end64::entries);
    end.size = u64(record, f::end64::directorySize);
    end.offset = u64(record, f::end64::directoryOffset);
    end.directoryEnd = position;
    return true;
}

// Takes the ZIP64 field out of entry.extra and reads from it the values
// whose directory fields are full. False when it is missing or short.
bool readZip64Extra(ZipEntry& entry) {
    const bool needSize = entry.size == f::zip64Value;
    const bool needCompressed = entry.compressedSize == f::zip64Value;
    const bool needOffset = entry.localOffset == f::zip64Value;
    std::string kept;
    bool found = !needSize && !needCompressed && !needOffset;
    size_t at = 0;
    while (at + f::extra::headerSize <= entry.extra.size()) {
        const uint16_t id = u16(entry.extra, at);
        const size_t length = u16(entry.extra, at + 2);
        const size_t data = at + f::extra::headerSize;
        if (data + length > entry.extra.size()) return false;
        if (id != f::extra::zip64Id) {
            kept.append(entry.extra, at, f::extra::headerSize + length);
        } else {
            // In this order, each only when its directory field is full.
            size_t field = data;
            for (auto [needed, value] : {std::pair<bool, uint64_t*>{needSize, &entry.size},
                                         {needCompressed, &entry.compressedSize},
                                         {needOffset, &entry.localOffset}}) {
                if (!needed) continue;
                if (field + 8 > data + length) return false;
                *value = u64(entry.extra, field);
                field += 8;
            }
            found = true;
        }
        at = data + length;
    }
    if (at != entry.extra.size()) return false;
    entry.extra = kept;
    return found;
}

// Reads the directory header at at of headers into entry, and where the
// next one starts.
bool readDirectoryHeader(const std::string& headers, size_t at, size_t number, ZipEntry& entry,
                         size_t& next, std::string& why) {
    namespace c = f::central;
    if (at + c::size > headers.size() || u32(headers, at) != c::signature) {
        why = "it is damaged: entry " + std::to_string(number) +
              " of its central directory is not a directory header.";
        return false;
    }
    const size_t nameLength = u16(headers, at + c::nameLength);
    const size_t extraLength = u16(headers, at + c::extraLength);
    const size_t commentLength = u16(headers, at + c::commentLength);
    next = at + c::size + nameLength + extraLength + commentLength;
    if (next > headers.size()) {
        why = "it is damaged: its central directory is cut short.";
        return false;
    }
    entry.versionMadeBy = u16(headers, at + c::versionMadeBy);
    entry.versionNeeded = u16(headers, at + c::versionNeeded);
    entry.flags = u16(headers, at + c::flags);
    entry.method = u16(headers, at + c::method);
    entry.modifiedTime = u16(headers, at + c::modifiedTime);
    entry.modifiedDate = u16(headers, at + c::modifiedDate);
    entry.crc32 = u32(headers, at + c::crc);
    entry.compressedSize = u32(headers, at + c::compressedSize);
    entry.size = u32(headers, at + c::uncompressedSize);
    entry.diskStart = u16(headers, at + c::diskStart);
    entry.internalAttributes = u16(headers, at + c::internalAttributes);
    entry.externalAttributes = u32(headers, at + c::externalAttributes);
    entry.localOffset = u32(headers, at + c::localOffset);
    entry.name = headers.substr(at + c::size, nameLength);
    entry.extra = headers.substr(at + c::size + nameLength, extraLength);
    entry.comment = headers.substr(at + c::size + nameLength + extraLength, commentLength);
    if (!readZip64Extra(entry)) {
        why = "it is damaged: the ZIP64 field of " + entry.name + " is missing or short.";
        return false;
    }
    if (entry.flags & f::encryptedFlag) {
        why = "it holds an encrypted entry (" + entry.name + "), which Java cannot read.";
        return false;
    }
    if (entry.method != f::stored && entry.method != f::deflated) {
        why = "it holds an entry (" + entry.name + ") compressed by method " +
              std::to_string(entry.method) +
              ", which Java cannot read: only stored (0) and deflated (8) entries.";
        return false;
    }
    return true;
}

// Checks every directory header of the directory's bytes, headers, and
// notes where each starts in starts.
bool readDirectoryHeaders(const std::string& headers, const ZipDirectory& directory,
                          std::vector<uint32_t>& starts, std::string& why) {
    size_t at = 0;
    while (at < headers.size()) {
        ZipEntry entry;
        size_t next = 0;
        if (!readDirectoryHeader(headers, at, starts.size() + 1, entry, next, why)) return false;
        if (entry.localOffset >= directory.directoryStart - directory.base) {
            why = "it is damaged: the data of " + entry.name + " lies past its entries.";
            return false;
        }
        starts.push_back(static_cast<uint32_t>(at));
        at = next;
    }
    return true;
}

// The most bytes of an entry that are read or inflated at once.
const size_t pieceSize = 64 * 1024;

}  // namespace

bool ZipReader::readDirectory(ZipDirectory& directory, std::string& why) {
    directory = ZipDirectory();
    directory.fileSize = _source.size();
    DirectoryEnd end;
    if (!readEndRecord(_source, end, why) || !readZip64End(_source, end, why)) return false;
    if (end.size > end.directoryEnd || end.offset > end.directoryEnd - end.size) {
        why = "it is damaged: its central directory lies outside the file.";
        return false;
    }
    directory.directoryStart = end.directoryEnd - end.size;
    directory.directorySize = end.size;
    directory.base = directory.directoryStart - end.offset;
    std::string headers;
    if (end.size > maxDirectorySize ||
        !_source.readAt(directory.directoryStart, static_cast<size_t>(end.size), headers)) {
        why = "its central directory cannot be read.";
        return false;
    }
    std::vector<uint32_t> starts;
    if (!readDirectoryHeaders(headers, directory, starts, why)) return false;
    starts.shrink_to_fit();
    directory.entries._headers = std::move(headers);
    directory.entries._starts = std::move(starts);
    // More headers than the end record counts is a count that wrapped past
    // 16 bits (more than 65535 entries without ZIP64 records): Java then
    // counts the headers, and so does the reader.
    if (directory.entries.size() < end.entries) {
        why = "it is damaged: its end record counts " + std::to_string(end.entries) +
              " entries, its central directory " + std::to_string(directory.entries.size()) + ".";
        return false;
    }
    return true;
}

bool ZipReader::readEntry(const ZipDirectory& directory, const ZipEntry& entry, size_t limit,
                          std::string& bytes, std::string& why) {
    bytes.clear();
    return readEntry(
        directory, entry,
        [&](std::string_view piece, std::string& whyNot) {
            if (piece.size() > limit - bytes.size()) {
                whyNot = entry.method == f::stored
                             ? entry.name + " is larger than " + std::to_string(limit) + " bytes."
                             : "it is damaged: " + entry.name + " cannot be inflated.";
                return false;
            }
            bytes.append(piece);
            return true;
        },
        why);
}

bool ZipReader::readEntry(const ZipDirectory& directory, const ZipEntry& entry, const Sink& sink,
                          std::string& why) {
    std::string local;
    const uint64_t at = directory.base + entry.localOffset;
    if (!_source.readAt(at, f::local::size, local) || u32(local, 0) != f::local::signature) {
        why = "it is damaged: " + entry.name + " has no local header where the directory says.";
        return false;
    }
    const uint64_t data =
        at + f::local::size + u16(local, f::local::nameLength) + u16(local, f::local::extraLength);
    if (data > _source.size() || entry.compressedSize > _source.size() - data) {
        why = "it is damaged: the data of " + entry.name + " cannot be read.";
        return false;
    }
    if (entry.method != f::stored && entry.method != f::deflated) {
        why = "it is damaged: " + entry.name + " cannot be inflated.";
        return false;
    }
    const uint64_t end = data + entry.compressedSize;
    uint64_t next = data;  // the next compressed byte to read
    std::string in;
    // Reads the next piece of the compressed data into in.
    auto readMore = [&]() {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(pieceSize, end - next));
        if (!_source.readAt(next, count, in)) {
            why = "it is damaged: the data of " + entry.name + " cannot be read.";
            return false;
        }
        next += count;
        return true;
    };
    uLong crc = crc32(0, nullptr, 0);
    uint64_t produced = 0;
    // Gives a piece to the sink, never past the size the directory gives.
    auto give = [&](const char* piece, size_t count) {
        if (count > entry.size - produced) {
            why = "it is damaged: " + entry.name + " holds more than the " +
                  std::to_string(entry.size) + " bytes its directory gives.";
            return false;
        }
        produced += count;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(piece), static_cast<uInt>(count));
        return sink(std::string_view(piece, count), why);
    };

    if (entry.method == f::stored) {
        while (next < end) {
            if (!readMore() || !give(in.data(), in.size())) return false;
        }
    } else {
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            why = "it is damaged: " + entry.name + " cannot be inflated.";
            return false;
        }
        std::string out(pieceSize, '\0');
        bool done = false;
        for (;;) {
            if (stream.avail_in == 0 && next < end) {
                if (!readMore()) break;
                stream.next_in = reinterpret_cast<Bytef*>(&in[0]);
                stream.avail_in = static_cast<uInt>(in.size());
            }
            stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
            stream.avail_out = static_cast<uInt>(out.size());
            const int status = inflate(&stream, Z_NO_FLUSH);
            const size_t made = out.size() - stream.avail_out;
            if (made != 0 && !give(out.data(), made)) break;
            if (status == Z_STREAM_END) {
                done = true;
                break;
            }
            if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR ||
                status == Z_STREAM_ERROR) {
                why = "it is damaged: " + entry.name + " cannot be inflated.";
                break;
            }
            // No progress without more input: the data ends before its last
            // block does.
            if (status == Z_BUF_ERROR ||
                (stream.avail_in == 0 && next >= end && stream.avail_out != 0)) {
                why = "it is damaged: " + entry.name + " is cut short.";
                break;
            }
        }
        inflateEnd(&stream);
        if (!done) return false;
    }
    if (produced != entry.size) {
        why = "it is damaged: " + entry.name + " holds " + std::to_string(produced) +
              " bytes, its directory gives " + std::to_string(entry.size) + ".";
        return false;
    }
    if (crc != entry.crc32) {
        why = "it is damaged: the CRC-32 of " + entry.name + " is not the one its directory gives.";
        return false;
    }
    return true;
}

ZipEntry ZipEntries::operator[](size_t index) const {
    // The header was read whole when the directory was: it reads again.
    ZipEntry entry;
    size_t next = 0;
    std::string why;
    readDirectoryHeader(_headers, _starts[index], index + 1, entry, next, why);
    return entry;
}

std::optional<ZipEntry> findEntry(const ZipDirectory& directory, const std::string& name) {
    for (const ZipEntry& entry : directory.entries)
        if (entry.name == name) return entry;
    return std::nullopt;
}

}  // namespace zip
}  // namespace io
