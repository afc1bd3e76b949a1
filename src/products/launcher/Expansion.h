// The command line for Java: the configured arguments split as the C
// runtime splits a command line, %NAME% references expanded inside each
// argument, and each argument quoted again so that Java sees it whole, and
// sees a wildcard only where the configuration left one bare.
#ifndef TAVO_PRODUCTS_LAUNCHER_EXPANSION_H
#define TAVO_PRODUCTS_LAUNCHER_EXPANSION_H

#include "products/launcher/Text.h"

namespace launcher {

// An argument for Java. literal: it was quoted in the configuration, holds
// a %NAME% value or comes from an options file, so it must reach Java as it
// is. Java's launcher expands * and ? that stand outside quotes in the
// application's arguments; a literal argument holding one is quoted.
struct Argument {
    Text text;
    bool literal = false;
};

// The launcher's own arguments in its command line: what follows its
// program name, by the C runtime's rule (every quote toggles quoting; the
// name ends at the first blank or tab outside quotes), without the blanks
// that separate them from the name.
const wchar_t* skipProgramName(const wchar_t* commandLine);

// Reads the next argument at cursor by the C runtime's rules (2n
// backslashes and a quote: n backslashes, and the quote toggles quoting;
// 2n+1 backslashes and a quote: n backslashes and a literal quote; two
// quotes inside quotes: a literal quote). Moves cursor past it; false when
// only blanks were left. quoted, when given, tells whether a quote opened
// or closed quoting in it.
bool nextArgument(const wchar_t*& cursor, Text& argument, bool* quoted = nullptr);

// Replaces every %NAME% whose variable is set by its value; other
// references stay as written. expanded, when given, tells whether any was
// replaced.
Text expandVariables(const Text& argument, bool* expanded = nullptr);

// Appends argument so that the C runtime reads it back unchanged: in quotes
// when it is empty or holds a blank, tab or quote, or is literal and holds
// * or ?; with the backslashes before a quote doubled.
void appendQuoted(Text& commandLine, const Text& argument, bool literal = false);

// Splits configured into arguments and expands each, adding them to
// arguments. An expanded value never changes how the command splits.
void expandArguments(const wchar_t* configured, List<Argument>& arguments);

// Appends each argument, quoted, after a blank.
void appendQuotedArguments(Text& commandLine, const List<Argument>& arguments);

}  // namespace launcher

#endif
