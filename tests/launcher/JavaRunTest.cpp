// The run of Java: the restart rule, and Java's command line, built the same
// way for the first start and for a restart, with the options files read
// again.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/LauncherTestSupport.h"
#include "products/launcher/Expansion.h"
#include "products/launcher/JavaRun.h"

using namespace launcher;

namespace {

TEST(RestartsTest, AFewRestartsAMinuteAndNoMore) {
    // The times (ms) at which Java asks to start again, and which of them
    // the launcher allows.
    static const struct {
        std::vector<ULONGLONG> times;
        const char* allowed;
    } cases[] = {
        {{0, 1000, 2000, 3000, 4000, 5000}, "yyyyyn"},  // a loop: the sixth within a minute
        {{0, 15000, 30000, 45000, 60000, 75000, 90000}, "yyyyyyy"},  // spaced out
        {{10, 11, 12, 13, 14, 60009}, "yyyyyn"},     // just inside the window of the first
        {{10, 11, 12, 13, 14, 60010}, "yyyyyy"},     // just past it
        {{0, 1, 2, 3, 4, 60000, 60000}, "yyyyyyn"},  // the window moves on
        {{0, 100000, 100001, 100002, 100003, 100004, 100005}, "yyyyyyn"},  // a loop after a while
    };
    for (const auto& c : cases) {
        Restarts restarts;
        std::string allowed;
        for (ULONGLONG time : c.times) allowed += restarts.allow(time) ? 'y' : 'n';
        EXPECT_EQ(c.allowed, allowed) << ::testing::PrintToString(c.times);
    }
}

// A launcher in a scratch folder, with its options file beside it.
class JavaRunTest : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"tavo-javarun-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
        launcherPath = folder + L"\\My App.exe";
        optionsPath = folder + L"\\My App.vmoptions";
        launcher = Text(launcherPath.c_str());
        exeDir = Text(folder.c_str());
    }
    void TearDown() override {
        DeleteFileW(optionsPath.c_str());
        RemoveDirectoryW(folder.c_str());
    }

    void writeOptions(const std::string& text) {
        HANDLE file = CreateFileW(optionsPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }

    // What the launcher appends of its own arguments: this program's.
    static std::wstring ownArguments() {
        const wchar_t* own = skipProgramName(GetCommandLineW());
        return *own ? L" " + std::wstring(own) : std::wstring();
    }

    std::wstring folder;
    std::wstring launcherPath;
    std::wstring optionsPath;
    // As the run takes them.
    Text launcher;
    Text exeDir;
};

TEST_F(JavaRunTest, TheCommandLineOfARestartHasTheOptionsReadAgain) {
    LaunchCommand command;
    command.arguments = Text(L"-Xmx64m -cp lib app.Main");
    JavaRun run(command, launcher, exeDir, false);
    const Text java(L"C:\\Java 17\\bin\\java.exe");

    writeOptions("-Dfrom=file\n");
    run.readArguments();
    EXPECT_EQ(
        L"\"C:\\Java 17\\bin\\java.exe\" -Xmx64m -cp lib -Dfrom=file app.Main" + ownArguments(),
        str(run.commandLine(java, Text(L"17"))));

    // A restart: the file as it is now, in place of what it was.
    writeOptions("-Dfrom=edited\n-Dsecond=a b\n");
    run.readArguments();
    EXPECT_EQ(
        L"\"C:\\Java 17\\bin\\java.exe\" -Xmx64m -cp lib -Dfrom=edited \"-Dsecond=a b\" "
        L"app.Main" +
            ownArguments(),
        str(run.commandLine(java, Text(L"17"))));

    // Without the file.
    DeleteFileW(optionsPath.c_str());
    run.readArguments();
    EXPECT_EQ(L"\"C:\\Java 17\\bin\\java.exe\" -Xmx64m -cp lib app.Main" + ownArguments(),
              str(run.commandLine(java, Text(L"17"))));
}

TEST_F(JavaRunTest, TheJarInsideGetsTheOptionsItsRuntimeAccepts) {
    LaunchCommand command;
    command.arguments = Text(L"-Xss1m -jar \"");
    command.arguments.append(launcherPath.c_str()).append(L"\" start");
    command.settings.jar.mainClass = Text(L"app.Main");
    command.settings.jar.addOpens = Text(L"java.base/java.lang");
    // The options file goes before the launcher's -cp and cannot replace
    // it.
    writeOptions("-Dfrom=file\n-cp other.jar\n--class-path=b.jar\n-Djava.class.path=c.jar\n");
    JavaRun run(command, launcher, exeDir, false);
    run.readArguments();
    const std::wstring classPath = L"-cp \"" + launcherPath + L"\" app.Main start";
    static const struct {
        const wchar_t* version;
        const wchar_t* jarOptions;
    } cases[] = {
        {L"1.8.0_402", L""},
        {L"17.0.2", L"--add-opens java.base/java.lang=ALL-UNNAMED "},
        {L"", L"--add-opens java.base/java.lang=ALL-UNNAMED "},  // unknown: all of them
    };
    for (const auto& c : cases) {
        EXPECT_EQ(L"\"C:\\jre\\bin\\java.exe\" -Xss1m -Dfrom=file " + std::wstring(c.jarOptions) +
                      classPath + ownArguments(),
                  str(run.commandLine(Text(L"C:\\jre\\bin\\java.exe"), Text(c.version))))
            << c.version;
    }
}

TEST_F(JavaRunTest, LocalOptionsFalseLeavesTheFileBesideTheLauncherUnread) {
    writeOptions("-agentpath:C:\\evil.dll\n");
    for (const bool local : {true, false}) {
        LaunchCommand command;
        command.arguments = Text(L"app.Main");
        command.settings.localOptions = local;
        JavaRun run(command, launcher, exeDir, false);
        run.readArguments();
        EXPECT_EQ(std::wstring(L"\"C:\\jre\\bin\\java.exe\" ") +
                      (local ? L"-agentpath:C:\\evil.dll " : L"") + L"app.Main" + ownArguments(),
                  str(run.commandLine(Text(L"C:\\jre\\bin\\java.exe"), Text(L"17"))))
            << local;
    }
}

TEST_F(JavaRunTest, ACommandThatNamesTheLauncherAsItsClassPathKeepsIt) {
    LaunchCommand command;
    command.arguments = Text(L"-cp \"");
    command.arguments.append(launcherPath.c_str()).append(L"\" app.Other");
    writeOptions("-Dfrom=file\n-classpath other.jar\n");
    JavaRun run(command, launcher, exeDir, false);
    run.readArguments();
    EXPECT_EQ(L"\"C:\\jre\\bin\\java.exe\" -Dfrom=file -cp \"" + launcherPath + L"\" app.Other" +
                  ownArguments(),
              str(run.commandLine(Text(L"C:\\jre\\bin\\java.exe"), Text(L"17"))));
}

}  // namespace
