#ifndef TAVO_UTIL_ASSERTION_H
#define TAVO_UTIL_ASSERTION_H

#include <ctime>
#include <string>

// Reports a broken internal invariant: a six-line report goes to standard
// output (not flushed) and is appended to "assertion.txt" in the current
// directory, with CR LF line ends. Failures to write the file are ignored.
// Returns to the caller, which carries on as it sees fit.
void assertionFailed(const char* message, const char* file, int line);

namespace util {

// The time stamp of a report, in asctime's layout without its line feed:
// "Thu Jan  2 03:04:05 2003".
std::string formatAssertionTime(const std::tm& when);

}  // namespace util

// Always evaluated, in every build. A false condition is reported with its
// source text, file and line; execution goes on after the check.
#define ASSERT(condition)                                      \
    do {                                                       \
        if (!(condition)) assertionFailed(#condition, __FILE__, __LINE__); \
    } while (0)

#endif
