/*
 * Checks how SystemErrors::map turns an error code into text: first from the system, then from a
 * fallback ErrorMapper, and last as a fixed sentence that names the code. Two small mappers serve
 * as the fallback, one that knows a single code and one that throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/errorresources/SystemErrors.h"
#include "support/TestSupport.h"

namespace {

const std::string kPrefix = "System error message: ";
const int kUnknownCode = 0x7ABCDEF1;

// Writes its text even when found comes back false, so a caller that used text without looking at
// found would fail the comparisons with notFound below.
class TableOfOne : public ErrorMapper {
public:
    explicit TableOfOne(int code) : _code(code) {}
    void map(int errorCode, bool& found, std::string& text) const override {
        ++asked;
        found = errorCode == _code;
        text = "from the table";
    }
    mutable int asked = 0;

private:
    int _code;
};

// The system's texts end as the system ends lines.
#ifdef _WIN32
const std::string kLineEnd = "\r\n";
#else
const std::string kLineEnd = "\n";
#endif

class ThrowingTable : public ErrorMapper {
public:
    void map(int, bool&, std::string&) const override { throw std::runtime_error("broken"); }
};

TEST(SystemErrorsTest, KnownCodeGivesTheSystemTextUntrimmed) {
    TableOfOne table(2);
    const std::string text = SystemErrors::map(2, &table);
    EXPECT_EQ(0u, text.find(kPrefix));
    // The line end takes at most two characters, so a longer rest means that some system text
    // stands before it.
    EXPECT_GT(text.size(), kPrefix.size() + 2);
    EXPECT_EQ(kLineEnd, text.substr(text.size() - kLineEnd.size()));
    EXPECT_EQ(std::string::npos, text.substr(0, text.size() - kLineEnd.size()).find('\r'));
    EXPECT_EQ(0, table.asked) << "a code the system knows never reaches the table";
}

TEST(SystemErrorsTest, UnknownCodeFallsBackToTableThenFixedText) {
    static const struct {
        int code;
        const char* decimal;
    } cases[] = {{kUnknownCode, "2059198193"}, {-123456789, "-123456789"}};
    for (const auto& c : cases) {
        const std::string notFound = kPrefix + "The string representation of the error code [" +
                                     c.decimal + "] was not found." + kLineEnd;
        EXPECT_EQ(notFound, SystemErrors::map(c.code));
        // A table for the neighbouring code is asked in vain: for 2059198193 it knows 2059198194,
        // so the fixed text must come back.
        TableOfOne other(c.code + 1);
        EXPECT_EQ(notFound, SystemErrors::map(c.code, &other));
        TableOfOne knowing(c.code);
        EXPECT_EQ(kPrefix + "from the table" + kLineEnd, SystemErrors::map(c.code, &knowing));
    }
}

TEST(SystemErrorsTest, UnexpectedExceptionGivesTheFixedTextAndAReport) {
    testing_support::ScratchDirectory scratch;
    testing_support::CapturedStdout out;
    ThrowingTable table;
    // The exception ends inside map: a text without the prefix comes back, ending in a bare line
    // feed on each platform, and one report goes to standard output.
    EXPECT_EQ(
        "An unexpected exception was caught in static std::string SystemErrors::map(int "
        "errorCode, const ErrorMapper* fallbackErrors = 0) throw()\n",
        SystemErrors::map(kUnknownCode, &table));
    const auto reports = testing_support::assertionReports(out.text());
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("false", reports[0].message);
    EXPECT_EQ("platform/errorresources/SystemErrors.cpp", reports[0].file);
}

}  // namespace
