// The version information resource (VS_VERSIONINFO) that branding puts into
// a launcher: built from its numbers and strings.
#ifndef TAVO_WINDOWS_PE_VERSIONINFO_H
#define TAVO_WINDOWS_PE_VERSIONINFO_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace windows {
namespace pe {

// What a version resource (VS_VERSIONINFO) says: the numeric file and
// product version, and the strings of one string table, US English,
// Unicode (040904B0).
struct VersionInfo {
    uint16_t version[4] = {0, 0, 0, 0};
    std::vector<std::pair<std::u16string, std::u16string>> strings;  // name, value
};

// The bytes of the version resource.
std::string buildVersionResource(const VersionInfo& info);

}  // namespace pe
}  // namespace windows

#endif
