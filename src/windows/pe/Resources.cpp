#include "windows/pe/Resources.h"

#include <algorithm>
#include <map>

namespace windows {
namespace pe {

namespace {

const uint32_t subdirectoryFlag = 0x80000000u;
const uint32_t nameFlag = 0x80000000u;
const size_t directoryHeaderSize = 16;
const size_t directoryEntrySize = 8;
const size_t dataEntrySize = 16;

uint64_t alignUp(uint64_t value, uint64_t alignment) {
    return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

void putUint16(std::string& out, size_t at, uint32_t value) {
    writeUint16(&out[at], static_cast<uint16_t>(value));
}

void putUint32(std::string& out, size_t at, uint32_t value) {
    writeUint32(&out[at], value);
}

char16_t foldCase(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Reads the tree below the resource section's start.
class TreeReader {
public:
    TreeReader(std::string_view image, const PeHeaders& headers, uint32_t rva)
        : _image(image), _headers(headers), _rva(rva) {}

    bool read(std::vector<Resource>& resources) {
        Resource path;
        return readDirectory(0, 0, path, resources);
    }

private:
    // The file offset of rva, and whether size bytes stand there.
    bool fileOffset(uint64_t rva, uint64_t size, size_t& offset) const {
        const PeHeaders::Section* section = _headers.sectionAt(static_cast<uint32_t>(rva));
        if (!section || rva > 0xFFFFFFFFu) return false;
        const uint64_t at = section->rawStart + (rva - section->virtualAddress);
        if (at + size > section->rawEnd || at + size > _image.size()) return false;
        offset = static_cast<size_t>(at);
        return true;
    }

    bool readId(uint32_t value, ResourceId& id) const {
        if (!(value & nameFlag)) {
            id = ResourceId::number(static_cast<uint16_t>(value));
            return true;
        }
        size_t at;
        if (!fileOffset(uint64_t(_rva) + (value & ~nameFlag), 2, at)) return false;
        const uint16_t length = readUint16(_image, at);
        if (!fileOffset(uint64_t(_rva) + (value & ~nameFlag), 2 + 2 * uint64_t(length), at))
            return false;
        id.name.clear();
        for (uint16_t i = 0; i < length; ++i)
            id.name += static_cast<char16_t>(readUint16(_image, at + 2 + 2 * i));
        id.id = 0;
        return !id.name.empty();
    }

    bool readDirectory(uint32_t offset, int level, Resource& path,
                       std::vector<Resource>& resources) {
        size_t at;
        if (!fileOffset(uint64_t(_rva) + offset, directoryHeaderSize, at)) return false;
        const uint32_t count = uint32_t(readUint16(_image, at + 12)) + readUint16(_image, at + 14);
        for (uint32_t i = 0; i < count; ++i) {
            if (_entriesLeft-- == 0) return false;
            size_t entry;
            if (!fileOffset(uint64_t(_rva) + offset + directoryHeaderSize + i * directoryEntrySize,
                            directoryEntrySize, entry))
                return false;
            const uint32_t id = readUint32(_image, entry);
            const uint32_t target = readUint32(_image, entry + 4);
            if (level == 0 && !readId(id, path.type)) return false;
            if (level == 1 && !readId(id, path.name)) return false;
            if (level == 2) path.language = static_cast<uint16_t>(id);
            const bool subdirectory = (target & subdirectoryFlag) != 0;
            // Types, names, languages: three levels, and data only below.
            if (subdirectory != (level < 2)) return false;
            if (subdirectory) {
                if (!readDirectory(target & ~subdirectoryFlag, level + 1, path, resources))
                    return false;
                continue;
            }
            size_t dataEntry;
            if (!fileOffset(uint64_t(_rva) + target, dataEntrySize, dataEntry)) return false;
            const uint32_t dataRva = readUint32(_image, dataEntry);
            const uint32_t size = readUint32(_image, dataEntry + 4);
            size_t data;
            if (!fileOffset(dataRva, size, data)) return false;
            path.codePage = readUint32(_image, dataEntry + 8);
            path.data.assign(_image.data() + data, size);
            resources.push_back(path);
        }
        return true;
    }

    std::string_view _image;
    const PeHeaders& _headers;
    uint32_t _rva;
    size_t _entriesLeft = 65536;  // directories that share tables could repeat for long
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
    if (headers.dataDirectoryCount <= resourceDirectory) return false;
    const uint32_t rva = readUint32(image, headers.dataDirectoryOffset + 8 * resourceDirectory);
    const PeHeaders::Section* section = headers.sectionAt(rva);
    if (rva == 0 || !section) return false;
    std::vector<Resource> read;
    TreeReader reader(image, headers, rva);
    // A tree deeper than three levels, or of very many entries, is refused
    // while reading, so a loop of directories cannot run for ever.
    if (!reader.read(read)) return false;
    resources.swap(read);
    return true;
}

std::string buildResourceSection(std::vector<Resource> resources, uint32_t sectionRva) {
    std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
        if (!(a.type == b.type)) return a.type < b.type;
        if (!(a.name == b.name)) return a.name < b.name;
        return a.language < b.language;
    });
    // type -> name -> resources in language order; the sort made it ordered.
    struct NameGroup {
        ResourceId name;
        std::vector<const Resource*> languages;
    };
    struct TypeGroup {
        ResourceId type;
        std::vector<NameGroup> names;
    };
    std::vector<TypeGroup> types;
    for (const Resource& resource : resources) {
        if (types.empty() || !(types.back().type == resource.type))
            types.push_back({resource.type, {}});
        std::vector<NameGroup>& names = types.back().names;
        if (names.empty() || !(names.back().name == resource.name))
            names.push_back({resource.name, {}});
        names.back().languages.push_back(&resource);
    }

    // Layout: every directory table, then the names, then the data entries,
    // then the data.
    auto tableSize = [](size_t entries) {
        return directoryHeaderSize + entries * directoryEntrySize;
    };
    size_t tables = tableSize(types.size());
    for (const TypeGroup& type : types) {
        tables += tableSize(type.names.size());
        for (const NameGroup& name : type.names) tables += tableSize(name.languages.size());
    }
    size_t strings = 0;
    std::map<std::u16string, size_t> nameOffsets;
    auto noteName = [&](const ResourceId& id) {
        if (id.name.empty() || nameOffsets.count(id.name)) return;
        nameOffsets[id.name] = tables + strings;
        strings += 2 + 2 * id.name.size();
    };
    for (const TypeGroup& type : types) {
        noteName(type.type);
        for (const NameGroup& name : type.names) noteName(name.name);
    }
    const size_t entriesStart = static_cast<size_t>(alignUp(tables + strings, 8));
    std::string out(entriesStart + resources.size() * dataEntrySize, '\0');
    for (const auto& named : nameOffsets) {
        putUint16(out, named.second, static_cast<uint32_t>(named.first.size()));
        for (size_t i = 0; i < named.first.size(); ++i)
            putUint16(out, named.second + 2 + 2 * i, named.first[i]);
    }

    size_t nextTable = 0;
    size_t nextEntry = entriesStart;
    auto writeTable = [&](const std::vector<ResourceId>& ids, size_t& at) {
        at = nextTable;
        size_t named = 0;
        for (const ResourceId& id : ids) named += !id.name.empty();
        putUint16(out, at + 12, static_cast<uint32_t>(named));
        putUint16(out, at + 14, static_cast<uint32_t>(ids.size() - named));
        for (size_t i = 0; i < ids.size(); ++i) {
            const size_t entry = at + directoryHeaderSize + i * directoryEntrySize;
            putUint32(out, entry,
                      ids[i].name.empty()
                          ? ids[i].id
                          : nameFlag | static_cast<uint32_t>(nameOffsets[ids[i].name]));
        }
        nextTable += tableSize(ids.size());
    };
    auto pointEntry = [&](size_t table, size_t index, uint32_t target) {
        putUint32(out, table + directoryHeaderSize + index * directoryEntrySize + 4, target);
    };

    std::vector<ResourceId> typeIds;
    for (const TypeGroup& type : types) typeIds.push_back(type.type);
    size_t root;
    writeTable(typeIds, root);
    for (size_t t = 0; t < types.size(); ++t) {
        std::vector<ResourceId> nameIds;
        for (const NameGroup& name : types[t].names) nameIds.push_back(name.name);
        size_t typeTable;
        writeTable(nameIds, typeTable);
        pointEntry(root, t, subdirectoryFlag | static_cast<uint32_t>(typeTable));
        for (size_t n = 0; n < types[t].names.size(); ++n) {
            const NameGroup& name = types[t].names[n];
            std::vector<ResourceId> languageIds;
            for (const Resource* resource : name.languages)
                languageIds.push_back(ResourceId::number(resource->language));
            size_t languageTable;
            writeTable(languageIds, languageTable);
            pointEntry(typeTable, n, subdirectoryFlag | static_cast<uint32_t>(languageTable));
            for (size_t l = 0; l < name.languages.size(); ++l) {
                const Resource& resource = *name.languages[l];
                pointEntry(languageTable, l, static_cast<uint32_t>(nextEntry));
                const size_t data = static_cast<size_t>(alignUp(out.size(), 8));
                out.resize(data, '\0');
                out += resource.data;
                putUint32(out, nextEntry, sectionRva + static_cast<uint32_t>(data));
                putUint32(out, nextEntry + 4, static_cast<uint32_t>(resource.data.size()));
                putUint32(out, nextEntry + 8, resource.codePage);
                nextEntry += dataEntrySize;
            }
        }
    }
    return out;
}

bool isPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

bool replaceResourceSection(const std::string& image, const PeHeaders& headers,
                            const std::string& section, std::string& result) {
    // Alignments as the format allows them: powers of two, files aligned to
    // 512 bytes to 64 KiB, sections at least as much.
    if (headers.dataDirectoryCount <= resourceDirectory || !isPowerOfTwo(headers.fileAlignment) ||
        headers.fileAlignment < 512 || headers.fileAlignment > 65536 ||
        !isPowerOfTwo(headers.sectionAlignment) || headers.sectionAlignment < headers.fileAlignment)
        return false;
    const uint32_t rva = readUint32(image, headers.dataDirectoryOffset + 8 * resourceDirectory);
    size_t index = headers.sections.size();
    for (size_t i = 0; i < headers.sections.size(); ++i)
        if (rva != 0 && headers.sections[i].virtualAddress == rva) index = i;
    if (index == headers.sections.size()) return false;
    const uint32_t relocations =
        headers.dataDirectoryCount > baseRelocationDirectory
            ? readUint32(image, headers.dataDirectoryOffset + 8 * baseRelocationDirectory)
            : 0;
    for (size_t i = index + 1; i < headers.sections.size(); ++i)
        if (relocations == 0 || headers.sections[i].virtualAddress != relocations) return false;
    // Sections in order in the file and in memory, none overlapping another:
    // what a linker writes, and what can be laid out again.
    uint64_t rawSoFar = 0;
    for (size_t i = 0; i < headers.sections.size(); ++i) {
        const PeHeaders::Section& s = headers.sections[i];
        if (s.rawEnd > image.size() || s.rawStart > s.rawEnd) return false;
        if (i > 0) {
            const PeHeaders::Section& before = headers.sections[i - 1];
            if (s.virtualAddress < alignUp(uint64_t(before.virtualAddress) + before.virtualSize,
                                           headers.sectionAlignment))
                return false;
        }
        // Sections without bytes in the file (.bss) have no place to keep.
        if (s.rawStart == s.rawEnd) continue;
        if (s.rawStart < rawSoFar) return false;
        rawSoFar = s.rawEnd;
    }

    const PeHeaders::Section& old = headers.sections[index];
    std::string out = image.substr(0, static_cast<size_t>(old.rawStart));
    out += section;
    out.resize(static_cast<size_t>(alignUp(out.size(), headers.fileAlignment)), '\0');
    const uint64_t rawGrowth = (out.size() - old.rawStart) - (old.rawEnd - old.rawStart);
    putUint32(out, old.headerOffset + 8, static_cast<uint32_t>(section.size()));
    putUint32(out, old.headerOffset + 16, static_cast<uint32_t>(out.size() - old.rawStart));

    uint64_t nextVirtual =
        alignUp(uint64_t(old.virtualAddress) + section.size(), headers.sectionAlignment);
    for (size_t i = index + 1; i < headers.sections.size(); ++i) {
        const PeHeaders::Section& moving = headers.sections[i];
        const int64_t shift = int64_t(nextVirtual) - int64_t(moving.virtualAddress);
        // Data directories inside the moving section move with it.
        for (uint32_t d = 0; d < headers.dataDirectoryCount; ++d) {
            const size_t entry = headers.dataDirectoryOffset + 8 * d;
            const uint32_t at = readUint32(out, entry);
            if (at >= moving.virtualAddress &&
                at < uint64_t(moving.virtualAddress) + std::max(moving.virtualSize, 1u))
                putUint32(out, entry, static_cast<uint32_t>(at + shift));
        }
        putUint32(out, moving.headerOffset + 12, static_cast<uint32_t>(nextVirtual));
        putUint32(out, moving.headerOffset + 20, static_cast<uint32_t>(out.size()));
        out.append(image, static_cast<size_t>(moving.rawStart),
                   static_cast<size_t>(moving.rawEnd - moving.rawStart));
        nextVirtual = alignUp(nextVirtual + moving.virtualSize, headers.sectionAlignment);
    }
    if (nextVirtual > 0xFFFFFFFFu || out.size() > 0xFFFFFFFFu) return false;
    // Whatever followed the last section (an overlay) stays after it.
    uint64_t lastRawEnd = 0;
    for (const PeHeaders::Section& s : headers.sections)
        lastRawEnd = std::max(lastRawEnd, s.rawEnd);
    out.append(image, static_cast<size_t>(lastRawEnd), std::string::npos);

    putUint32(out, headers.dataDirectoryOffset + 8 * resourceDirectory + 4,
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
