/*
 * Builds the bytes of a version resource as nested blocks, from the inside out, because each block
 * starts with its own length and so needs its finished children. The strings go into one table, a
 * translation entry names that table's language and code page, and the root block holds the
 * numeric versions and both branches.
 */
#include "windows/pe/VersionInfo.h"

#include "util/Coding.h"

namespace windows {
namespace pe {

namespace {

const uint16_t binaryValue = 0;
const uint16_t textValue = 1;

void align4(std::string& out) {
    out.resize((out.size() + 3) / 4 * 4, '\0');
}

namespace coding = util::coding;

std::string utf16z(const std::u16string& text) {
    std::string out(2 * (text.size() + 1), '\0');
    for (size_t i = 0; i < text.size(); ++i) coding::encodeFixed16(&out[2 * i], text[i]);
    return out;
}

// One block: length, value length, type, key, value, then the children,
// each part starting on a 4-byte boundary.
std::string block(const std::u16string& key, uint16_t type, const std::string& value,
                  uint16_t valueLength, const std::string& children) {
    // Six bytes are kept for the three header fields, filled in once the size is known. For
    // "Translation" the key ends at 6 + 24 = 30, padding leads to 32, and a 4-byte value makes the
    // length 36.
    std::string out(6, '\0');
    out += utf16z(key);
    align4(out);
    out += value;
    if (!children.empty()) {
        align4(out);
        out += children;
    }
    coding::encodeFixed16(&out[0], static_cast<uint16_t>(out.size()));
    coding::encodeFixed16(&out[2], valueLength);
    coding::encodeFixed16(&out[4], type);
    return out;
}

std::string uint32Bytes(uint32_t value) {
    std::string out(4, '\0');
    coding::encodeFixed32(&out[0], value);
    return out;
}

}  // namespace

std::string buildVersionResource(const VersionInfo& info) {
    const uint32_t high = (uint32_t(info.version[0]) << 16) | info.version[1];
    const uint32_t low = (uint32_t(info.version[2]) << 16) | info.version[3];
    std::string fixed;
    for (uint32_t field : {0xFEEF04BDu, 0x00010000u, high, low, high, low, 0x3Fu, 0u,
                           0x00040004u /* VOS_NT_WINDOWS32 */, 1u /* VFT_APP */, 0u, 0u, 0u})
        fixed += uint32Bytes(field);

    std::string strings;
    for (const auto& entry : info.strings) {
        // Pads between strings, so no block's own length includes the gap after it.
        align4(strings);
        // Text values are measured in UTF-16 units with the terminator, so "1.0" counts 4; binary
        // ones in bytes.
        strings += block(entry.first, textValue, utf16z(entry.second),
                         static_cast<uint16_t>(entry.second.size() + 1), std::string());
    }
    const std::string table = block(u"040904B0", textValue, std::string(), 0, strings);
    const std::string stringFileInfo = block(u"StringFileInfo", textValue, std::string(), 0, table);
    const std::string translation =
        block(u"Translation", binaryValue, uint32Bytes(0x04B00409u), 4, std::string());
    const std::string varFileInfo = block(u"VarFileInfo", textValue, std::string(), 0, translation);
    std::string children = stringFileInfo;
    align4(children);
    children += varFileInfo;
    return block(u"VS_VERSION_INFO", binaryValue, fixed, static_cast<uint16_t>(fixed.size()),
                 children);
}

}  // namespace pe
}  // namespace windows
