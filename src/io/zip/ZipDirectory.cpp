#include "io/zip/ZipDirectory.h"

#include "io/zip/Inflate.h"
#include "io/zip/ZipFormat.h"
#include "platform/Kernel32.h"

namespace io {
namespace zip {

namespace {

namespace f = format;

uint64_t readLe(const std::string& bytes, size_t at, size_t count) {
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

uint32_t u32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(readLe(bytes, at, 4));
}

uint16_t u16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(readLe(bytes, at, 2));
}

// Takes the ZIP64 field out of extra and reads from it the values whose
// directory fields are full. False when it is missing or short.
bool readZip64(ZipEntry& entry, bool needSize, bool needCompressed, bool needOffset) {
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
            size_t field = data;
            for (auto [needed, value] : {std::pair<bool, uint64_t*>{needSize, &entry.size},
                                         {needCompressed, &entry.compressedSize},
                                         {needOffset, &entry.localOffset}}) {
                if (!needed) continue;
                if (field + 8 > data + length) return false;
                *value = readLe(entry.extra, field, 8);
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

}  // namespace

bool ZipFile::open(const std::string& windowsName, std::string& why) {
    platform::openFile(_in, windowsName, std::ios::in | std::ios::binary);
    if (!_in.is_open() || _in.fail()) {
        why = "it cannot be opened.";
        return false;
    }
    _in.seekg(0, std::ios::end);
    const std::streamoff size = _in.tellg();
    if (size < 0 || _in.fail()) {
        why = "its size cannot be read.";
        return false;
    }
    _size = static_cast<uint64_t>(size);
    return true;
}

bool ZipFile::readAt(uint64_t offset, size_t count, std::string& bytes) {
    if (offset > _size || count > _size - offset) return false;
    bytes.assign(count, '\0');
    _in.clear();
    _in.seekg(static_cast<std::streamoff>(offset));
    _in.read(&bytes[0], static_cast<std::streamsize>(count));
    return !_in.fail();
}

bool ZipFile::readDirectory(ZipDirectory& directory, std::string& why) {
    directory = ZipDirectory();
    directory.fileSize = _size;
    // The end record is the last one in the file: its comment must reach
    // the file's end.
    const uint64_t searched = std::min<uint64_t>(_size, f::end::size + f::end::maxComment);
    std::string tail;
    if (!readAt(_size - searched, static_cast<size_t>(searched), tail)) {
        why = "it cannot be read.";
        return false;
    }
    size_t end = std::string::npos;
    for (size_t at = tail.size() >= f::end::size ? tail.size() - f::end::size + 1 : 0; at-- > 0;) {
        if (u32(tail, at) == f::end::signature &&
            at + f::end::size + u16(tail, at + f::end::commentLength) == tail.size()) {
            end = at;
            break;
        }
    }
    if (end == std::string::npos) {
        why = "it is not a zip file (it has no end of central directory record).";
        return false;
    }
    const uint64_t endPosition = _size - searched + end;
    uint64_t entries = u16(tail, end + f::end::entries);
    uint64_t size = u32(tail, end + f::end::directorySize);
    uint64_t offset = u32(tail, end + f::end::directoryOffset);
    uint64_t directoryEnd = endPosition;
    std::string locator;
    if (endPosition >= f::locator::size &&
        readAt(endPosition - f::locator::size, f::locator::size, locator) &&
        u32(locator, 0) == f::locator::signature) {
        const uint64_t end64Position = readLe(locator, f::locator::end64Offset, 8);
        std::string end64;
        if (!readAt(end64Position, f::end64::size, end64) || u32(end64, 0) != f::end64::signature) {
            why = "it is damaged: its ZIP64 end record is not where its locator says.";
            return false;
        }
        entries = readLe(end64, f::end64::entries, 8);
        size = readLe(end64, f::end64::directorySize, 8);
        offset = readLe(end64, f::end64::directoryOffset, 8);
        directoryEnd = end64Position;
    } else if (entries == f::zip64Count || size == f::zip64Value || offset == f::zip64Value) {
        why = "it is damaged: its end record points to ZIP64 records that are not there.";
        return false;
    }
    if (size > directoryEnd || offset > directoryEnd - size) {
        why = "it is damaged: its central directory lies outside the file.";
        return false;
    }
    directory.directoryStart = directoryEnd - size;
    directory.directorySize = size;
    directory.base = directory.directoryStart - offset;
    std::string headers;
    if (size > (1u << 30) ||
        !readAt(directory.directoryStart, static_cast<size_t>(size), headers)) {
        why = "its central directory cannot be read.";
        return false;
    }
    size_t at = 0;
    while (at < headers.size()) {
        if (at + f::central::size > headers.size() || u32(headers, at) != f::central::signature) {
            why = "it is damaged: entry " + std::to_string(directory.entries.size() + 1) +
                  " of its central directory is not a directory header.";
            return false;
        }
        ZipEntry entry;
        entry.header = headers.substr(at, f::central::size);
        const size_t nameLength = u16(headers, at + f::central::nameLength);
        const size_t extraLength = u16(headers, at + f::central::extraLength);
        const size_t commentLength = u16(headers, at + f::central::commentLength);
        const size_t next = at + f::central::size + nameLength + extraLength + commentLength;
        if (next > headers.size()) {
            why = "it is damaged: its central directory is cut short.";
            return false;
        }
        entry.name = headers.substr(at + f::central::size, nameLength);
        entry.extra = headers.substr(at + f::central::size + nameLength, extraLength);
        entry.comment =
            headers.substr(at + f::central::size + nameLength + extraLength, commentLength);
        entry.method = u16(headers, at + f::central::method);
        entry.compressedSize = u32(headers, at + f::central::compressedSize);
        entry.size = u32(headers, at + f::central::uncompressedSize);
        entry.localOffset = u32(headers, at + f::central::localOffset);
        if (!readZip64(entry, entry.size == f::zip64Value, entry.compressedSize == f::zip64Value,
                       entry.localOffset == f::zip64Value)) {
            why = "it is damaged: the ZIP64 field of " + entry.name + " is missing or short.";
            return false;
        }
        if (u16(headers, at + f::central::flags) & 1) {
            why = "it holds an encrypted entry (" + entry.name + "), which Java cannot read.";
            return false;
        }
        if (entry.localOffset >= directory.directoryStart - directory.base) {
            why = "it is damaged: the data of " + entry.name + " lies past its entries.";
            return false;
        }
        directory.entries.push_back(std::move(entry));
        at = next;
    }
    if (directory.entries.size() != entries && entries != f::zip64Count) {
        why = "it is damaged: its end record counts " + std::to_string(entries) +
              " entries, its central directory " + std::to_string(directory.entries.size()) + ".";
        return false;
    }
    return true;
}

bool ZipFile::readEntry(const ZipDirectory& directory, const ZipEntry& entry, size_t limit,
                        std::string& bytes, std::string& why) {
    std::string local;
    const uint64_t at = directory.base + entry.localOffset;
    if (!readAt(at, f::local::size, local) || u32(local, 0) != f::local::signature) {
        why = "it is damaged: " + entry.name + " has no local header where the directory says.";
        return false;
    }
    const uint64_t data =
        at + f::local::size + u16(local, f::local::nameLength) + u16(local, f::local::extraLength);
    std::string compressed;
    if (entry.compressedSize > (64u << 20) ||
        !readAt(data, static_cast<size_t>(entry.compressedSize), compressed)) {
        why = "it is damaged: the data of " + entry.name + " cannot be read.";
        return false;
    }
    if (entry.method == f::stored) {
        if (compressed.size() > limit) {
            why = entry.name + " is larger than " + std::to_string(limit) + " bytes.";
            return false;
        }
        bytes = compressed;
        return true;
    }
    if (entry.method != f::deflated || !inflate(compressed, limit, bytes)) {
        why = "it is damaged: " + entry.name + " cannot be inflated.";
        return false;
    }
    return true;
}

const ZipEntry* findEntry(const ZipDirectory& directory, const std::string& name) {
    for (const ZipEntry& entry : directory.entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

}  // namespace zip
}  // namespace io
