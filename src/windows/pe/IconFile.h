// Windows icon files (.ico): their images read and checked, and turned into
// the icon resources of a program.
#ifndef TAVO_WINDOWS_PE_ICONFILE_H
#define TAVO_WINDOWS_PE_ICONFILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "windows/pe/Resources.h"

namespace windows {
namespace pe {

// The images of a Windows icon file (.ico), each as the file holds it
// (a bitmap, or a PNG for the large sizes), with its directory entry.
struct IconImage {
    std::string
        entry;  // the first 12 bytes of its directory entry: size, colours, planes, bits, length
    std::string data;
};

// Reads the icon file named filename (for messages) from bytes. Throws
// exceptions::IllegalArgumentException, naming the file, when bytes are not
// an icon, hold no image, or an image lies past the file's end or is
// neither a PNG nor a bitmap with a usual header.
std::vector<IconImage> readIconFile(const std::string& filename, const std::string& bytes);

// The icon images as RT_ICON resources numbered from firstId, and the
// RT_GROUP_ICON resource groupName that lists them, in language.
std::vector<Resource> iconResources(const std::vector<IconImage>& images, uint16_t firstId,
                                    uint16_t groupName, uint16_t language);

}  // namespace pe
}  // namespace windows

#endif
