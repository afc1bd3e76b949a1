// The user's own Java options in NAME.vmoptions.
#include <gtest/gtest.h>

#include <string>

#include "launcher/LauncherTestSupport.h"
#include "products/launcher/Expansion.h"
#include "products/launcher/OptionsFile.h"

using namespace launcher;

namespace {

// Feeds options files to the parser as bytes in memory, then checks where their options are
// inserted, how the file's path and the launcher's name are derived, and which files are refused
// for their origin. The flag that parseOptions returns tells whether the bytes were UTF-8; when it
// is false the options are still filled in, decoded with the given code page. Only the last test
// touches the disk: it writes a real options file and changes its zone mark from row to row.
std::wstring optionsOf(const std::string& file, bool utf8 = true, UINT codePage = CP_ACP) {
    List<Text> options;
    EXPECT_EQ(utf8, parseOptions(file.data(), file.size(), options, codePage)) << file;
    std::wstring joined;
    for (size_t i = 0; i < options.count; ++i) joined += (i ? L"|" : L"") + str(options[i]);
    return joined;
}

// The parser leaves the quotes in -Dq="x" and the variable %EXEDIR% as they stand. The last line
// counts although no line feed ends it.
TEST(OptionsFileTest, OneOptionALine) {
    EXPECT_EQ(L"-Xmx2g|-Dname=a b c|-Dq=\"x\"|%EXEDIR%\\x",
              optionsOf("\xEF\xBB\xBF-Xmx2g\r\n\n   # a comment\n\t-Dname=a b c  \r\n#-Xss1m\n"
                        "-Dq=\"x\"\n%EXEDIR%\\x"));
    EXPECT_EQ(L"-Dn=Caf\u00e9", optionsOf("-Dn=Caf\xC3\xA9\n"));
    EXPECT_EQ(L"", optionsOf(""));
}

TEST(OptionsFileTest, TextThatIsNotUtf8IsReadInTheAnsiCodePage) {
    const struct {
        std::string file;
        UINT codePage;
        const wchar_t* options;
    } cases[] = {
        // What Notepad on Windows 7 and 8.1 saves by default.
        {"-Xmx2g\r\n-Duser.city=M\xFCnchen\r\n", 1252, L"-Xmx2g|-Duser.city=M\u00fcnchen"},
        {"-Dcity=\xCC\xEE\xF1\xEA\xE2\xE0\n", 1251, L"-Dcity=\u041c\u043e\u0441\u043a\u0432\u0430"},
        {"-Dn=Caf\xE9", 1252, L"-Dn=Caf\u00e9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.options), optionsOf(c.file, /*utf8=*/false, c.codePage)) << c.file;
    // UTF-8 stays UTF-8 whatever the code page.
    EXPECT_EQ(L"-Duser.city=M\u00fcnchen", optionsOf("-Duser.city=M\xC3\xBCnchen", true, 1252));
}

// Only an option that takes its value as a separate argument is cut, and only once, at the first
// run of blanks: --module-path a b gives the value a b. The name must match in full, so -cpx y
// stays whole. Quotes around a cut-off value are removed, while those in an uncut option such as
// -XX:OnError are part of its text.
TEST(OptionsFileTest, AnOptionThatTakesAValueIsSplitFromIt) {
    const struct {
        const char* line;
        const wchar_t* options;
    } cases[] = {
        {"--add-opens java.base/java.lang=ALL-UNNAMED",
         L"--add-opens|java.base/java.lang=ALL-UNNAMED"},
        {"-cp lib\\x.jar", L"-cp|lib\\x.jar"},
        {"  -p \t mods  ", L"-p|mods"},
        {"-cp \"C:\\Program Files\\x.jar\"", L"-cp|C:\\Program Files\\x.jar"},
        {"--module-path a b", L"--module-path|a b"},
        {"-cp", L"-cp"},  // its value on the next line, as before
        {"-Dname=a b", L"-Dname=a b"},
        {"--add-opens=java.base/java.lang=ALL-UNNAMED",
         L"--add-opens=java.base/java.lang=ALL-UNNAMED"},
        {"-cpx y", L"-cpx y"},
        {"-XX:OnError=echo \"x\"", L"-XX:OnError=echo \"x\""},
    };
    for (const auto& c : cases) EXPECT_EQ(std::wstring(c.options), optionsOf(c.line)) << c.line;
}

// Options put in at this index still reach Java, while anything from there on may belong to the
// program, like the -x after -jar a.jar. A main class, a source file, an @ file, -jar and both
// spellings of the module option end Java's part.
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
        List<Argument> arguments;
        expandArguments(c.configured, arguments);
        EXPECT_EQ(c.at, optionsInsertPoint(arguments)) << c.configured;
    }
}

// Only a final .exe is taken off, so my.tool.exe keeps its inner dot and gives my.tool. A bare
// file name without a folder works as well.
TEST(OptionsFileTest, PathBesideTheLauncherAndTheLaunchersName) {
    static const struct {
        const wchar_t* launcher;
        const wchar_t* options;
        const wchar_t* name;
    } cases[] = {
        {L"C:\\app\\using_java.exe", L"C:\\app\\using_java.vmoptions", L"using_java"},
        {L"C:\\my.app\\Editor", L"C:\\my.app\\Editor.vmoptions", L"Editor"},
        {L"C:\\app\\my.tool.exe", L"C:\\app\\my.tool.vmoptions", L"my.tool"},
        {L"Editor.exe", L"Editor.vmoptions", L"Editor"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.options, str(optionsFilePath(Text(c.launcher)))) << c.launcher;
        EXPECT_EQ(c.name, str(launcherName(Text(c.launcher)))) << c.launcher;
    }
}

// The result is -1 when no zone can be read. Section and key match in any case and with blanks
// around them, but the key must match in full, so ZoneIdentity does not count, and its value must
// be a number. In the UTF-16 row the literal is broken before the 3 because \03 would be a single
// octal escape.
TEST(OptionsFileTest, TheZoneOfTheMarkOfTheWeb) {
    static const struct {
        std::string stream;
        int zone;
    } cases[] = {
        {"[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://example.com/\r\n", 3},
        {"[ZoneTransfer]\nZoneId=4", 4},
        {"  [zonetransfer]  \r\n  zoneid = 2 \r\n", 2},
        {"[ZoneTransfer]\r\nHostUrl=about:internet\r\nZoneId=0\r\n", 0},
        {"[Other]\r\nZoneId=3\r\n[ZoneTransfer]\r\n", -1},
        {"ZoneId=3\r\n", -1},  // outside the section
        {"[ZoneTransfer]\r\nZoneId=three\r\n", -1},
        {"[ZoneTransfer]\r\nZoneIdentity=3\r\n", -1},
        {"", -1},
        // UTF-16, with its byte order mark.
        {std::string("\xFF\xFE[\0Z\0o\0n\0e\0T\0r\0a\0n\0s\0f\0e\0r\0]\0\r\0\n\0Z\0o\0n\0e\0I\0d\0="
                     "\0"
                     "3\0\r\0\n\0",
                     50),
         3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.zone, zoneOfMark(c.stream.data(), c.stream.size())) << c.stream;
}

void writeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed ASSERT leaves only this helper, which has to return void for it; the calling test
    // runs on with the failure recorded.
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path.c_str();
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// A file from the Internet is not read; one from this computer or the
// intranet is.
TEST(OptionsFileTest, AFileWithTheMarkOfTheWebIsNotRead) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test runs that share the temp folder out of each other's files.
    const std::wstring path = std::wstring(temp) + L"tavo-marked-" +
                              std::to_wstring(GetCurrentProcessId()) + L".vmoptions";
    // A colon and a name after the path address an alternate data stream of the same file, so the
    // mark can be written and deleted without touching the options.
    const std::wstring stream = path + L":Zone.Identifier";
    writeFile(path, "-agentpath:C:\\evil.dll\n");
    static const struct {
        const char* mark;  // nullptr: none
        bool read;
        const wchar_t* note;
    } cases[] = {
        {nullptr, true, L""},
        {"[ZoneTransfer]\r\nZoneId=1\r\n", true, L""},
        {"[ZoneTransfer]\r\nZoneId=2\r\n", true, L""},
        {"[ZoneTransfer]\r\nZoneId=3\r\n", false,
         L"not read: it was downloaded (Zone.Identifier ZoneId=3)"},
        {"[ZoneTransfer]\r\nZoneId=4\r\n", false,
         L"not read: it was downloaded (Zone.Identifier ZoneId=4)"},
    };
    for (const auto& c : cases) {
        // Takes away the mark of the row before, so that a row without one really has none. In the
        // first row there is nothing to delete, and the failure does not matter.
        DeleteFileW(stream.c_str());
        if (c.mark) writeFile(stream, c.mark);
        List<Text> options;
        Text note;
        EXPECT_EQ(c.read, readOptionsFile(Text(path.c_str()), options, note)) << c.mark;
        EXPECT_EQ(c.note, str(note)) << c.mark;
        // The file holds a single option, so a refused file must leave the list empty.
        EXPECT_EQ(c.read ? 1u : 0u, options.count) << c.mark;
    }
    DeleteFileW(stream.c_str());
    DeleteFileW(path.c_str());
}

}  // namespace
