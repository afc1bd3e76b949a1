#ifndef TAVO_UTIL_STRINGHELPER_H
#define TAVO_UTIL_STRINGHELPER_H

#include <string>

namespace util {

class StringHelper {
public:
    // Replaces every occurrence of toReplace in replaceIn, left to right,
    // never searching text that a replacement put in. Returns the number of
    // replacements. An empty toReplace changes nothing and gives 0. A NUL
    // byte in replaceIn is reported, and the string is worked on all the same.
    static int replace(std::string& replaceIn, const std::string& toReplace,
                       const std::string& replaceWith);
};

}  // namespace util

#endif
