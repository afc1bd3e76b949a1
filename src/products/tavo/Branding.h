// The application's own icon and version information in the launchers: the
// branding keys read and checked, and the template's resources replaced.
#ifndef TAVO_PRODUCTS_TAVO_BRANDING_H
#define TAVO_PRODUCTS_TAVO_BRANDING_H

#include <cstdint>
#include <string>
#include <vector>

#include "io/file/FileLoader.h"
#include "util/config/Config.h"
#include "windows/pe/IconFile.h"

namespace tavo {

// The application's own icon and version information for the launchers,
// from the optional keys icon, product, version, company, description and
// copyright.
struct Branding {
    bool any = false;  // some key was given: the launchers get their own resources
    std::vector<windows::pe::IconImage> icon;  // empty: no icon
    bool hasVersion = false;
    uint16_t version[4] = {0, 0, 0, 0};
    std::string versionText;
    std::string product, company, description, copyright;  // empty: not given
};

// The value of key, one of the keys above but icon, checked; empty when it
// is not given. Throws exceptions::IllegalArgumentException for a zero byte
// or a value that is not UTF-8.
std::string brandingValue(util::config::Config& config, const std::string& key);

// Reads and checks the keys, and loads and checks the icon through loader.
// Throws exceptions::IllegalArgumentException for a bad value, and what
// loader throws when the icon file cannot be read.
Branding readBranding(util::config::Config& config, const io::file::FileLoader& loader);

// Parses "1" to "1.2.3.4", each number 0 to 65535, into version (missing
// numbers 0). Throws exceptions::IllegalArgumentException otherwise.
void parseVersion(const std::string& text, uint16_t version[4]);

// launcher (a patched template image) with the branding's resources in
// place of the template's icon and version information; the version
// information names fileName ("using_java.exe"). Other resources stay.
// Throws exceptions::IllegalArgumentException when the template cannot
// carry them.
std::string brandLauncher(const std::string& launcher, const Branding& branding,
                          const std::string& fileName);

}  // namespace tavo

#endif
