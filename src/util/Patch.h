// A change of some bytes of a file or image, in place: bytes stand at offset
// instead of what stood there. A list of patches applies in order, so that a
// later one wins where two overlap; patches never change a length.
#ifndef TAVO_UTIL_PATCH_H
#define TAVO_UTIL_PATCH_H

#include <cstddef>
#include <string>
#include <vector>

namespace util {

struct Patch {
    size_t offset;
    std::string bytes;
};

typedef std::vector<Patch> Patches;

}  // namespace util

#endif
