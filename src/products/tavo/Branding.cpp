/*
 * Turns the branding keys of a configuration into the icon and version resources of a launcher
 * program. readBranding collects and checks the values first; brandLauncher then takes the
 * template's bytes, builds a new list of resources from the template's and its own, and returns a
 * changed copy, leaving the template as it was. Bad versions, oversized version information and
 * templates that cannot be changed end in an IllegalArgumentException.
 */
#include "products/tavo/Branding.h"

#include "exceptions/IllegalArgumentException.h"
#include "products/DefaultDescription.h"
#include "products/tavo/Utf8.h"
#include "windows/pe/PeImage.h"
#include "windows/pe/Resources.h"
#include "windows/pe/VersionInfo.h"

using std::string;

namespace tavo {

namespace {

const uint16_t usEnglish = 1033;

[[noreturn]] void refuseTemplate(const string& why) {
    throw exceptions::IllegalArgumentException(
        "The launcher template cannot carry an icon or version information: " + why);
}

}  // namespace

// A missing key and an empty value both come back as an empty string; code that must tell them
// apart asks hasKey itself.
string brandingValue(util::config::Config& config, const string& key) {
    if (!config.hasKey(key)) return string();
    const string value = config.getString(key);
    checkNoZeroByte(key, value);
    checkUtf8(key, value);
    return value;
}

// Numbers not given stay 0, so 2.1 becomes 2, 1, 0, 0. The result goes into version only once the
// whole text has passed, so a refused text leaves the caller's array untouched.
void parseVersion(const string& text, uint16_t version[4]) {
    uint16_t parsed[4] = {0, 0, 0, 0};
    size_t count = 0;
    size_t i = 0;
    bool valid = !text.empty();
    // i may equal the size so that a dot at the end is noticed: for "2." the second round starts
    // at 2, finds an empty part and refuses the text. Without such a dot, i ends one past the size
    // and the loop stops.
    while (valid && i <= text.size()) {
        // The last part has no dot after it; find then returns npos, which min turns into the end
        // of the text.
        const size_t dot = std::min(text.find('.', i), text.size());
        const string part = text.substr(i, dot - i);
        // Leading zeros do not count: 007 is 7.
        const string digits = part.substr(std::min(part.find_first_not_of('0'), part.size()));
        // The order of the tests matters: count guards the four places of parsed, and stoul sees
        // only one to five digits, so it can neither throw nor overflow. 65535 passes, 65536 and
        // 100000 do not. A part of zeros alone leaves digits empty and counts as 0.
        valid = count < 4 && !part.empty() &&
                part.find_first_not_of("0123456789") == string::npos && digits.size() <= 5 &&
                (digits.empty() || std::stoul(digits) <= 65535);
        if (valid) parsed[count++] = static_cast<uint16_t>(digits.empty() ? 0 : std::stoul(digits));
        i = dot + 1;
    }
    if (!valid) {
        throw exceptions::IllegalArgumentException(
            "The value of version is not 1 to 4 numbers from 0 to 65535 separated by dots, "
            "such as 2.1.0: " +
            text);
    }
    std::copy(parsed, parsed + 4, version);
}

Branding readBranding(util::config::Config& config, const io::file::FileLoader& loader) {
    Branding branding;
    branding.product = brandingValue(config, "product");
    branding.company = brandingValue(config, "company");
    branding.description = brandingValue(config, "description");
    branding.copyright = brandingValue(config, "copyright");
    branding.versionText = brandingValue(config, "version");
    // Goes by the key, not the text: a version key with an empty value reaches parseVersion and is
    // refused instead of being taken as absent.
    branding.hasVersion = config.hasKey("version");
    if (branding.hasVersion) parseVersion(branding.versionText, branding.version);
    if (config.hasKey("icon")) {
        const string iconFile = config.getString("icon");
        checkNoZeroByteInName("icon", iconFile);
        branding.icon = windows::pe::readIconFile(iconFile, loader.load(iconFile, 0));
    }
    // A key that is present counts even when its value is empty.
    for (const char* key : {"icon", "product", "version", "company", "description", "copyright"})
        branding.any = branding.any || config.hasKey(key);
    return branding;
}

string brandLauncher(const string& launcher, const Branding& branding, const string& fileName) {
    windows::pe::PeHeaders headers;
    string whyNot;
    if (!windows::pe::readHeaders(launcher, headers, whyNot)) refuseTemplate(whyNot);
    std::vector<windows::pe::Resource> resources;
    if (!windows::pe::readResources(launcher, headers, resources))
        refuseTemplate("its resources cannot be read.");

    // The version information is always dropped, since a new one is always added below. The
    // template's icons go only when the branding brings its own; everything else is carried over.
    std::vector<windows::pe::Resource> kept;
    for (const windows::pe::Resource& resource : resources) {
        // A type may be a name instead of a number. Named ones get 0, which is none of the types
        // compared below, so they are kept.
        const uint16_t type = resource.type.name.empty() ? resource.type.id : 0;
        if (type == windows::pe::resourceVersion) continue;
        if (!branding.icon.empty() &&
            (type == windows::pe::resourceIcon || type == windows::pe::resourceGroupIcon))
            continue;
        kept.push_back(resource);
    }
    if (!branding.icon.empty()) {
        for (windows::pe::Resource& icon :
             windows::pe::iconResources(branding.icon, 1, 1, usEnglish))
            kept.push_back(icon);
    }

    windows::pe::VersionInfo info;
    std::copy(branding.version, branding.version + 4, info.version);
    // Empty values add no entry at all, so the version information shows no blank fields.
    auto add = [&](const char16_t* name, const string& value) {
        if (!value.empty()) info.strings.push_back({name, utf16(value)});
    };
    add(u"CompanyName", branding.company);
    // Falls back from the description to the product name and then to the built-in default.
    add(u"FileDescription", !branding.description.empty() ? branding.description
                            : !branding.product.empty()   ? branding.product
                                                          : string(TAVO_DEFAULT_DESCRIPTION));
    // The text goes in as written, while info.version holds the parsed numbers: for 2.01 the
    // string keeps its zero and the numbers are 2, 1, 0, 0.
    add(u"FileVersion", branding.versionText);
    // app.exe gives app; a name without a dot is taken whole, since rfind then returns npos.
    add(u"InternalName", fileName.substr(0, fileName.rfind('.')));
    add(u"LegalCopyright", branding.copyright);
    add(u"OriginalFilename", fileName);
    add(u"ProductName", branding.product);
    add(u"ProductVersion", branding.versionText);
    windows::pe::Resource version;
    version.type = windows::pe::ResourceId::number(windows::pe::resourceVersion);
    version.name = windows::pe::ResourceId::number(1);
    version.language = usEnglish;
    version.data = windows::pe::buildVersionResource(info);
    // Every length in the version information is 16 bits, and the whole
    // holds the rest.
    if (version.data.size() > 0xFFFF) {
        const struct {
            const char* key;
            const string& value;
        } keys[] = {{"product", branding.product},
                    {"company", branding.company},
                    {"description", branding.description},
                    {"copyright", branding.copyright},
                    {"version", branding.versionText}};
        // Names the one key where shortening helps most, measured in bytes of the configured
        // value. On a tie the earlier entry stays.
        const auto* longest = &keys[0];
        for (const auto& key : keys)
            if (key.value.size() > longest->value.size()) longest = &key;
        throw exceptions::IllegalArgumentException(
            "The version information would take " + std::to_string(version.data.size()) +
            " bytes; Windows reads at most 65535. Shorten the value of " + longest->key + " (" +
            std::to_string(longest->value.size()) + " bytes).");
    }
    kept.push_back(version);

    // Resource entries hold addresses relative to the loaded image, not to their section, so the
    // section must be built for the address where it will lie, taken here from the template's
    // resource directory.
    const uint32_t rva = headers.directoryAddress(launcher, windows::pe::resourceDirectory);
    string branded;
    if (!windows::pe::replaceResourceSection(
            launcher, headers, windows::pe::buildResourceSection(kept, rva), branded, whyNot))
        refuseTemplate(whyNot);
    // What Windows will read must read back.
    windows::pe::PeHeaders written;
    std::vector<windows::pe::Resource> check;
    // Compares the number of resources, not their content. A mismatch throws, so the branded bytes
    // are returned only when they parse again with as many resources as were put in.
    if (!windows::pe::readHeaders(branded, written) ||
        !windows::pe::readResources(branded, written, check) || check.size() != kept.size())
        refuseTemplate("its resources could not be written so that they read back.");
    return branded;
}

}  // namespace tavo
