/*
 * Checks directoryOfPath, which drops double quotes and keeps everything through the last
 * backslash: C:\a"b\c.exe gives C:\ab\. Without a backslash the result is empty, as for C:gen.exe
 * and for paths with forward slashes.
 */
#include <gtest/gtest.h>

#include "util/parser/ArgumentParserHelpers.h"

namespace {

TEST(ArgumentParserHelpersTest, DirectoryOfPath) {
    static const struct {
        const char* path;
        const char* directory;
    } cases[] = {
        {"C:\\tools\\gen.exe", "C:\\tools\\"},
        {"\"C:\\tools\\gen.exe\"", "C:\\tools\\"},
        {"C:\\a\"b\\c.exe", "C:\\ab\\"},
        {"gen.exe", ""},
        {"C:gen.exe", ""},
        {"C:/tools/gen.exe", ""},
        {"C:\\tools\\", "C:\\tools\\"},
        {"\\\\server\\share\\gen.exe", "\\\\server\\share\\"},
        {"C:\\", "C:\\"},
        {"\\opt\\tavo\\tavo", "\\opt\\tavo\\"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.directory, util::parser::directoryOfPath(c.path)) << c.path;
}

}  // namespace
