/*
 * Fills the gaps that the configuration leaves in the branding with values from a jar's manifest.
 * addManifestBranding looks up an attribute for each key the configuration lacks, trims it, and
 * passes it through whyUnusable and, for the version, parseLeadingVersion before it touches
 * branding. A value that fails a check costs a line of output and not the run, so nothing here
 * throws for a bad manifest value.
 */
#include "products/tavo/ManifestBranding.h"

#include <algorithm>
#include <cctype>

#include "products/tavo/Utf8.h"

using std::string;

namespace tavo {

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

string trimmed(const string& text) {
    const size_t from = text.find_first_not_of(" \t");
    if (from == string::npos) return string();
    return text.substr(from, text.find_last_not_of(" \t") - from + 1);
}

// Why value cannot go into the version information, or empty.
string whyUnusable(const string& value) {
    // The length goes first, so an overlong value is not scanned any further.
    if (value.size() > manifestBrandingLimit) {
        return "it is " + std::to_string(value.size()) + " bytes long, more than the " +
               std::to_string(manifestBrandingLimit) + " bytes taken from a manifest";
    }
    if (firstInvalidUtf8(value) != string::npos) return "it is not valid UTF-8";
    // The bytes are taken as unsigned: with a signed char, the bytes from 0x80 up that make up
    // non-ASCII letters would be negative and count as control characters.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F) return "it holds a control character";
    return string();
}

string dotted(const uint16_t version[4]) {
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
           std::to_string(version[2]) + "." + std::to_string(version[3]);
}

}  // namespace

bool parseLeadingVersion(const string& text, uint16_t version[4], string& why) {
    if (text.empty() || !digit(text[0])) {
        why = "it does not start with a number";
        return false;
    }
    uint16_t parsed[4] = {0, 0, 0, 0};
    size_t at = 0;
    for (size_t count = 0; count < 4; ++count) {
        size_t end = at;
        while (end < text.size() && digit(text[end])) ++end;
        const string number = text.substr(at, end - at);
        // Leading zeros do not count: 007 is 7.
        const string digits = number.substr(std::min(number.find_first_not_of('0'), number.size()));
        // The length test keeps std::stoul from overflowing on a long run of digits. 00070000
        // becomes 70000, which passes the length test and is refused by its value.
        if (digits.size() > 5 || (!digits.empty() && std::stoul(digits) > 65535)) {
            why = "its number " + number + " is above 65535";
            return false;
        }
        parsed[count] = static_cast<uint16_t>(digits.empty() ? 0 : std::stoul(digits));
        // A dot counts only with a digit after it, so number is never empty in the next round:
        // "1.2.x" stops after 1.2 and gives 1.2.0.0.
        if (end + 1 >= text.size() || text[end] != '.' || !digit(text[end + 1])) break;
        at = end + 1;
    }
    // Copied only once all numbers have passed, so that a failure leaves the caller's version as
    // it was.
    std::copy(parsed, parsed + 4, version);
    return true;
}

std::vector<string> addManifestBranding(Branding& branding, util::config::Config& config,
                                        const std::map<string, string>& manifest) {
    const struct {
        const char* key;
        const char* attribute;
        string* target;
    } sources[] = {
        {"product", "Implementation-Title", &branding.product},
        {"version", "Implementation-Version", &branding.versionText},
        {"company", "Implementation-Vendor", &branding.company},
    };
    std::vector<string> lines;
    for (const auto& source : sources) {
        // The key's presence decides, not its value: a key that is given but empty still shuts out
        // the manifest.
        if (config.hasKey(source.key)) continue;
        string name = source.attribute;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const auto found = manifest.find(name);
        if (found == manifest.end()) continue;
        const string value = trimmed(found->second);
        if (value.empty()) continue;
        const string leftOut = string("The jar's ") + source.attribute + " is left out: ";
        string why = whyUnusable(value);
        if (!why.empty()) {
            lines.push_back(leftOut + why + ".\n");
            continue;
        }
        string numbers;
        if (source.target == &branding.versionText) {
            uint16_t version[4];
            if (!parseLeadingVersion(value, version, why)) {
                // The value can be quoted here because whyUnusable has already passed it; the
                // message above gives the reason without the value.
                lines.push_back(string("The jar's ") + source.attribute + " \"" + value +
                                "\" is left out: " + why + ".\n");
                continue;
            }
            std::copy(version, version + 4, branding.version);
            branding.hasVersion = true;
            numbers = " (" + dotted(version) + ")";
        }
        *source.target = value;
        branding.any = true;
        lines.push_back(string(source.key) + " \"" + value + "\"" + numbers + " from the jar's " +
                        source.attribute + ".\n");
    }
    return lines;
}

}  // namespace tavo
