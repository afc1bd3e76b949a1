// Version information from the jar's manifest: Implementation-Title,
// -Version and -Vendor stand in for product, version and company where the
// configuration does not give them.
#ifndef TAVO_PRODUCTS_TAVO_MANIFESTBRANDING_H
#define TAVO_PRODUCTS_TAVO_MANIFESTBRANDING_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "products/tavo/Branding.h"
#include "util/config/Config.h"

namespace tavo {

// The longest manifest value taken, in bytes: three of them, the title and
// the version twice each in the version information, stay far below the
// 65,535 bytes Windows reads.
const size_t manifestBrandingLimit = 1024;

// The numbers that start text: one to four numbers, each 0 to 65535 (the
// missing ones 0), separated by dots. The number part ends at the first
// character that is not a digit or a dot between digits, and numbers past
// the fourth are dropped: "2.4.1-SNAPSHOT" gives 2.4.1.0, "1.2.3.4.5"
// 1.2.3.4. False, with why set (a phrase such as "it does not start with a
// number"), when text does not start with a digit or one of the four
// numbers is above 65535; version is then unchanged.
bool parseLeadingVersion(const std::string& text, uint16_t version[4], std::string& why);

// Adds to branding what the manifest's main section (attributes by their
// names in lower case, as JarManifestReader gives them) offers for each of
// product, version and company that config does not give, the value
// trimmed of spaces and tabs at its ends. An empty value is not taken. A
// value that is longer than manifestBrandingLimit, not UTF-8, holds a
// control character or, for the version, does not start with a version
// number is left out. Returns one line for tavo's output, with its line
// end, for each value taken or left out, in the order product, version,
// company.
std::vector<std::string> addManifestBranding(Branding& branding, util::config::Config& config,
                                             const std::map<std::string, std::string>& manifest);

}  // namespace tavo

#endif
