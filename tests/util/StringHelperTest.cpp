/*
 * Checks text replacement and number formatting, including two inputs that raise an assertion
 * report and still give a defined result: a NUL byte in the text and a null format. Those two
 * tests run in a ScratchDirectory and read the report back through CapturedStdout.
 */
#include <gtest/gtest.h>

#include <climits>

#include "support/TestSupport.h"
#include "util/Helpers.h"
#include "util/StringHelper.h"

using testing_support::CapturedStdout;
using testing_support::ScratchDirectory;
using testing_support::assertionReports;

namespace {

// replace edits the string in place and returns the number of replacements. The search goes on
// behind the inserted text: "aab" with "ab" to "b" gives "ab" and 1, although the result contains
// "ab" again. Without that rule, turning "a" into "aa" would never end.
TEST(StringHelperTest, ReplaceCases) {
    static const struct {
        const char* in;
        const char* toReplace;
        const char* with;
        const char* expected;
        int count;
    } cases[] = {
        {"\"C:\\tools\\gen.exe\"", "\"", "", "C:\\tools\\gen.exe", 2},
        {"no quotes here", "\"", "", "no quotes here", 0},
        {"", "x", "y", "", 0},
        {"abc", "c", "d", "abd", 1},  // at the very end
        {"aaa", "a", "aa", "aaaaaa", 3},
        {"aab", "ab", "b", "ab", 1},
        {"abab", "ab", "", "", 2},
        {"aaaa", "aa", "b", "bb", 2},  // occurrences do not overlap
        {"abc", "", "x", "abc", 0},    // an empty text to look for changes nothing
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(c.count, util::StringHelper::replace(s, c.toReplace, c.with)) << c.in;
        EXPECT_EQ(c.expected, s) << c.in;
    }
}

TEST(StringHelperTest, NulByteIsReportedAndReplacedAllTheSame) {
    ScratchDirectory scratch;
    CapturedStdout out;
    // The explicit length is needed; built from the plain literal, the string would end at the
    // first NUL and hold just "a".
    std::string s("a\0a", 3);
    EXPECT_EQ(2, util::StringHelper::replace(s, "a", "b"));
    EXPECT_EQ(std::string("b\0b", 3), s);
    const auto reports = assertionReports(out.text());
    ASSERT_EQ(1u, reports.size());
    // The message is the source text of the asserted condition, so rewording that condition breaks
    // this check.
    EXPECT_EQ("find(replaceIn.begin(), replaceIn.end(), '\\0') == replaceIn.end()",
              reports[0].message);
    EXPECT_EQ("util/StringHelper.cpp", reports[0].file);
}

TEST(StringHelperTest, ToStringSignedAndUnsigned) {
    EXPECT_EQ("-1", util::toString(int32_t(-1)));
    EXPECT_EQ("0", util::toString(int32_t(0)));
    EXPECT_EQ("0", util::toString(uint32_t(0)));
    EXPECT_EQ("-2147483648", util::toString(int32_t(INT32_MIN)));
    // The largest unsigned value would print as -1 if it were handled as signed.
    EXPECT_EQ("4294967295", util::toString(uint32_t(UINT32_MAX)));
    // The second argument is a printf format: 42 is 2 * 16 + 10, so 2a.
    EXPECT_EQ("0x2a", util::toString(int32_t(42), "0x%x"));
}

TEST(StringHelperTest, ToStringWithNullFormatIsReportedAndEmpty) {
    ScratchDirectory scratch;
    CapturedStdout out;
    // The failed assertion does not stop the call, which goes on to return an empty string.
    EXPECT_EQ("", util::toString(int32_t(5), nullptr));
    const auto reports = assertionReports(out.text());
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("format", reports[0].message);
    EXPECT_EQ("util/Helpers.h", reports[0].file);
}

}  // namespace
