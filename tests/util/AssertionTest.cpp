/*
 * Checks what a failed assertion prints to stdout and appends to assertion.txt, and that the
 * program runs on afterwards. Tests that raise a report first create a ScratchDirectory, because
 * the report file has a relative name, and then a CapturedStdout to catch the printed copy. The
 * time in a real report can't be predicted, so the last test calls the formatter directly with
 * fixed fields.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "util/Assertion.h"

using testing_support::CapturedStdout;
using testing_support::ScratchDirectory;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Stops before the time stamp, which differs from run to run, so callers look for this text
// instead of comparing whole reports.
std::string expectedReportStart(const std::string& message, const std::string& file, int line) {
    return std::string(40, '-') + "\nAssertion failed. Message: " + message + "\nFile: " + file +
           "\nLine: " + std::to_string(line) + "\nOccurred: ";
}

TEST(AssertionTest, ReportGoesToStdoutAndRunGoesOn) {
    ScratchDirectory scratch;
    CapturedStdout out;
    bool ranAfter = false;
    // Gives the line of the ASSERT right below; the two must stay adjacent.
    const int line = __LINE__ + 1;
    ASSERT(1 + 1 == 3);
    ranAfter = true;
    EXPECT_TRUE(ranAfter);
    // A condition that holds must print nothing, or the count of line feeds below would exceed 6.
    ASSERT(1 + 1 == 2);

    const std::string text = out.text();
    EXPECT_EQ(0u, text.find(expectedReportStart("1 + 1 == 3", __FILE__, line)));
    // One report of six lines, ending in the closing hyphen line.
    EXPECT_EQ(6, std::count(text.begin(), text.end(), '\n'));
    // 41 is the 40 hyphens plus the final line feed.
    EXPECT_EQ(std::string(40, '-') + "\n", text.substr(text.size() - 41));
}

TEST(AssertionTest, ReportsAppendToAssertionFileWithCrLf) {
    ScratchDirectory scratch;
    // Content from before the first report must survive, which shows that the file is appended to
    // and not truncated.
    writeFile("assertion.txt", "earlier\r\n");
    CapturedStdout out;
    assertionFailed("format", "util/Helpers.h", 347);
    assertionFailed("second", "x.cpp", -2);

    const std::string onDisk = readFile("assertion.txt");
    std::string expected = out.text();
    // The file holds what stdout got, with every line feed as CR LF.
    std::string crlf;
    for (char c : expected) crlf += (c == '\n') ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ("earlier\r\n" + crlf, onDisk);
    EXPECT_EQ(0u, expected.find(expectedReportStart("format", "util/Helpers.h", 347)));
    EXPECT_NE(std::string::npos, expected.find(expectedReportStart("second", "x.cpp", -2)));
}

TEST(AssertionTest, FirstReportCreatesTheFile) {
    ScratchDirectory scratch;
    CapturedStdout out;
    assertionFailed("x", "f", 1);
    const std::string onDisk = readFile("assertion.txt");
    size_t crlf = 0;
    // Counts CR LF pairs. Together with the plain line feed count below, 6 and 6 mean that no line
    // feed stands alone.
    for (size_t i = onDisk.find("\r\n"); i != std::string::npos; i = onDisk.find("\r\n", i + 2))
        ++crlf;
    EXPECT_EQ(6u, crlf);
    EXPECT_EQ(6, std::count(onDisk.begin(), onDisk.end(), '\n')) << "every line feed follows a CR";
    EXPECT_EQ(0u, onDisk.find(std::string(40, '-') + "\r\nAssertion failed. Message: x\r\n"));
}

TEST(AssertionTest, DirectoryNamedAssertionFileDoesNotStopTheReport) {
    ScratchDirectory scratch;
    // A directory of this name keeps the report file from being opened, yet stdout must still get
    // the report.
    std::filesystem::create_directory("assertion.txt");
    CapturedStdout out;
    assertionFailed("still reported", "f", 3);
    EXPECT_NE(std::string::npos, out.text().find("Assertion failed. Message: still reported\n"));
    EXPECT_TRUE(std::filesystem::is_directory("assertion.txt"));
}

TEST(AssertionTest, TimeStampHasAsctimeLayout) {
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so 103 and 0 stand for January 2003.
    when.tm_year = 2003 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 2;
    when.tm_hour = 3;
    when.tm_min = 4;
    when.tm_sec = 5;
    when.tm_wday = 4;
    EXPECT_EQ("Thu Jan  2 03:04:05 2003", util::formatAssertionTime(when));
    when.tm_mday = 25;
    when.tm_mon = 11;
    // The weekday comes from this field and is not worked out from the date: 25 December 2003 was
    // a Thursday, but Sat is expected.
    when.tm_wday = 6;
    when.tm_hour = 23;
    EXPECT_EQ("Sat Dec 25 23:04:05 2003", util::formatAssertionTime(when));
}

}  // namespace
