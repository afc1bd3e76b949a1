// The launcher's command line for Java: splitting, expanding and quoting.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "launcher/LauncherTestSupport.h"
#include "products/launcher/Expansion.h"

using namespace launcher;

namespace {

// Joins what nextArgument yields until it returns false. Each call moves line on past the argument
// it read; only this function's own copy of the pointer moves. An empty argument leaves nothing
// beside its bar, so an empty first argument followed by x reads as |x.
std::wstring splitAll(const wchar_t* line) {
    // Arguments joined with | to compare a whole split at once.
    std::wstring joined;
    Text argument;
    bool first = true;
    while (nextArgument(line, argument)) {
        joined += (first ? L"" : L"|") + str(argument);
        first = false;
    }
    return joined;
}

// Backslashes count only in front of a quote: there each pair gives one backslash, and an odd one
// left over makes the quote literal. In the case with three of them before the quote, the pair
// gives one backslash and the third keeps the quote as text, so the argument goes on to b. A
// doubled quote inside quotes gives one quote and does not end the quoted part, which is why the
// blanks after it stay in the argument.
TEST(ExpansionTest, SplitsAsTheCRuntimeDoes) {
    const struct {
        const wchar_t* line;
        const wchar_t* arguments;
    } cases[] = {
        {L"a b\tc", L"a|b|c"},
        {L"  lead  trail  ", L"lead|trail"},
        {L"\"a b\" c", L"a b|c"},
        {L"-Dx=\"a b\"c", L"-Dx=a bc"},
        {L"a\\\\b c", L"a\\\\b|c"},  // backslashes alone stay
        {L"\"ab\\\"c\" \"\\\\\" d", L"ab\"c|\\|d"},
        {L"a\\\\\\\"b c d", L"a\\\"b|c|d"},
        {L"a\"b\"\" c d", L"ab\" c d"},  // two quotes inside quotes: one
        {L"\"\" x", L"|x"},              // an empty argument
        {L"\"open to the end", L"open to the end"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(std::wstring(c.arguments), splitAll(c.line)) << c.line;
}

// Whatever appendQuoted writes, nextArgument must read back as the same single argument. The hard
// case is a path with a blank and a backslash at its end: once quoted, that backslash has to be
// doubled, or it would escape the closing quote.
TEST(ExpansionTest, QuotingRoundTrips) {
    const wchar_t* arguments[] = {L"plain",   L"",          L"a b",         L"say \"hi\"",
                                  L"C:\\d\\", L"C:\\a b\\", L"\\\\\"x\\\\", L"tab\there",
                                  L"\\",      L"%VAR%"};
    for (const wchar_t* argument : arguments) {
        Text line;
        appendQuoted(line, Text(argument));
        const wchar_t* cursor = line.c_str();
        Text back;
        // For the empty argument the result of nextArgument is not insisted on; the comparison
        // below still wants back to be empty.
        ASSERT_TRUE(nextArgument(cursor, back) || *argument == 0) << str(line);
        EXPECT_EQ(std::wstring(argument), str(back)) << str(line);
        // A second argument here would mean that the quoting let the text fall apart at a blank or
        // a tab.
        EXPECT_FALSE(nextArgument(cursor, back)) << str(line);
    }
    Text plain;
    appendQuoted(plain, Text(L"-jar"));
    EXPECT_EQ(L"-jar", str(plain));  // nothing added where nothing is needed
}

TEST(ExpansionTest, ExpandsSetVariablesAndKeepsTheRest) {
    SetEnvironmentVariableW(L"TAVO_PART_A", L"alpha");
    // A null value removes the variable, so this one is unset rather than empty, and its reference
    // must stay as written.
    SetEnvironmentVariableW(L"TAVO_PART_EMPTY", nullptr);
    const struct {
        const wchar_t* text;
        const wchar_t* expanded;
    } cases[] = {
        {L"%TAVO_PART_A%", L"alpha"},
        {L"x%TAVO_PART_A%y%TAVO_PART_A%", L"xalphayalpha"},
        {L"%TAVO_PART_EMPTY%", L"%TAVO_PART_EMPTY%"},
        {L"%NOPE%%TAVO_PART_A%", L"%NOPE%alpha"},  // the closing % may open the next
        {L"100%", L"100%"},
        {L"%%", L"%%"},
        {L"50% %TAVO_PART_A", L"50% %TAVO_PART_A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.expanded), str(expandVariables(Text(c.text)))) << c.text;
}

// Splitting has to come before the values are put in. Were the value inserted first, its blank
// would cut the last argument in two, and its final backslash would escape the quote that closes
// -Dhome.
TEST(ExpansionTest, AnExpandedValueStaysOneArgument) {
    SetEnvironmentVariableW(L"TAVO_PART_DIR", L"C:\\data dir\\");
    List<Argument> arguments;
    expandArguments(L"-Dhome=\"%TAVO_PART_DIR%\" Main %TAVO_PART_DIR%", arguments);
    Text line;
    appendQuotedArguments(line, arguments);
    // Each argument gets a blank in front, the first one too, so the result can follow a program
    // name directly.
    EXPECT_EQ(L" \"-Dhome=C:\\data dir\\\\\" Main \"C:\\data dir\\\\\"", str(line));
    EXPECT_EQ(L"-Dhome=C:\\data dir\\|Main|C:\\data dir\\", splitAll(line.c_str()));
}

// The text of an argument alone cannot tell a bare wildcard from a quoted one, so expandArguments
// has to pass that knowledge on to appendQuotedArguments. In the third case both arguments hold a
// question mark, yet only the one that came from the variable is quoted.
TEST(ExpansionTest, WildcardsQuotedOrFromAValueReachJavaQuoted) {
    // Java's launcher expands * and ? that stand outside quotes.
    SetEnvironmentVariableW(L"TAVO_PART_PATTERN", L"report?.txt");
    SetEnvironmentVariableW(L"TAVO_PART_PLAIN", L"plain");
    const struct {
        const wchar_t* configured;
        const wchar_t* line;
    } cases[] = {
        {L"--include \"*.log\"", L" --include \"*.log\""},
        {L"%TAVO_PART_PATTERN%", L" \"report?.txt\""},
        {L"-Dp=%TAVO_PART_PATTERN% x?", L" \"-Dp=report?.txt\" x?"},
        {L"*.txt a?c", L" *.txt a?c"},  // left bare on purpose: expanded as before
        {L"-cp \"lib\\*\" Main", L" -cp \"lib\\*\" Main"},
        {L"\"quoted\" %TAVO_PART_PLAIN%", L" quoted plain"},  // quotes only where needed
        {L"\"a \\\"*\\\"\"", L" \"a \\\"*\\\"\""},
    };
    for (const auto& c : cases) {
        List<Argument> arguments;
        expandArguments(c.configured, arguments);
        Text line;
        appendQuotedArguments(line, arguments);
        EXPECT_EQ(std::wstring(c.line), str(line)) << c.configured;
    }
}

// The name ends at the first blank or tab outside quotes, and a backslash before a quote does not
// escape it. Text right after a closing quote still belongs to the name, so the x in the fourth
// case is skipped and y is left. The rest comes back unsplit, with its quotes but without leading
// blanks.
TEST(ExpansionTest, SkipsTheProgramNameByTheCRuntimeRule) {
    const struct {
        const wchar_t* line;
        const wchar_t* own;
    } cases[] = {
        {L"launcher.exe a b", L"a b"},
        {L"\"C:\\a b\\launcher.exe\"  a", L"a"},
        {L"\"C:\\with space\"\\app\\launcher.exe a \"b c\"", L"a \"b c\""},
        {L"\"C:\\app\\launcher.exe\"x y", L"y"},
        {L"C:\\x\\launcher.exe\ta", L"a"},
        {L"launcher.exe", L""},
        {L"\"unclosed quote a b", L""},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.own, skipProgramName(c.line)) << c.line;
}

}  // namespace
