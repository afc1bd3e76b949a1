// The launcher reading its command room: the command, the settings behind
// it, and what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "launcher/LauncherTestSupport.h"
#include "products/launcher/CommandRoom.h"

using namespace launcher;

namespace {

RoomState read(const std::string& bytes, LaunchCommand& command) {
    // Passes the full size, zeros included, which is why the rooms below are built with an
    // explicit length.
    return readLaunchCommand(bytes.data(), bytes.size(), command);
}

TEST(CommandRoomTest, ReadsTheCommandTavoWrote) {
    LaunchCommand command;
    // The 30 bytes include the text behind the zero, which must not reach the arguments.
    ASSERT_EQ(RoomState::command,
              read(std::string("javaw.exe -Dn=Caf\xC3\xA9 \xCE\xA9\0garbage", 30), command));
    EXPECT_TRUE(command.windowless);
    EXPECT_EQ(L"-Dn=Caf\u00e9 \u03a9", str(command.arguments));
    // Reuses the object, so the earlier arguments and the windowless flag must be overwritten. A
    // space with nothing behind it is an empty command.
    ASSERT_EQ(RoomState::command, read(std::string("java.exe \0", 10), command));
    EXPECT_FALSE(command.windowless);
    EXPECT_EQ(L"", str(command.arguments));
}

TEST(CommandRoomTest, ReadsTheSettingsBehindTheCommand) {
    LaunchCommand command;
    // The key future is unknown and gets skipped without ending the list; the empty string after
    // singleinstance ends it.
    const std::string room(
        "java.exe -jar a.jar\0TAVO1\0minjava=17\0future=1\0singleinstance=Caf"
        "\xC3\xA9\0\0garbage",
        75);
    ASSERT_EQ(RoomState::command, read(room, command));
    EXPECT_EQ(L"-jar a.jar", str(command.arguments));
    EXPECT_EQ(L"17", str(command.settings.minJava));
    EXPECT_EQ(L"", str(command.settings.maxJava));
    EXPECT_EQ(L"Caf\u00e9", str(command.settings.singleInstance));
    // Without the tag, what follows the zero is no setting.
    LaunchCommand plain;
    ASSERT_EQ(RoomState::command, read(std::string("java.exe x\0minjava=17\0\0", 24), plain));
    EXPECT_EQ(L"", str(plain.settings.minJava));
}

TEST(CommandRoomTest, RefusesWhatTavoDidNotWrite) {
    // E9 opens a sequence of three bytes that the zero cuts off, and ED A0 80 would be D800. The
    // room without a zero has no end even though its text is well formed. The last case lacks the
    // space after the program's name, so it does not count as an empty command.
    const struct {
        std::string room;
        RoomState state;
    } cases[] = {
        {std::string("<START>\0\0\0", 10), RoomState::notConfigured},
        {std::string("java.exe Caf\xE9\0", 14), RoomState::notUtf8},
        {std::string("java.exe \xED\xA0\x80\0", 13), RoomState::notUtf8},  // a surrogate
        {std::string("java.exe no end"), RoomState::noEnd},
        {std::string("cmd.exe /c x\0", 13), RoomState::unknownRuntime},
        {std::string("java.exe\0", 9), RoomState::unknownRuntime},
    };
    for (const auto& c : cases) {
        LaunchCommand command;
        EXPECT_EQ(c.state, read(c.room, command)) << c.room;
    }
}

}  // namespace
