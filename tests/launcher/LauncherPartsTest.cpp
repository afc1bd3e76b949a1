// The launcher's parts on their own, run under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "products/launcher/CommandRoom.h"
#include "products/launcher/Expansion.h"
#include "products/launcher/JavaSearch.h"

using namespace launcher;

namespace {

std::wstring str(const Text& text) {
    return std::wstring(text.c_str(), text.length);
}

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

TEST(ExpansionTest, SplitsAsTheCRuntimeDoes) {
    const struct {
        const wchar_t* line;
        const wchar_t* arguments;
    } cases[] = {
        {L"a b\tc", L"a|b|c"},
        {L"  lead  trail  ", L"lead|trail"},
        {L"\"a b\" c", L"a b|c"},
        {L"-Dx=\"a b\"c", L"-Dx=a bc"},
        {L"a\\\\b c", L"a\\\\b|c"},           // backslashes alone stay
        {L"\"ab\\\"c\" \"\\\\\" d", L"ab\"c|\\|d"},
        {L"a\\\\\\\"b c d", L"a\\\"b|c|d"},
        {L"a\"b\"\" c d", L"ab\" c d"},       // two quotes inside quotes: one
        {L"\"\" x", L"|x"},                   // an empty argument
        {L"\"open to the end", L"open to the end"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(std::wstring(c.arguments), splitAll(c.line)) << c.line;
}

TEST(ExpansionTest, QuotingRoundTrips) {
    const wchar_t* arguments[] = {L"plain",   L"",          L"a b",        L"say \"hi\"",
                                  L"C:\\d\\", L"C:\\a b\\", L"\\\\\"x\\\\", L"tab\there",
                                  L"\\",      L"%VAR%"};
    for (const wchar_t* argument : arguments) {
        Text line;
        appendQuoted(line, Text(argument));
        const wchar_t* cursor = line.c_str();
        Text back;
        ASSERT_TRUE(nextArgument(cursor, back) || *argument == 0) << str(line);
        EXPECT_EQ(std::wstring(argument), str(back)) << str(line);
        EXPECT_FALSE(nextArgument(cursor, back)) << str(line);
    }
    Text plain;
    appendQuoted(plain, Text(L"-jar"));
    EXPECT_EQ(L"-jar", str(plain));  // nothing added where nothing is needed
}

TEST(ExpansionTest, ExpandsSetVariablesAndKeepsTheRest) {
    SetEnvironmentVariableW(L"TAVO_PART_A", L"alpha");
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

TEST(ExpansionTest, AnExpandedValueStaysOneArgument) {
    SetEnvironmentVariableW(L"TAVO_PART_DIR", L"C:\\data dir\\");
    Text line;
    appendExpandedArguments(line, L"-Dhome=\"%TAVO_PART_DIR%\" Main %TAVO_PART_DIR%");
    EXPECT_EQ(L" \"-Dhome=C:\\data dir\\\\\" Main \"C:\\data dir\\\\\"", str(line));
    EXPECT_EQ(L"-Dhome=C:\\data dir\\|Main|C:\\data dir\\", splitAll(line.c_str()));
}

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

TEST(JavaSearchTest, ReadsVersionsFromKeyNames) {
    const struct {
        const wchar_t* name;
        unsigned parts[versionParts];
    } cases[] = {
        {L"17", {17}},
        {L"17.0.2", {17, 0, 2}},
        {L"1.8", {8}},
        {L"1.8.0_392", {8, 0, 392}},
        {L"21.0.1.12", {21, 0, 1, 12}},
        {L"zulu-11", {11}},
        {L"1", {1}},
        {L"none", {}},
    };
    for (const auto& c : cases) {
        const JavaVersion version = parseJavaVersion(c.name);
        for (size_t i = 0; i < versionParts; ++i)
            EXPECT_EQ(c.parts[i], version.parts[i]) << c.name << " part " << i;
    }
}

TEST(JavaSearchTest, ComparesNumberByNumber) {
    const struct {
        const wchar_t* older;
        const wchar_t* newer;
    } cases[] = {
        {L"8.0.392.8", L"21.0.1.12"}, {L"9", L"17"}, {L"1.8.0_392", L"9"},
        {L"17", L"17.0.1"},           {L"17.0.9", L"17.0.10"},
    };
    for (const auto& c : cases) {
        EXPECT_LT(compareJavaVersions(parseJavaVersion(c.older), parseJavaVersion(c.newer)), 0)
            << c.older << " < " << c.newer;
        EXPECT_GT(compareJavaVersions(parseJavaVersion(c.newer), parseJavaVersion(c.older)), 0);
    }
    EXPECT_EQ(0, compareJavaVersions(parseJavaVersion(L"1.8"), parseJavaVersion(L"8.0")));
}

TEST(JavaSearchTest, PathsAndQuotedHomes) {
    EXPECT_EQ(L"C:\\j\\bin", str(joinPath(Text(L"C:\\j"), L"bin")));
    EXPECT_EQ(L"Y:\\jre", str(joinPath(Text(L"Y:\\"), L"jre")));
    EXPECT_EQ(L"C:\\Java home", str(unquoted(Text(L"\"C:\\Java home\""))));
    EXPECT_EQ(L"C:\\Java", str(unquoted(Text(L"C:\\Java"))));
    EXPECT_EQ(L"\"", str(unquoted(Text(L"\""))));
    EXPECT_TRUE(isAbsolute(L"C:\\x"));
    EXPECT_TRUE(isAbsolute(L"\\\\server\\share"));
    EXPECT_FALSE(isAbsolute(L"C:x"));
    EXPECT_FALSE(isAbsolute(L"relative\\bin"));
    EXPECT_FALSE(isAbsolute(L"\\rooted"));
}

RoomState read(const std::string& bytes, LaunchCommand& command) {
    return readLaunchCommand(bytes.data(), bytes.size(), command);
}

TEST(CommandRoomTest, ReadsTheCommandTavoWrote) {
    LaunchCommand command;
    ASSERT_EQ(RoomState::command,
              read(std::string("javaw.exe -Dn=Caf\xC3\xA9 \xCE\xA9\0garbage", 30), command));
    EXPECT_TRUE(command.windowless);
    EXPECT_EQ(L"-Dn=Caf\u00e9 \u03a9", str(command.arguments));
    ASSERT_EQ(RoomState::command, read(std::string("java.exe \0", 10), command));
    EXPECT_FALSE(command.windowless);
    EXPECT_EQ(L"", str(command.arguments));
}

TEST(CommandRoomTest, RefusesWhatTavoDidNotWrite) {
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
