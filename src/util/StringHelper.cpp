/*
 * Substitutes text within a string in place, in one forward scan.
 */
#include "util/StringHelper.h"

#include <algorithm>

#include "util/Assertion.h"

namespace util {

int StringHelper::replace(std::string& replaceIn, const std::string& toReplace,
                          const std::string& replaceWith) {
    using std::find;
    ASSERT(find(replaceIn.begin(), replaceIn.end(), '\0') == replaceIn.end());
    if (toReplace.empty()) return 0;

    int count = 0;
    std::string::size_type position = 0;
    while ((position = replaceIn.find(toReplace, position)) != std::string::npos) {
        replaceIn.replace(position, toReplace.size(), replaceWith);
        // Stepping past the inserted text lets the scan end: replacing "a" by "aa" in "aa" gives
        // "aaaa" and a count of 2.
        position += replaceWith.size();
        ++count;
    }
    return count;
}

}  // namespace util
