// The launcher's parts on their own, run under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "products/launcher/CommandRoom.h"
#include "products/launcher/Expansion.h"
#include "products/launcher/JavaSearch.h"
#include "products/launcher/OptionsFile.h"

using namespace launcher;

namespace {

// Runs the launcher's parts in one process, without starting Java: splitting and quoting command
// lines, expanding variables, reading and comparing Java versions, parsing options files and
// decoding the stored launch command. Most tests walk a table of inputs and expected results and
// stream the input into the check, so that a failure names its row. The helpers turn the
// launcher's Text and lists into one std::wstring, with | between the items, which gtest can
// compare and print.
std::wstring str(const Text& text) {
    return std::wstring(text.c_str(), text.length);
}

// nextArgument moves line past the argument it has read and returns false once none is left. Only
// this function's copy of the pointer moves, so the caller can still print the whole line.
std::wstring splitAll(const wchar_t* line) {
    // Arguments joined with | to compare a whole split at once.
    std::wstring joined;
    Text argument;
    // A flag, not joined.empty(), decides about the separator: after an empty first argument
    // joined is still empty, yet "" x has to come out as |x.
    bool first = true;
    while (nextArgument(line, argument)) {
        joined += (first ? L"" : L"|") + str(argument);
        first = false;
    }
    return joined;
}

// Backslashes count only before a quote, where each pair gives one and an odd one left over makes
// the quote literal: three and a quote in the seventh row give \" in the argument. The doubled
// quote in a"b"" c d gives one quote and leaves the quoting on, so the blanks after it no longer
// split.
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

// Whatever appendQuoted writes, nextArgument has to read back unchanged. The hard inputs are those
// with a blank and a final backslash, such as C:\a b\, where the backslash must be doubled or it
// would escape the closing quote.
TEST(ExpansionTest, QuotingRoundTrips) {
    const wchar_t* arguments[] = {L"plain",   L"",          L"a b",         L"say \"hi\"",
                                  L"C:\\d\\", L"C:\\a b\\", L"\\\\\"x\\\\", L"tab\there",
                                  L"\\",      L"%VAR%"};
    for (const wchar_t* argument : arguments) {
        Text line;
        appendQuoted(line, Text(argument));
        const wchar_t* cursor = line.c_str();
        Text back;
        // The second half tolerates a false return for the empty argument; back is then still
        // empty and passes the comparison below.
        ASSERT_TRUE(nextArgument(cursor, back) || *argument == 0) << str(line);
        EXPECT_EQ(std::wstring(argument), str(back)) << str(line);
        // A second argument here would mean that a blank or a quote inside the value had split it.
        EXPECT_FALSE(nextArgument(cursor, back)) << str(line);
    }
    Text plain;
    appendQuoted(plain, Text(L"-jar"));
    EXPECT_EQ(L"-jar", str(plain));  // nothing added where nothing is needed
}

TEST(ExpansionTest, ExpandsSetVariablesAndKeepsTheRest) {
    SetEnvironmentVariableW(L"TAVO_PART_A", L"alpha");
    // A null value deletes the variable, so the third row sees an unset name even if the test's
    // own environment had one.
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

// The value holds a blank and ends in a backslash. Pasted into the line before splitting, it would
// break the bare third argument in two, and its backslash would escape the quote that closes
// -Dhome="...". Expansion must therefore leave the argument boundaries of the configured text
// alone.
TEST(ExpansionTest, AnExpandedValueStaysOneArgument) {
    SetEnvironmentVariableW(L"TAVO_PART_DIR", L"C:\\data dir\\");
    List<Text> arguments;
    expandArguments(L"-Dhome=\"%TAVO_PART_DIR%\" Main %TAVO_PART_DIR%", arguments);
    Text line;
    appendQuotedArguments(line, arguments);
    // appendQuotedArguments puts a blank before the first argument too, so its result can follow a
    // program name directly. The final backslash of each value is doubled in front of the closing
    // quote.
    EXPECT_EQ(L" \"-Dhome=C:\\data dir\\\\\" Main \"C:\\data dir\\\\\"", str(line));
    EXPECT_EQ(L"-Dhome=C:\\data dir\\|Main|C:\\data dir\\", splitAll(line.c_str()));
}

// In the program name a quote only switches quoting on and off, and a backslash escapes nothing.
// The name ends at the first blank outside quotes, so in "C:\app\launcher.exe"x y the x still
// belongs to it, and an unclosed quote takes the rest of the line.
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

// A leading 1 is dropped when another number follows, so 1.8.0_392 reads as 8, 0, 392, while a
// lone 1 stays. Parts that a row leaves out are zero, which makes {} the expected result for a
// name without digits.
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

// The parts compare as numbers: as text, 17.0.9 would come after 17.0.10. Each pair is compared
// both ways round, so the sign has to flip with the order.
TEST(JavaSearchTest, ComparesNumberByNumber) {
    const struct {
        const wchar_t* older;
        const wchar_t* newer;
    } cases[] = {
        {L"8.0.392.8", L"21.0.1.12"}, {L"9", L"17"},           {L"1.8.0_392", L"9"},
        {L"17", L"17.0.1"},           {L"17.0.9", L"17.0.10"},
    };
    for (const auto& c : cases) {
        EXPECT_LT(compareJavaVersions(parseJavaVersion(c.older), parseJavaVersion(c.newer)), 0)
            << c.older << " < " << c.newer;
        EXPECT_GT(compareJavaVersions(parseJavaVersion(c.newer), parseJavaVersion(c.older)), 0);
    }
    EXPECT_EQ(0, compareJavaVersions(parseJavaVersion(L"1.8"), parseJavaVersion(L"8.0")));
}

// joinPath adds a backslash only where the folder does not already end in one. A single quote
// character is no pair and stays. C:x and \rooted are not absolute because they still depend on a
// current folder or drive.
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

// The result is -1 below the range, 0 inside and 1 above, and an empty bound is open. The maximum
// limits only the parts it names: 17.0.9 fits a maximum of 17, but 17.0.3 is above 17.0.2.
TEST(JavaSearchTest, VersionsAgainstTheRange) {
    const struct {
        const wchar_t* version;
        const wchar_t* minimum;
        const wchar_t* maximum;
        int expected;
    } cases[] = {
        {L"17.0.2", L"", L"", 0},       {L"17.0.2", L"17", L"", 0},
        {L"11.0.20", L"17", L"", -1},   {L"17.0.1", L"17.0.2", L"", -1},
        {L"1.8.0_392", L"8", L"", 0},                                // Java 8's own numbering
        {L"1.8.0_392", L"11", L"", -1}, {L"17.0.9", L"", L"17", 0},  // 17 takes every 17.x
        {L"18", L"", L"17", 1},         {L"17.0.3", L"", L"17.0.2", 1},
        {L"21.0.1", L"11", L"21", 0},   {L"22", L"11", L"21", 1},
        {L"1.8.0_392", L"", L"1.8", 0},  // 1.8 is 8
        {L"9", L"", L"1.8", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected,
                  versionAgainstRange(Text(c.version), Text(c.minimum), Text(c.maximum)))
            << c.version << " in [" << c.minimum << ", " << c.maximum << "]";
    }
}

std::wstring optionsOf(const std::string& file) {
    List<Text> options;
    EXPECT_TRUE(parseOptions(file.data(), file.size(), options));
    std::wstring joined;
    for (size_t i = 0; i < options.count; ++i) joined += (i ? L"|" : L"") + str(options[i]);
    return joined;
}

// Blanks around a line are trimmed and those inside it are kept, so -Dname=a b c is one option.
// The byte order mark, empty lines and lines whose first visible character is # give none.
TEST(OptionsFileTest, OneOptionALine) {
    EXPECT_EQ(L"-Xmx2g|-Dname=a b c|-Dq=\"x\"|%EXEDIR%\\x",
              optionsOf("\xEF\xBB\xBF-Xmx2g\r\n\n   # a comment\n\t-Dname=a b c  \r\n#-Xss1m\n"
                        "-Dq=\"x\"\n%EXEDIR%\\x"));
    EXPECT_EQ(L"-Dn=Caf\u00e9", optionsOf("-Dn=Caf\xC3\xA9\n"));
    EXPECT_EQ(L"", optionsOf(""));
    // In UTF-8 the byte E9 opens a three-byte sequence, which the line feed after it cannot
    // continue.
    List<Text> options;
    const std::string latin1 = "-Dn=Caf\xE9\n";
    EXPECT_FALSE(parseOptions(latin1.data(), latin1.size(), options));
}

// The expected number is an index into the split arguments. An option with a separate value takes
// up two places, so in -cp x Main a the main class is at 2; one joined by = takes up one. If
// nothing ends the options, the index is the argument count.
TEST(OptionsFileTest, OptionsGoBeforeWhatEndsJavaOptions) {
    const struct {
        const wchar_t* configured;
        size_t at;
    } cases[] = {
        {L"-cp x Main a", 2},
        {L"-classpath x -Xmx1g Main", 3},
        {L"--class-path x Main", 2},
        {L"-Xmx1g -jar a.jar -x", 1},
        {L"-m mod/app.Main", 0},
        {L"--module-path mods --module mod/app.Main", 2},
        {L"--module=mod/app.Main", 0},
        {L"-Xss1m @args.txt", 1},
        {L"-Dx=1 Hello.java arg", 1},
        {L"--add-opens java.base/java.lang=ALL-UNNAMED -p mods -m m/M", 4},
        {L"--add-modules=java.sql Main", 1},
        {L"-Xmx1g -Dy=2", 2},
        {L"", 0},
    };
    for (const auto& c : cases) {
        List<Text> arguments;
        expandArguments(c.configured, arguments);
        EXPECT_EQ(c.at, optionsInsertPoint(arguments)) << c.configured;
    }
}

// The dot in my.app belongs to the folder, so Editor has no extension to replace and .vmoptions is
// appended.
TEST(OptionsFileTest, PathBesideTheLauncher) {
    EXPECT_EQ(L"C:\\app\\using_java.vmoptions",
              str(optionsFilePath(Text(L"C:\\app\\using_java.exe"))));
    EXPECT_EQ(L"C:\\my.app\\Editor.vmoptions", str(optionsFilePath(Text(L"C:\\my.app\\Editor"))));
}

RoomState read(const std::string& bytes, LaunchCommand& command) {
    return readLaunchCommand(bytes.data(), bytes.size(), command);
}

// The strings are built with an explicit length, as the constructor would otherwise stop at the
// first zero. What follows that zero must not reach the arguments.
TEST(CommandRoomTest, ReadsTheCommandTavoWrote) {
    LaunchCommand command;
    ASSERT_EQ(RoomState::command,
              read(std::string("javaw.exe -Dn=Caf\xC3\xA9 \xCE\xA9\0garbage", 30), command));
    EXPECT_TRUE(command.windowless);
    EXPECT_EQ(L"-Dn=Caf\u00e9 \u03a9", str(command.arguments));
    // The same LaunchCommand is read into again, so the flag and the arguments of the first
    // command must be replaced, not kept.
    ASSERT_EQ(RoomState::command, read(std::string("java.exe \0", 10), command));
    EXPECT_FALSE(command.windowless);
    EXPECT_EQ(L"", str(command.arguments));
}

// After the command's zero come the tag and then name=value entries, each ended by a zero; an
// empty entry closes the list. The unknown name future is passed over, and the entry behind it is
// still read.
TEST(CommandRoomTest, ReadsTheSettingsBehindTheCommand) {
    LaunchCommand command;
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

// The command must be valid UTF-8, end in a zero within the given size and start with a known
// runtime name and a blank. That blank is why java.exe alone is refused here, though the same name
// with a blank after it is read as a command without arguments.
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
