/*
 * Turns the bytes of an .ico file into program resources in two steps. readIconFile checks the
 * file's directory and copies out each image with the part of its entry that a resource can keep;
 * iconResources then makes one resource of each image and a group that refers to them by number. A
 * bad file leaves through refuse, which throws, so a returned list is never empty and holds only
 * images that passed isIconImage.
 */
#include "windows/pe/IconFile.h"

#include "exceptions/IllegalArgumentException.h"

namespace windows {
namespace pe {

namespace {

const size_t headerSize = 6;
// The 12 bytes kept in IconImage::entry, then the image's 4-byte offset in the file.
const size_t entrySize = 16;

[[noreturn]] void refuse(const std::string& filename, const std::string& what) {
    throw exceptions::IllegalArgumentException("The icon file " + filename + " " + what);
}

// Whether data starts as an image that Windows shows: a PNG (its signature
// and its header chunk) or a bitmap's header (BITMAPINFOHEADER or a later
// one, of one plane and a usual bit count, the height counting the mask).
bool isIconImage(const std::string& data) {
    static const char png[] = "\x89PNG\r\n\x1a\n";
    // Data shorter than 8 bytes compares unequal here. The 29 bytes asked for are the signature 8,
    // the chunk's length and type 8, and the header's fields 13; the type stands at 12, after the
    // signature and the 4-byte length.
    if (data.compare(0, 8, png, 8) == 0)
        return data.size() >= 8 + 8 + 13 && data.compare(12, 4, "IHDR") == 0;
    // The smallest known header is 40 bytes, and the unchecked reads below need the first 16.
    if (data.size() < 40) return false;
    // Hides the constant of the same name: here it is the size that the bitmap states for its own
    // header.
    const uint32_t headerSize = readUint32(data, 0);
    const uint32_t width = readUint32(data, 4);
    // Read unsigned, so a negative height is refused as too large: -32 reads as 4294967264. The
    // limit is twice that of the width because the mask's rows are counted too.
    const uint32_t height = readUint32(data, 8);
    const uint16_t planes = readUint16(data, 12);
    const uint16_t bits = readUint16(data, 14);
    const bool knownHeader = headerSize == 40 || headerSize == 108 || headerSize == 124;
    const bool knownBits = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
                           bits == 32;
    return knownHeader && knownBits && planes == 1 && width >= 1 && width <= 1024 &&
           height >= 1 && height <= 2048 && data.size() >= headerSize;
}

}  // namespace

std::vector<IconImage> readIconFile(const std::string& filename, const std::string& bytes) {
    // The size is tested first because readUint16 does not check its bounds.
    if (bytes.size() < headerSize || readUint16(bytes, 0) != 0 || readUint16(bytes, 2) != 1) {
        refuse(filename,
               "is not a Windows icon: an .ico file was expected, which starts with the bytes "
               "00 00 01 00.");
    }
    const uint16_t count = readUint16(bytes, 4);
    if (count == 0) refuse(filename, "holds no images.");
    // Keeps every entry read in the loop within bytes: 3 images need 6 + 3 * 16 = 54 bytes.
    if (headerSize + uint64_t(count) * entrySize > bytes.size())
        refuse(filename, "is cut short: its list of " + std::to_string(count) +
                             " images runs past the end of the file.");
    std::vector<IconImage> images;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t at = headerSize + i * entrySize;
        // Length and offset are held in 64 bits so that their sum cannot wrap round and pass the
        // test against the file's size.
        const uint64_t length = readUint32(bytes, at + 8);
        const uint64_t offset = readUint32(bytes, at + 12);
        if (length == 0) {
            refuse(filename, "is damaged: image " + std::to_string(i + 1) + " of " +
                                 std::to_string(count) + " is empty.");
        }
        if (offset + length > bytes.size()) {
            refuse(filename, "is damaged: image " + std::to_string(i + 1) + " of " +
                                 std::to_string(count) + " (" + std::to_string(length) +
                                 " bytes at offset " + std::to_string(offset) +
                                 ") lies past the end of the file (" +
                                 std::to_string(bytes.size()) + " bytes).");
        }
        images.push_back({bytes.substr(at, 12),
                          bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(length))});
        if (!isIconImage(images.back().data)) {
            refuse(filename, "is damaged: image " + std::to_string(i + 1) + " of " +
                                 std::to_string(count) +
                                 " is neither a PNG image nor a bitmap with a usual header.");
        }
    }
    return images;
}

// The result holds the icons in the order of images, then the group. Numbers are 16 bits wide, so
// firstId + images.size() - 1 must not exceed 65535.
std::vector<Resource> iconResources(const std::vector<IconImage>& images, uint16_t firstId,
                                    uint16_t groupName, uint16_t language) {
    std::vector<Resource> resources;
    Resource group;
    group.type = ResourceId::number(resourceGroupIcon);
    group.name = ResourceId::number(groupName);
    group.language = language;
    // The explicit length keeps the NUL bytes. The last two bytes are room for the count, written
    // next.
    group.data = std::string("\0\0\1\0", 4) + std::string(2, '\0');
    writeUint16(&group.data[4], static_cast<uint16_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const uint16_t id = static_cast<uint16_t>(firstId + i);
        Resource icon;
        icon.type = ResourceId::number(resourceIcon);
        icon.name = ResourceId::number(id);
        icon.language = language;
        icon.data = images[i].data;
        resources.push_back(icon);
        // The group's entry: the file's entry with the resource's number in
        // place of the offset.
        group.data += images[i].entry + std::string(2, '\0');
        // Each group entry is 12 + 2 = 14 bytes, so the first image's number lands at 6 + 14 - 2 =
        // 18.
        writeUint16(&group.data[group.data.size() - 2], id);
    }
    resources.push_back(group);
    return resources;
}

}  // namespace pe
}  // namespace windows
