/*
 * Reads the resources of a PE image into a flat list, writes such a list as the bytes of a new
 * section, and puts such a section in place of the old one. TreeReader walks the directory tree,
 * repeating the type and name in each resource it reports. buildResourceSection sorts the list,
 * has layOut fix all offsets and only then fills a zeroed buffer, so a table can point at parts
 * not yet written. replaceResourceSection takes bytes built for the old section's address, lets
 * layoutProblem refuse unsuitable images, and patches the headers in a copy of the file.
 */
#include "windows/pe/Resources.h"

#include <algorithm>
#include <map>

#include "util/Coding.h"

namespace windows {
namespace pe {

namespace {

namespace r = format::resource;
namespace sec = format::section;

// Rounds up to a multiple of alignment: 13 becomes 16 for an alignment of 8, and 16 stays 16. An
// alignment of 0 gives value back instead of dividing by it.
uint64_t alignUp(uint64_t value, uint64_t alignment) {
    return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

// Overwrites two bytes that out must already have at that place; it does not grow the string. Only
// the low 16 bits of value are kept.
void putUint16(std::string& out, size_t at, uint32_t value) {
    util::coding::encodeFixed16(&out[at], static_cast<uint16_t>(value));
}

void putUint32(std::string& out, size_t at, uint32_t value) {
    util::coding::encodeFixed32(&out[at], value);
}

// Folds the ASCII letters alone; accented and other letters keep their code unit.
char16_t foldCase(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Reads the tree below the resource section's start.
class TreeReader {
public:
    TreeReader(std::string_view image, const PeHeaders& headers, uint32_t rva)
        : _image(image), _headers(headers), _rva(rva) {}

    // Starts at the root table, offset 0. After a failure resources may hold what was read before
    // it, so readResources hands in a vector of its own.
    bool read(std::vector<Resource>& resources) {
        Resource path;
        return readDirectory(0, 0, path, resources);
    }

private:
    // The file offset of rva, and whether size bytes stand there.
    bool fileOffset(uint64_t rva, uint64_t size, size_t& offset) const {
        // The lookup sees just 32 bits of rva, so the test on the full value has to stand beside
        // it: 0x100000010 would otherwise pass for 0x10.
        const PeHeaders::Section* section = _headers.sectionAt(static_cast<uint32_t>(rva));
        if (!section || rva > 0xFFFFFFFFu) return false;
        const uint64_t at = section->rawStart + (rva - section->virtualAddress);
        // The bytes must end within the section's raw data as well as within the image. The sums
        // are 64-bit, so a large size cannot wrap round to a small end.
        if (at + size > section->rawEnd || at + size > _image.size()) return false;
        offset = static_cast<size_t>(at);
        return true;
    }

    // Without nameFlag the low 16 bits are a number. With it, the other bits are an offset from
    // the directory's start to a UTF-16 string led by its length in code units, so a name of 4
    // units takes 2 + 2 * 4 = 10 bytes.
    bool readId(uint32_t value, ResourceId& id) const {
        if (!(value & r::nameFlag)) {
            // Assigning a whole ResourceId also clears a name that an earlier entry left in the
            // shared path.
            id = ResourceId::number(static_cast<uint16_t>(value));
            return true;
        }
        size_t at;
        // Two checks are needed: the length field must be readable before it can tell how many
        // bytes the whole string takes.
        if (!fileOffset(uint64_t(_rva) + (value & ~r::nameFlag), 2, at)) return false;
        const uint16_t length = readUint16(_image, at);
        if (!fileOffset(uint64_t(_rva) + (value & ~r::nameFlag), 2 + 2 * uint64_t(length), at))
            return false;
        id.name.clear();
        for (uint16_t i = 0; i < length; ++i)
            id.name += static_cast<char16_t>(readUint16(_image, at + 2 + 2 * i));
        // Equality compares both fields, so a number left from an earlier entry would make two
        // equal names differ.
        id.id = 0;
        // An empty name is refused because in a ResourceId it means that the number counts.
        return !id.name.empty();
    }

    // Reads one table and, by recursion, those below it. Each level sets just its own part of
    // path, so the type and name chosen further up still stand when level 2 reaches the data.
    bool readDirectory(uint32_t offset, int level, Resource& path,
                       std::vector<Resource>& resources) {
        size_t at;
        if (!fileOffset(uint64_t(_rva) + offset, r::tableHeaderSize, at)) return false;
        // Two 16-bit counts can add up to 131070, hence the wider type.
        const uint32_t count = uint32_t(readUint16(_image, at + r::namedEntries)) +
                               readUint16(_image, at + r::idEntries);
        for (uint32_t i = 0; i < count; ++i) {
            // One budget serves the whole walk, not each table. The decrement wraps when nothing
            // is left, but the false returned here ends all levels, so the wrapped count is not
            // used.
            if (_entriesLeft-- == 0) return false;
            size_t entry;
            if (!fileOffset(uint64_t(_rva) + offset + r::tableHeaderSize + i * r::entrySize,
                            r::entrySize, entry))
                return false;
            const uint32_t id = readUint32(_image, entry + r::entryId);
            const uint32_t target = readUint32(_image, entry + r::entryTarget);
            if (level == 0 && !readId(id, path.type)) return false;
            if (level == 1 && !readId(id, path.name)) return false;
            if (level == 2) path.language = static_cast<uint16_t>(id);
            const bool subdirectory = (target & r::subdirectoryFlag) != 0;
            // Types, names, languages: three levels, and data only below.
            if (subdirectory != (level < 2)) return false;
            if (subdirectory) {
                if (!readDirectory(target & ~r::subdirectoryFlag, level + 1, path, resources))
                    return false;
                continue;
            }
            size_t dataEntry;
            if (!fileOffset(uint64_t(_rva) + target, r::dataEntrySize, dataEntry)) return false;
            // Unlike the offsets in the tables, this is an address in the loaded image, so _rva is
            // not added to it.
            const uint32_t dataRva = readUint32(_image, dataEntry + r::dataAddress);
            const uint32_t size = readUint32(_image, dataEntry + r::dataSize);
            size_t data;
            if (!fileOffset(dataRva, size, data)) return false;
            path.codePage = readUint32(_image, dataEntry + r::dataCodePage);
            path.data.assign(_image.data() + data, size);
            // The list gets a copy, which leaves path free for the next language.
            resources.push_back(path);
        }
        return true;
    }

    // A view and a reference: the image and the headers must outlive the reader.
    std::string_view _image;
    const PeHeaders& _headers;
    uint32_t _rva;
    // Directories that share tables could repeat for long. A group of the
    // most icon images a file can hold (65535) takes twice as many entries.
    size_t _entriesLeft = 4 * 65536;
};

}  // namespace

ResourceId ResourceId::number(uint16_t id) {
    ResourceId result;
    result.id = id;
    return result;
}

bool ResourceId::operator==(const ResourceId& other) const {
    return name == other.name && id == other.id;
}

// Names are compared with ASCII case folded. Unfolded, "ZIP" would come before "app", as 'Z' is
// 0x5A and 'a' is 0x61; folded, "APP" comes first.
bool ResourceId::operator<(const ResourceId& other) const {
    if (name.empty() != other.name.empty()) return !name.empty();
    if (name.empty()) return id < other.id;
    std::u16string a = name, b = other.name;
    std::transform(a.begin(), a.end(), a.begin(), foldCase);
    std::transform(b.begin(), b.end(), b.begin(), foldCase);
    return a < b;
}

bool readResources(std::string_view image, const PeHeaders& headers,
                   std::vector<Resource>& resources) {
    const uint32_t rva = headers.directoryAddress(image, resourceDirectory);
    const PeHeaders::Section* section = headers.sectionAt(rva);
    if (rva == 0 || !section) return false;
    // Collected apart and swapped in at the end, so the caller's vector is unchanged when reading
    // fails.
    std::vector<Resource> read;
    TreeReader reader(image, headers, rva);
    // A tree deeper than three levels, or of very many entries, is refused
    // while reading, so a loop of directories cannot run for ever.
    if (!reader.read(read)) return false;
    resources.swap(read);
    return true;
}

namespace {

// Where everything of a resource section goes: every directory table, then
// the names, then the data entries, then the data, each data 8-byte
// aligned. Offsets are from the section's start.
struct SectionLayout {
    struct NameGroup {
        ResourceId name;
        // These point into the vector given to layOut, which must neither change nor go away while
        // the layout is in use.
        std::vector<const Resource*> languages;
        size_t languageTable = 0;
    };
    struct TypeGroup {
        ResourceId type;
        std::vector<NameGroup> names;
        size_t nameTable = 0;
    };
    std::vector<TypeGroup> types;  // types, names and languages, each sorted
    // Each distinct name is stored once, and a type and a name spelled alike share the offset.
    std::map<std::u16string, size_t> nameOffsets;
    size_t entriesStart = 0;          // the first data entry, in resource order
    std::vector<size_t> dataOffsets;  // in resource order
    size_t size = 0;
};

size_t tableSize(size_t entries) {
    return r::tableHeaderSize + entries * r::entrySize;
}

// resources must be sorted by type, name and language.
SectionLayout layOut(const std::vector<Resource>& resources) {
    // A resource is compared with the last group only, which is why the order matters: types A, B,
    // A would make two groups for A.
    SectionLayout layout;
    for (const Resource& resource : resources) {
        auto& types = layout.types;
        if (types.empty() || !(types.back().type == resource.type))
            types.push_back({resource.type, {}, 0});
        auto& names = types.back().names;
        if (names.empty() || !(names.back().name == resource.name))
            names.push_back({resource.name, {}, 0});
        names.back().languages.push_back(&resource);
    }
    // The tables in the order they are written: the root, then each type's
    // table followed by the language tables of its names.
    size_t at = tableSize(layout.types.size());
    for (auto& type : layout.types) {
        type.nameTable = at;
        at += tableSize(type.names.size());
        for (auto& name : type.names) {
            name.languageTable = at;
            at += tableSize(name.languages.size());
        }
    }
    // Numbers need no string. A name takes a 2-byte length and its code units, with no terminator.
    auto placeName = [&](const ResourceId& id) {
        if (id.name.empty() || layout.nameOffsets.count(id.name)) return;
        layout.nameOffsets[id.name] = at;
        at += 2 + 2 * id.name.size();
    };
    for (const auto& type : layout.types) {
        placeName(type.type);
        for (const auto& name : type.names) placeName(name.name);
    }
    layout.entriesStart = static_cast<size_t>(alignUp(at, 8));
    at = layout.entriesStart + resources.size() * r::dataEntrySize;
    for (const Resource& resource : resources) {
        at = static_cast<size_t>(alignUp(at, 8));
        layout.dataOffsets.push_back(at);
        at += resource.data.size();
    }
    // The size ends with the last data byte; padding to the file alignment is left to
    // replaceResourceSection.
    layout.size = at;
    return layout;
}

}  // namespace

// Takes its own copy to sort, and the layout then points into that copy, so resources must not be
// touched after layOut. Resources equal in type, name and language are all kept, in the order
// given.
std::string buildResourceSection(std::vector<Resource> resources, uint32_t sectionRva) {
    std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
        if (!(a.type == b.type)) return a.type < b.type;
        if (!(a.name == b.name)) return a.name < b.name;
        return a.language < b.language;
    });
    const SectionLayout layout = layOut(resources);
    // The zeros serve as the padding and as the table header fields that are not written below.
    std::string out(layout.size, '\0');

    for (const auto& named : layout.nameOffsets) {
        putUint16(out, named.second, static_cast<uint32_t>(named.first.size()));
        for (size_t i = 0; i < named.first.size(); ++i)
            putUint16(out, named.second + 2 + 2 * i, named.first[i]);
    }
    // A table's header and its entries' ids; targets are pointed at below.
    auto writeTable = [&](size_t at, const std::vector<ResourceId>& ids) {
        // A reader learns from the two counts where names end and numbers begin, which holds
        // because the sort puts names first.
        size_t named = 0;
        for (const ResourceId& id : ids) named += !id.name.empty();
        putUint16(out, at + r::namedEntries, static_cast<uint32_t>(named));
        putUint16(out, at + r::idEntries, static_cast<uint32_t>(ids.size() - named));
        for (size_t i = 0; i < ids.size(); ++i) {
            const uint32_t id =
                ids[i].name.empty()
                    ? ids[i].id
                    : r::nameFlag | static_cast<uint32_t>(layout.nameOffsets.at(ids[i].name));
            putUint32(out, at + r::tableHeaderSize + i * r::entrySize + r::entryId, id);
        }
    };
    auto pointEntry = [&](size_t table, size_t index, uint32_t target) {
        putUint32(out, table + r::tableHeaderSize + index * r::entrySize + r::entryTarget, target);
    };

    std::vector<ResourceId> typeIds;
    for (const auto& type : layout.types) typeIds.push_back(type.type);
    writeTable(0, typeIds);
    // Never reset between groups: layOut numbered data entries and data in sorted order, and the
    // nested loops visit the resources in that same order.
    size_t index = 0;  // of the resource, in sorted order
    for (size_t t = 0; t < layout.types.size(); ++t) {
        const auto& type = layout.types[t];
        std::vector<ResourceId> nameIds;
        for (const auto& name : type.names) nameIds.push_back(name.name);
        writeTable(type.nameTable, nameIds);
        pointEntry(0, t, r::subdirectoryFlag | static_cast<uint32_t>(type.nameTable));
        for (size_t n = 0; n < type.names.size(); ++n) {
            const auto& name = type.names[n];
            std::vector<ResourceId> languageIds;
            for (const Resource* resource : name.languages)
                languageIds.push_back(ResourceId::number(resource->language));
            writeTable(name.languageTable, languageIds);
            pointEntry(type.nameTable, n,
                       r::subdirectoryFlag | static_cast<uint32_t>(name.languageTable));
            for (size_t l = 0; l < name.languages.size(); ++l, ++index) {
                const Resource& resource = *name.languages[l];
                const size_t entry = layout.entriesStart + index * r::dataEntrySize;
                const size_t data = layout.dataOffsets[index];
                // No subdirectoryFlag here: its absence marks the target as a data entry, as
                // readDirectory expects at level 2.
                pointEntry(name.languageTable, l, static_cast<uint32_t>(entry));
                // The only address that depends on where the section is loaded; the others are
                // offsets from its start. A section built for one address is therefore wrong at
                // another.
                putUint32(out, entry + r::dataAddress, sectionRva + static_cast<uint32_t>(data));
                putUint32(out, entry + r::dataSize, static_cast<uint32_t>(resource.data.size()));
                putUint32(out, entry + r::dataCodePage, resource.codePage);
                // Replaces as many bytes as it inserts, so the offsets behind it stay valid.
                out.replace(data, resource.data.size(), resource.data);
            }
        }
    }
    return out;
}

namespace {

// A power of two shares no bit with the number below it: 0x1000 & 0xFFF is 0, while 0x1200 &
// 0x11FF leaves 0x1000. Zero would pass that test and is ruled out first.
bool isPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

std::string number(uint64_t value) {
    return std::to_string(value);
}

// Why the resource section at index cannot be laid out again, or empty when
// it can: the sections must be in order in the file and in memory, none
// overlapping another, with only the base relocations after the resources.
std::string layoutProblem(const std::string& image, const PeHeaders& headers, size_t index) {
    // Alignments as the format allows them: powers of two, files aligned to
    // 512 bytes to 64 KiB, sections at least as much.
    if (!isPowerOfTwo(headers.fileAlignment) || headers.fileAlignment < 512 ||
        headers.fileAlignment > 65536)
        return "its file alignment (" + number(headers.fileAlignment) +
               ") is not a power of two from 512 to 65536.";
    if (!isPowerOfTwo(headers.sectionAlignment) || headers.sectionAlignment < headers.fileAlignment)
        return "its section alignment (" + number(headers.sectionAlignment) +
               ") is not a power of two at least as large as its file alignment.";
    const uint32_t relocations = headers.directoryAddress(image, baseRelocationDirectory);
    for (size_t i = index + 1; i < headers.sections.size(); ++i) {
        if (relocations == 0 || headers.sections[i].virtualAddress != relocations)
            return "a section other than the base relocations follows its resources (section " +
                   number(i + 1) + " of " + number(headers.sections.size()) + ").";
    }
    // The end of the last section that has bytes in the file, so that one without bytes does not
    // break the chain.
    uint64_t rawSoFar = 0;
    for (size_t i = 0; i < headers.sections.size(); ++i) {
        const PeHeaders::Section& s = headers.sections[i];
        const std::string which =
            "section " + number(i + 1) + " of " + number(headers.sections.size());
        if (s.rawEnd > image.size() || s.rawStart > s.rawEnd)
            return which + " runs past the end of the file.";
        if (i > 0) {
            const PeHeaders::Section& before = headers.sections[i - 1];
            // A section may start no earlier than the aligned end of the one before: 0x1234 bytes
            // at 0x1000 with an alignment of 0x1000 end at 0x2234, so the next starts at 0x3000 or
            // later. Gaps are accepted.
            if (s.virtualAddress < alignUp(uint64_t(before.virtualAddress) + before.virtualSize,
                                           headers.sectionAlignment))
                return which + " overlaps the one before it in memory.";
        }
        // Sections without bytes in the file (.bss) have no place to keep.
        if (s.rawStart == s.rawEnd) continue;
        if (s.rawStart < rawSoFar)
            return which + " overlaps or precedes the one before it in the file.";
        rawSoFar = s.rawEnd;
    }
    return std::string();
}

}  // namespace

bool replaceResourceSection(const std::string& image, const PeHeaders& headers,
                            const std::string& section, std::string& result, std::string& whyNot) {
    const uint32_t rva = headers.directoryAddress(image, resourceDirectory);
    // One past the last section stands for "not found". The directory must begin exactly where a
    // section does, as that whole section is replaced.
    size_t index = headers.sections.size();
    for (size_t i = 0; i < headers.sections.size(); ++i)
        if (rva != 0 && headers.sections[i].virtualAddress == rva) index = i;
    if (index == headers.sections.size()) {
        whyNot = "it has no resource section of its own.";
        return false;
    }
    // An empty answer means no problem, so whyNot is empty after a success.
    whyNot = layoutProblem(image, headers, index);
    if (!whyNot.empty()) return false;

    const PeHeaders::Section& old = headers.sections[index];
    // The copy starts with everything before the old resources, headers included, so the header
    // offsets found in image fit out as well.
    std::string out = image.substr(0, static_cast<size_t>(old.rawStart));
    out += section;
    out.resize(static_cast<size_t>(alignUp(out.size(), headers.fileAlignment)), '\0');
    // Unsigned on purpose of the sum below: shrinking from 0x800 to 0x600 wraps to 2^64 - 0x200,
    // and adding that to 0x2000 and keeping 32 bits gives 0x1E00.
    const uint64_t rawGrowth = (out.size() - old.rawStart) - (old.rawEnd - old.rawStart);
    // The size in memory is the exact length; the size in the file includes the padding.
    putUint32(out, old.headerOffset + sec::virtualSize, static_cast<uint32_t>(section.size()));
    putUint32(out, old.headerOffset + sec::sizeOfRawData,
              static_cast<uint32_t>(out.size() - old.rawStart));

    // For example, 0x2345 bytes at 0x5000 end at 0x7345, so with an alignment of 0x1000 the next
    // section goes to 0x8000. Had it stood at 0x6000, its shift would be 0x2000; a negative shift
    // moves it down.
    uint64_t nextVirtual =
        alignUp(uint64_t(old.virtualAddress) + section.size(), headers.sectionAlignment);
    for (size_t i = index + 1; i < headers.sections.size(); ++i) {
        const PeHeaders::Section& moving = headers.sections[i];
        const int64_t shift = int64_t(nextVirtual) - int64_t(moving.virtualAddress);
        // Data directories inside the moving section move with it. The
        // certificate table's address is a file offset, not an address in
        // memory: it does not move with a section.
        for (uint32_t d = 0; d < headers.dataDirectoryCount; ++d) {
            if (d == certificateDirectory) continue;
            const size_t entry = headers.directoryEntry(d) + format::directory::address;
            const uint32_t at = readUint32(out, entry);
            // The range is the section's old one, taken from headers. Counting at least one byte
            // lets a directory at the start of a section with virtual size 0 move too.
            if (at >= moving.virtualAddress &&
                at < uint64_t(moving.virtualAddress) + std::max(moving.virtualSize, 1u))
                putUint32(out, entry, static_cast<uint32_t>(at + shift));
        }
        putUint32(out, moving.headerOffset + sec::virtualAddress,
                  static_cast<uint32_t>(nextVirtual));
        // Must come before the append, while out.size() is still the place where the section's
        // bytes will begin.
        putUint32(out, moving.headerOffset + sec::pointerToRawData,
                  static_cast<uint32_t>(out.size()));
        out.append(image, static_cast<size_t>(moving.rawStart),
                   static_cast<size_t>(moving.rawEnd - moving.rawStart));
        nextVirtual = alignUp(nextVirtual + moving.virtualSize, headers.sectionAlignment);
    }
    // The casts above may have cut off high bits by now, but only in out, which is dropped here.
    if (nextVirtual > 0xFFFFFFFFu || out.size() > 0xFFFFFFFFu) {
        whyNot = "its resources would make it larger than 4 GiB.";
        return false;
    }
    // Whatever followed the last section (an overlay) stays after it.
    uint64_t lastRawEnd = 0;
    // The maximum, not the last section's end, because a section without bytes in the file may
    // come last.
    for (const PeHeaders::Section& s : headers.sections)
        lastRawEnd = std::max(lastRawEnd, s.rawEnd);
    out.append(image, static_cast<size_t>(lastRawEnd), std::string::npos);

    putUint32(out, headers.directoryEntry(resourceDirectory) + format::directory::size,
              static_cast<uint32_t>(section.size()));
    // The image's size runs to the end of its last section.
    putUint32(out, headers.sizeOfImageOffset, static_cast<uint32_t>(nextVirtual));
    putUint32(
        out, headers.sizeOfInitializedDataOffset,
        static_cast<uint32_t>(readUint32(out, headers.sizeOfInitializedDataOffset) + rawGrowth));
    result.swap(out);
    return true;
}

}  // namespace pe
}  // namespace windows
