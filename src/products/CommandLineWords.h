// How a Windows command line splits into arguments, by the C runtime's rule:
// the one rule by which the launcher splits its configured command and tavo
// decides what that command does (whether it starts the jar inside the
// launcher). A header of plain functions over any character type, with no
// standard container, so that both programs include it.
#ifndef TAVO_PRODUCTS_COMMANDLINEWORDS_H
#define TAVO_PRODUCTS_COMMANDLINEWORDS_H

#include <stddef.h>

namespace products {
namespace commandline {

template <class Char>
bool isBlank(Char c) {
    return c == Char(' ') || c == Char('\t');
}

// Reads the argument at cursor into argument (appending each character with
// argument.append(c); the caller empties it first) by the C runtime's rule:
// 2n backslashes and a quote give n backslashes, and the quote opens or
// closes quoting; 2n+1 backslashes and a quote give n backslashes and a
// literal quote; two quotes inside quotes give a literal quote; other
// backslashes stand as they are; a blank or tab outside quotes ends the
// argument. Moves cursor past it; false when only blanks were left. quoted,
// when given, tells whether a quote opened or closed quoting in it.
template <class Char, class Out>
bool nextArgument(const Char*& cursor, Out& argument, bool* quoted = nullptr) {
    const Char quote = Char('"');
    const Char backslash = Char('\\');
    const Char*& p = cursor;
    if (quoted) *quoted = false;
    while (isBlank(*p)) ++p;
    if (!*p) return false;
    bool inQuotes = false;
    while (*p && (inQuotes || !isBlank(*p))) {
        size_t backslashes = 0;
        while (*p == backslash) {
            ++backslashes;
            ++p;
        }
        if (*p == quote) {
            for (size_t i = 0; i < backslashes / 2; ++i) argument.append(backslash);
            if (backslashes % 2) {
                argument.append(quote);
            } else if (inQuotes && p[1] == quote) {
                argument.append(quote);
                ++p;
            } else {
                inQuotes = !inQuotes;
                if (quoted) *quoted = true;
            }
            ++p;
        } else {
            for (size_t i = 0; i < backslashes; ++i) argument.append(backslash);
            if (*p && (inQuotes || !isBlank(*p))) argument.append(*p++);
        }
    }
    return true;
}

}  // namespace commandline
}  // namespace products

#endif
