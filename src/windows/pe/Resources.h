// The resources of a PE image: read from its resource directory, laid out
// as a new resource section, and put in place of the old one.
#ifndef TAVO_WINDOWS_PE_RESOURCES_H
#define TAVO_WINDOWS_PE_RESOURCES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "windows/pe/PeImage.h"

namespace windows {
namespace pe {

// Resource types that tavo writes.
const uint16_t resourceIcon = 3;
const uint16_t resourceGroupIcon = 14;
const uint16_t resourceVersion = 16;
const uint16_t resourceManifest = 24;

// A resource type or name: a number, or a UTF-16 name.
struct ResourceId {
    std::u16string name;  // used when it is not empty
    uint16_t id = 0;

    static ResourceId number(uint16_t id);
    bool operator==(const ResourceId& other) const;
    // Names before numbers, as the directory orders them.
    bool operator<(const ResourceId& other) const;
};

struct Resource {
    ResourceId type;
    ResourceId name;
    uint16_t language = 0;
    uint32_t codePage = 0;
    std::string data;
};

// The resources of image, in directory order. False when image has no
// resource directory or it cannot be read (a pointer out of bounds, a loop).
bool readResources(std::string_view image, const PeHeaders& headers,
                   std::vector<Resource>& resources);

// A resource section holding resources, to be placed at sectionRva: the
// directory tree (types, names, languages, each sorted), the names, the
// data entries and the data, each data 8-byte aligned.
std::string buildResourceSection(std::vector<Resource> resources, uint32_t sectionRva);

// A copy of image whose resource section holds section, a result of
// buildResourceSection for the section's address. The sections that follow
// it move up or down; the section table, the data directories, the image
// size and the size of initialized data follow. The checksum is left as it
// is. Returns false, result untouched, when the layout does not allow it,
// and whyNot then says why (a sentence about the image, as "it has no
// resource section of its own."): no resource section, alignments the
// format does not allow, sections out of order, overlapping or past the
// file's end, or a section after it other than the base relocations, whose
// contents do not depend on where they stand.
bool replaceResourceSection(const std::string& image, const PeHeaders& headers,
                            const std::string& section, std::string& result, std::string& whyNot);

}  // namespace pe
}  // namespace windows

#endif
