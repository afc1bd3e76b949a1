/*
 * Cuts a file path down to its directory, working on a copy.
 */
#include "util/parser/ArgumentParserHelpers.h"

#include "util/Assertion.h"
#include "util/StringHelper.h"

namespace util {
namespace parser {

std::string directoryOfPath(const std::string& path) {
    std::string directory = path;
    try {
        StringHelper::replace(directory, "\"", "");
        const std::string::size_type lastBackslash = directory.rfind('\\');
        if (lastBackslash == std::string::npos) return std::string();
        // Erasing from one past the backslash keeps it: "C:\a\b.exe" becomes "C:\a\".
        directory.erase(lastBackslash + 1);
        return directory;
    } catch (...) {
        // Reports the failure, then passes the same exception on.
        ASSERT(false);
        throw;
    }
}

}  // namespace parser
}  // namespace util
