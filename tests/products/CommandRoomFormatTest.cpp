/*
 * Pins the exact bytes that appendRoom writes, and the key and value that stand for each flag in
 * the settings part. Each case gives the parts and the whole expected string, zeros included.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "products/CommandRoomFormat.h"

namespace {

namespace room = products::room;

typedef std::vector<std::pair<std::string, std::string>> Settings;

std::string roomOf(const char* prefix, const std::string& command, const Settings& settings) {
    std::string bytes;
    // The size goes along with the pointer, so a zero inside command does not end it.
    room::appendRoom(bytes, prefix, command.data(), command.size(), settings);
    return bytes;
}

TEST(CommandRoomFormatTest, TheRoomIsPrefixCommandZeroThenTaggedSettings) {
    // The expected strings carry their lengths because a literal would end at its first zero. For
    // minjava, 11 bytes up to the zero after x, 6 for TAVO1 and its zero, 11 for minjava=17 and
    // its zero, and one closing zero make 29. Without settings neither the tag nor the closing
    // zero is written.
    static const struct {
        const char* prefix;
        std::string command;
        Settings settings;
        std::string expected;
    } cases[] = {
        {room::consolePrefix, "-jar a.jar", {}, std::string("java.exe -jar a.jar\0", 20)},
        {room::windowlessPrefix, "", {}, std::string("javaw.exe \0", 11)},
        {room::consolePrefix,
         "x",
         {{"minjava", "17"}},
         std::string("java.exe x\0TAVO1\0minjava=17\0\0", 29)},
        {room::windowlessPrefix,
         std::string("a\0b", 3),  // the bytes as given; tavo refuses a zero before
         {{"singleinstance", "a=b"}, {"javalog", "false"}},
         std::string("javaw.exe a\0b\0TAVO1\0singleinstance=a=b\0javalog=false\0\0", 54)},
        {room::consolePrefix, "y", {{"", ""}}, std::string("java.exe y\0TAVO1\0=\0\0", 20)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, roomOf(c.prefix, c.command, c.settings)) << c.command;
}

TEST(CommandRoomFormatTest, FlagsAreWrittenAsTheValueThatIsNotTheirDefault) {
    static const struct {
        room::Flag flag;
        const char* key;
        const char* written;
    } cases[] = {
        {room::inProcessFlag, "inprocess", "true"},
        {room::javaLogFlag, "javalog", "false"},
        {room::errorBoxFlag, "errorbox", "false"},
        {room::nativeAccessFlag, "nativeaccess", "true"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.key, c.flag.key);
        EXPECT_STREQ(c.written, room::writtenValue(c.flag)) << c.key;
    }
}

}  // namespace
