// What the user is told when Java fails: the last lines of its log as the
// box shows them, and when a box is due.
#include <gtest/gtest.h>

#include <string>

#include "launcher/LauncherTestSupport.h"
#include "products/launcher/JavaFailure.h"

using namespace launcher;

namespace {

TEST(JavaFailureTest, TheLastLinesOfWhatJavaWrote) {
    const struct {
        std::string bytes;
        size_t count;
        bool partial;
        UINT codePage;
        const wchar_t* lines;
    } cases[] = {
        {"a\nb\nc\n", 2, false, 1252, L"b\r\nc"},
        {"a\r\n\r\n  \r\nb", 5, false, 1252, L"a\r\nb"},  // blank lines left out
        {"cut off\nwhole\n", 5, true, 1252, L"whole"},    // the start of a cut-off line
        {"no line end at all", 5, true, 1252, L"\u2026no line end at all"},  // its end is shown
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xCE\xA9\n",
         5, false, 1252, L"Gr\u00fc\u00dfe \u03a9"},
        {"Gr\xFC\xDF"
         "e\n",
         5, false, 1252, L"Gr\u00fc\u00dfe"},  // not UTF-8: ANSI
        {"\xCC\xEE\xF1\xEA\xE2\xE0\n", 5, false, 1251, L"\u041c\u043e\u0441\u043a\u0432\u0430"},
        {"", 5, false, 1252, L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::wstring(c.lines),
                  str(lastLines(c.bytes.data(), c.bytes.size(), c.count, c.partial, c.codePage)))
            << c.bytes;
    }
    // A long line is cut to 200 characters.
    const std::string longLine(500, 'z');
    EXPECT_EQ(std::wstring(200, L'z') + L"\u2026",
              str(lastLines(longLine.data(), longLine.size(), 5, false)));
}

TEST(JavaFailureTest, WhatTheBoxCannotShowAsItIsIsReplaced) {
    const struct {
        std::string bytes;
        const wchar_t* lines;
    } cases[] = {
        {std::string("a\0b\nafter\n", 10), L"a\uFFFDb\r\nafter"},     // a zero byte
        {"x\xE2\x80\xAEy\xE2\x81\xA6z\n", L"x\uFFFDy\uFFFDz"},        // bidi: U+202E, U+2066
        {"\x1B[31mred\x7F\xC2\x85\n", L"\uFFFD[31mred\uFFFD\uFFFD"},  // ESC, DEL, C1 (U+0085)
        {"\tat Main.main(Main.java:3)\r\n", L"\tat Main.main(Main.java:3)"},  // tabs stay
        {"\xE2\x80\x8F"
         "a\xE2\x80\x8E\n",
         L"\uFFFDa\uFFFD"},  // RLM, LRM
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::wstring(c.lines), str(lastLines(c.bytes.data(), c.bytes.size(), 5, false)))
            << c.bytes;
    }
}

TEST(JavaFailureTest, TheEndOfALineLongerThanWhatWasReadIsShown) {
    const struct {
        std::string bytes;  // the end of what Java wrote
        std::wstring lines;
    } cases[] = {
        {std::string(300, 'z') + "END", L"\u2026" + std::wstring(197, L'z') + L"END"},
        {std::string(300, 'z') + "END\r\n", L"\u2026" + std::wstring(197, L'z') + L"END"},
        {"\xBC\xC3\xBC"
         "END\n",
         L"\u2026\u00fcEND"},  // it starts inside a UTF-8 sequence
        {"short end\n", L"\u2026short end"},
        {"cut\nwhole\n", L"whole"},  // a whole line follows: the cut one is left out
        {"  \r\n", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.lines,
                  str(lastLines(c.bytes.data(), c.bytes.size(), 20, /*partial=*/true, 1252)))
            << c.bytes;
    }
}

TEST(JavaFailureTest, ABoxOnlyForAQuickFailureOrAStackTrace) {
    const struct {
        int exitCode;
        ULONGLONG ranFor;
        const wchar_t* lines;
        bool box;
    } cases[] = {
        {1, 500, L"", true},
        {1, 29999, L"Error: Could not find or load main class Main", true},
        {1, 30000, L"", false},  // ended from Task Manager after a while
        {-1, 3600000, L"working\r\nsaved", false},
        {1, 3600000, L"Exception in thread \"main\" java.lang.Error\r\n\tat Main.main", true},
        {3, 60000, L"java.lang.RuntimeException: x\r\nCaused by: java.io.IOException", true},
        {0, 100, L"Exception in thread \"main\" java.lang.Error", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.box, failureBoxIsDue(c.exitCode, c.ranFor, Text(c.lines)))
            << c.exitCode << " after " << c.ranFor << " ms: " << str(Text(c.lines)).size();
    }
}

}  // namespace
