/*
 * Turns configured text into arguments, and arguments back into a command line. expandArguments
 * splits first and replaces %NAME% inside each argument afterwards, so a value with blanks or
 * quotes stays one argument. The literal mark it sets travels with the argument to appendQuoted,
 * which then quotes wildcards as well.
 */
#include "products/launcher/Expansion.h"

#include "products/CommandLineWords.h"

namespace launcher {

using products::commandline::isBlank;

const wchar_t* skipProgramName(const wchar_t* p) {
    bool quoted = false;
    for (; *p; ++p) {
        if (*p == L'"')
            quoted = !quoted;
        else if (!quoted && isBlank(*p))
            break;
    }
    while (isBlank(*p)) ++p;
    return p;
}

bool nextArgument(const wchar_t*& p, Text& argument, bool* wasQuoted) {
    argument.setLength(0);
    return products::commandline::nextArgument(p, argument, wasQuoted);
}

Text expandVariables(const Text& argument, bool* replaced) {
    if (replaced) *replaced = false;
    Text expanded;
    const wchar_t* p = argument.c_str();
    while (*p) {
        const wchar_t* close = *p == L'%' ? wcschr(p + 1, L'%') : nullptr;
        // A % without a partner, or directly followed by another, is copied alone and the scan
        // goes on one character later: of %%A% the first % is copied, then %A% is looked up.
        if (!close || close == p + 1) {
            expanded.append(*p++);
            continue;
        }
        Text name;
        name.append(p + 1, static_cast<size_t>(close - p - 1));
        bool set = false;
        const Text value = environmentVariable(name.c_str(), &set);
        if (!set) {
            // Kept as written; the closing % may open the next one.
            expanded.append(p, static_cast<size_t>(close - p));
            p = close;
            continue;
        }
        // The value is not scanned again, so a % inside it starts no further replacement.
        expanded.append(value);
        if (replaced) *replaced = true;
        p = close + 1;
    }
    return expanded;
}

void appendQuoted(Text& commandLine, const Text& argument, bool literal) {
    bool needsQuotes = argument.empty();
    for (size_t i = 0; i < argument.length && !needsQuotes; ++i) {
        const wchar_t c = argument.data[i];
        needsQuotes = isBlank(c) || c == L'"' || (literal && (c == L'*' || c == L'?'));
    }
    if (!needsQuotes) {
        commandLine.append(argument);
        return;
    }
    commandLine.append(L'"');
    // Backslashes are held back until the next character shows whether they must be doubled. One
    // backslash before a quote becomes 1 * 2 + 1 = 3 and the quote; one before a letter stays one;
    // one at the end becomes two.
    size_t backslashes = 0;
    for (size_t i = 0; i < argument.length; ++i) {
        const wchar_t c = argument.data[i];
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        const size_t copies = c == L'"' ? backslashes * 2 + 1 : backslashes;
        for (size_t k = 0; k < copies; ++k) commandLine.append(L'\\');
        backslashes = 0;
        commandLine.append(c);
    }
    // Before the closing quote too, so that it stays a closing quote.
    for (size_t k = 0; k < backslashes * 2; ++k) commandLine.append(L'\\');
    commandLine.append(L'"');
}

void expandArguments(const wchar_t* configured, List<Argument>& arguments) {
    Text written;
    bool quoted = false;
    while (nextArgument(configured, written, &quoted)) {
        Argument& argument = arguments.add(Argument());
        bool expanded = false;
        argument.text = expandVariables(written, &expanded);
        // A bare *.txt from the configuration stays a wildcard, while the same text out of a
        // variable is marked here and gets quotes.
        argument.literal = quoted || expanded;
    }
}

void appendQuotedArguments(Text& commandLine, const List<Argument>& arguments) {
    for (size_t i = 0; i < arguments.count; ++i) {
        commandLine.append(L' ');
        appendQuoted(commandLine, arguments[i].text, arguments[i].literal);
    }
}

}  // namespace launcher
