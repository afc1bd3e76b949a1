// The command room as both programs use it: tavo's own encoder writes the
// settings behind a launch command, the launcher's own reader reads them
// back. Each case spells what the launcher must see, so that a change to
// either side alone fails here.
#include <gtest/gtest.h>

#include <string>

#include "launcher/LauncherTestSupport.h"
#include "products/CommandRoomFormat.h"
#include "products/launcher/CommandRoom.h"
#include "products/tavo/EmbeddedJar.h"
#include "products/tavo/LauncherSettings.h"

using namespace launcher;
namespace room = products::room;

namespace {

// One case, filled in the order of the members, so a new member in the middle shifts the values of
// the cases. Those from userOptions on may be left out; their defaults are what the launcher must
// report when tavo wrote no such setting.
struct RoundTrip {
    const char* name;
    // What tavo writes.
    bool windowless;
    std::string command;  // UTF-8, as configured
    tavo::LauncherSettings settings;
    // What the launcher must read.
    const wchar_t* arguments;
    const wchar_t* minJava;
    const wchar_t* maxJava;
    const wchar_t* javaDownload;
    const wchar_t* singleInstance;
    bool inProcess;
    const wchar_t* userOptions = L"";
    int restartCode = 0;
    bool javaLog = true;
    bool errorBox = true;
};

// The room as tavo leaves it: what its encoder writes over a zero-filled
// room.
std::string roomFor(bool windowless, const std::string& command,
                    const tavo::LauncherSettings& settings) {
    const std::string written = tavo::encodeRoom(
        windowless ? room::windowlessPrefix : room::consolePrefix, command, settings);
    std::string bytes(room::roomSize, '\0');
    // As many bytes are replaced as are written, so the result keeps the room's size and zeros
    // fill the rest. A text of exactly the room's size still fits. A longer one fails the test and
    // leaves the room all zeros, and since ADD_FAILURE does not stop the test, the caller goes on
    // with that.
    if (written.size() <= bytes.size())
        bytes.replace(0, written.size(), written);
    else
        ADD_FAILURE() << written.size() << " bytes do not fit the room";
    return bytes;
}

TEST(CommandRoomFormatTest, TheLauncherReadsWhatTavoWrites) {
    // The left side is UTF-8 and the right side what the launcher holds in wide characters: the
    // four bytes F0 9F 98 80 must come back as the surrogate pair D83D DE00. Names between percent
    // signs come back unexpanded. A value may hold the separator itself, so only the first equals
    // sign ends the key: singleinstance=x=y gives x=y. A flag with an unknown value keeps its
    // default, so javalog=no leaves the log on.
    const RoundTrip cases[] = {
        {"no settings", false, "-jar app.jar", {}, L"-jar app.jar", L"", L"", L"", L"", false},
        {"every setting, not ASCII",
         true,
         "-Dname=Caf\xC3\xA9 -jar \"\xCE\xA9mega app.jar\" \xF0\x9F\x98\x80",
         {{"minjava", "1.8"},
          {"maxjava", "21.0.2"},
          {"javadownload", "https://example.com/java?lang=de&v=17"},
          {"singleinstance", "Caf\xC3\xA9 \xCE\xA9 \xF0\x9F\x98\x80"},
          {"inprocess", "true"}},
         L"-Dname=Caf\u00e9 -jar \"\u03a9mega app.jar\" \xD83D\xDE00",
         L"1.8",
         L"21.0.2",
         L"https://example.com/java?lang=de&v=17",
         L"Caf\u00e9 \u03a9 \xD83D\xDE00",
         true},
        {"some settings, in another order",
         false,
         "-cp \"C:\\a b\\lib\\*\" app.Main %USERPROFILE%",
         {{"singleinstance", "editor"}, {"maxjava", "17"}},
         L"-cp \"C:\\a b\\lib\\*\" app.Main %USERPROFILE%",
         L"",
         L"17",
         L"",
         L"editor",
         false},
        {"an empty command", true, "", {{"minjava", "11"}}, L"", L"11", L"", L"", L"", false},
        {"values holding the separator",
         false,
         "-Da=b=c",
         {{"javadownload", "https://example.com/?a=b=c"}, {"singleinstance", "x=y"}},
         L"-Da=b=c",
         L"",
         L"",
         L"https://example.com/?a=b=c",
         L"x=y",
         false},
        {"the log, the box, user options and a restart",
         true,
         "-jar app.jar",
         {{"useroptions", "%APPDATA%\\Caf\xC3\xA9\\app.vmoptions"},
          {"restartcode", "75"},
          {"javalog", "false"},
          {"errorbox", "false"}},
         L"-jar app.jar",
         L"",
         L"",
         L"",
         L"",
         false,
         L"%APPDATA%\\Caf\u00e9\\app.vmoptions",
         75,
         false,
         false},
        {"flags with values the launcher does not know stay as they were",
         true,
         "-jar app.jar",
         {{"javalog", "no"}, {"errorbox", "true"}, {"inprocess", "false"}, {"restartcode", "255"}},
         L"-jar app.jar",
         L"",
         L"",
         L"",
         L"",
         false,
         L"",
         255,
         true,
         true},
    };
    for (const auto& c : cases) {
        const std::string bytes = roomFor(c.windowless, c.command, c.settings);
        // A new object for each case, so that no setting of an earlier case can pass for one that
        // was read.
        LaunchCommand command;
        // Stops at the first room that is not read as a command, as the comparisons below would
        // then say nothing.
        ASSERT_EQ(RoomState::command, readLaunchCommand(bytes.data(), bytes.size(), command))
            << c.name;
        // This travels in the prefix that roomFor chose and not as a setting.
        EXPECT_EQ(c.windowless, command.windowless) << c.name;
        // The prefix is no part of the arguments, so an empty command must give an empty string
        // here.
        EXPECT_EQ(std::wstring(c.arguments), str(command.arguments)) << c.name;
        EXPECT_EQ(std::wstring(c.minJava), str(command.settings.minJava)) << c.name;
        EXPECT_EQ(std::wstring(c.maxJava), str(command.settings.maxJava)) << c.name;
        EXPECT_EQ(std::wstring(c.javaDownload), str(command.settings.javaDownload)) << c.name;
        EXPECT_EQ(std::wstring(c.singleInstance), str(command.settings.singleInstance)) << c.name;
        EXPECT_EQ(c.inProcess, command.settings.inProcess) << c.name;
        EXPECT_EQ(std::wstring(c.userOptions), str(command.settings.userOptions)) << c.name;
        EXPECT_EQ(c.restartCode, command.settings.restartCode) << c.name;
        EXPECT_EQ(c.javaLog, command.settings.javaLog) << c.name;
        EXPECT_EQ(c.errorBox, command.settings.errorBox) << c.name;
    }
}

TEST(CommandRoomFormatTest, TheLauncherReadsWhatTavoWritesOfTheJarInside) {
    tavo::EmbeddedJar jar;
    jar.mainClass = "com.example.Caf\xC3\xA9";
    jar.addOpens = "java.base/java.lang java.base/java.util";
    jar.addExports = "java.desktop/sun.awt";
    jar.nativeAccess = true;
    tavo::LauncherSettings settings = {{"minjava", "17"}};
    // Adds the jar's values to the settings that are already there. It has to come before roomFor,
    // which encodes the list as it stands; minjava is checked at the end to show that it was kept.
    tavo::addJarSettings(jar, settings);
    // %EXEPATH% is plain text to the encoder, like any other part of the command.
    const std::string bytes = roomFor(/*windowless=*/true, "-jar \"%EXEPATH%\"", settings);
    LaunchCommand command;
    ASSERT_EQ(RoomState::command, readLaunchCommand(bytes.data(), bytes.size(), command));
    EXPECT_EQ(L"com.example.Caf\u00e9", str(command.settings.jar.mainClass));
    EXPECT_EQ(L"java.base/java.lang java.base/java.util", str(command.settings.jar.addOpens));
    EXPECT_EQ(L"java.desktop/sun.awt", str(command.settings.jar.addExports));
    EXPECT_TRUE(command.settings.jar.nativeAccess);
    EXPECT_EQ(L"17", str(command.settings.minJava));
    // Without the jar's settings, nothing of them.
    const std::string plain = roomFor(true, "-jar \"%EXEPATH%\"", {{"minjava", "17"}});
    // Read into a second object, since the first one still holds the jar's values.
    LaunchCommand none;
    ASSERT_EQ(RoomState::command, readLaunchCommand(plain.data(), plain.size(), none));
    // A main class that was never written reads as empty, and native access stays off.
    EXPECT_TRUE(none.settings.jar.mainClass.empty());
    EXPECT_FALSE(none.settings.jar.nativeAccess);
}

TEST(CommandRoomFormatTest, AFullRoomIsReadToItsLastByte) {
    // The longest command whose room, final zero included, fills it.
    const tavo::LauncherSettings settings = {{"minjava", "17"}, {"singleinstance", "full"}};
    // Encoding an empty command with the same settings gives the bytes that everything else takes,
    // and the rest of the room is left for the command. The settings and the prefix must be the
    // same as in the room built below, or the sum no longer comes out at the room's size.
    const size_t length =
        room::roomSize - tavo::encodeRoom(room::windowlessPrefix, "", settings).size();
    // Each x is one byte in UTF-8, so length of them fill the room with no padding behind. One
    // more would make roomFor report a failure.
    const std::string bytes = roomFor(/*windowless=*/true, std::string(length, 'x'), settings);
    LaunchCommand command;
    ASSERT_EQ(RoomState::command, readLaunchCommand(bytes.data(), bytes.size(), command));
    // Counted in characters, which equals the bytes written only because the command is ASCII.
    EXPECT_EQ(length, command.arguments.length);
    EXPECT_EQ(L"17", str(command.settings.minJava));
    // The setting written last lies at the very end of the room, so a reader that stops short
    // would lose or cut it.
    EXPECT_EQ(L"full", str(command.settings.singleInstance));
}

}  // namespace
