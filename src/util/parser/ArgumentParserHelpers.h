#ifndef TAVO_UTIL_PARSER_ARGUMENTPARSERHELPERS_H
#define TAVO_UTIL_PARSER_ARGUMENTPARSERHELPERS_H

#include <string>

namespace util {
namespace parser {

// The directory of a file path, ending in a backslash: double quotes are
// removed, then everything after the last backslash is dropped. Only '\'
// separates; a path without one gives the empty string.
std::string directoryOfPath(const std::string& path);

}  // namespace parser
}  // namespace util

#endif
