// The log of Java's output: a fresh one at each start with the previous
// kept, one in use left alone, the size bound, and what the user is told
// when Java fails.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "launcher/LauncherTestSupport.h"
#include "products/launcher/JavaFailure.h"
#include "products/launcher/JavaLog.h"

using namespace launcher;

namespace {

// A scratch folder under the temporary folder, and the log folder inside
// it, which openJavaLog makes.
class JavaLogTest : public testing::Test {
protected:
    // The root's name carries the process id, so two runs of the test program at the same time do
    // not share files. The log folder is only named here, with a space and a non-ASCII letter in
    // it; a test that needs files there before the first start makes the folder itself.
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        root = std::wstring(temp) + L"tavo-javalog-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(root.c_str(), nullptr);
        folder = root + L"\\Caf\u00e9 App";
    }
    // The logs are closed first, since a file held open without delete sharing cannot be deleted.
    // RemoveDirectoryW takes only an empty folder, so the order is files, log folder, root.
    void TearDown() override {
        for (JavaLog* log : {&first, &second}) {
            if (log->own) CloseHandle(log->own);
        }
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        // The search also returns the entries for the folder itself and its parent; DeleteFileW
        // fails on those and the result is ignored. If a test never made the folder, the search
        // handle is invalid and the loop is skipped.
        while (search != INVALID_HANDLE_VALUE) {
            DeleteFileW((folder + L"\\" + found.cFileName).c_str());
            if (!FindNextFileW(search, &found)) break;
        }
        // An open search keeps a handle on the folder, so it has to end before the folder is
        // removed.
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
        RemoveDirectoryW(folder.c_str());
        RemoveDirectoryW(root.c_str());
    }

    void write(JavaLog& log, const std::string& bytes) {
        writeToJavaLog(log, bytes.data(), bytes.size());
    }

    // Gives "(none)" for a file that is missing or cannot be opened, so that a test can tell it
    // from an empty log, which gives "". Write sharing is needed because the tests read logs that
    // are still open for writing; without it the open would fail.
    std::string contents(const std::wstring& path) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "(none)";
        std::string bytes;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
            bytes.append(buffer, got);
        CloseHandle(file);
        return bytes;
    }

    // Ends a run as far as the log is concerned. The handle is set to null so that TearDown does
    // not close it a second time and the same JavaLog can be opened again.
    void closeLog(JavaLog& log) {
        CloseHandle(log.own);
        log.own = nullptr;
    }

    std::wstring root;
    std::wstring folder;
    // Two logs stand for two launchers, though both live in this one process and so have the same
    // process id.
    JavaLog first;
    JavaLog second;
};

// Three starts, one after the other: app.log becomes app.1.log at the next start, and the
// app.1.log from before is replaced.
TEST_F(JavaLogTest, EachStartWritesAFreshLogAndKeepsThePreviousOnce) {
    Text why;
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), first, why)) << str(why);
    EXPECT_EQ(folder + L"\\app.log", str(first.path));
    write(first, "first run\n");
    // Without this the second start would find app.log in use and write to a log of its own, as
    // ALogInUseIsLeftAlone shows.
    closeLog(first);
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), second, why)) << str(why);
    write(second, "second run\n");
    EXPECT_EQ("second run\n", contents(folder + L"\\app.log"));
    EXPECT_EQ("first run\n", contents(folder + L"\\app.1.log"));
    // A third start: the first run is gone, the second kept.
    closeLog(second);
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), first, why)) << str(why);
    // An empty string, not "(none)": the fresh log is there as soon as it is opened, before
    // anything is written.
    EXPECT_EQ("", contents(folder + L"\\app.log"));
    EXPECT_EQ("second run\n", contents(folder + L"\\app.1.log"));
}

TEST_F(JavaLogTest, ALogInUseIsLeftAlone) {
    Text why;
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), first, why)) << str(why);
    write(first, "still running\n");
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), second, why)) << str(why);
    // With app.log held by the first start, the second falls back to a name with the process id in
    // it.
    EXPECT_EQ(folder + L"\\app." + std::to_wstring(GetCurrentProcessId()) + L".log",
              str(second.path));
    write(first, "and on\n");
    EXPECT_EQ("still running\nand on\n", contents(folder + L"\\app.log"));
    // Nothing was renamed, so there is no previous log either.
    EXPECT_EQ("(none)", contents(folder + L"\\app.1.log"));
}

// A start never opens a log that is there: where its own name is taken by a
// log still written, it has none rather than empty that one.
TEST_F(JavaLogTest, AStartNeverEmptiesALogThatIsThere) {
    Text why;
    CreateDirectoryW(folder.c_str(), nullptr);
    // Another launcher's log, which no start can rename.
    const std::wstring held = folder + L"\\app.log";
    // Delete sharing is left out on purpose: Windows then refuses to rename or delete the file
    // while this handle is open, which pushes both starts to the name with the process id.
    HANDLE other = CreateFileW(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), first, why)) << str(why);
    const std::wstring own = folder + L"\\app." + std::to_wstring(GetCurrentProcessId()) + L".log";
    EXPECT_EQ(own, str(first.path));
    write(first, "first start\n");
    // A second start of the same process id while the first still writes.
    EXPECT_FALSE(openJavaLog(Text(folder.c_str()), Text(L"app"), second, why));
    // A find result of 0 means that the message begins with this text. Error 80 is
    // ERROR_FILE_EXISTS, which creating a file as new gives when the name is taken. What follows
    // the number is not compared.
    EXPECT_EQ(0u, str(why).find(own + L" cannot be opened (error 80")) << str(why);
    EXPECT_EQ("first start\n", contents(own));
    // TearDown knows only the handles in first and second, so this one is closed here or the file
    // could not be deleted.
    CloseHandle(other);
}

TEST_F(JavaLogTest, TheLogsOfLaunchersThatEndedAreRemoved) {
    CreateDirectoryW(folder.c_str(), nullptr);
    // These files are closed again at once, so no process holds them. Of them only app.1234.log
    // and app.88.log are to go: the name must be the launcher's, then digits alone, then .log. The
    // number 1 is exempt, being the name of the previous log.
    for (const wchar_t* name : {L"app.1.log", L"app.1234.log", L"app.88.log", L"app.x1.log",
                                L"app.running.log", L"other.1234.log", L"app.12.txt"}) {
        CloseHandle(CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    // A running launcher's, open as it keeps it.
    const std::wstring running = folder + L"\\app.4444.log";
    // Opened without delete sharing, so an attempt to delete it fails while the handle is open.
    // That is what tells a running launcher's log from one left behind.
    HANDLE held = CreateFileW(running.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    Text why;
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), first, why)) << str(why);
    static const struct {
        const wchar_t* name;
        bool kept;
    } cases[] = {
        {L"app.log", true},         {L"app.1.log", true},      {L"app.4444.log", true},
        {L"app.1234.log", false},   {L"app.88.log", false},    {L"app.x1.log", true},
        {L"app.running.log", true}, {L"other.1234.log", true}, {L"app.12.txt", true},
    };
    for (const auto& c : cases) {
        // Asking for the attributes does not open the file for reading or writing, so it also
        // works on the log that is held open.
        EXPECT_EQ(c.kept,
                  GetFileAttributesW((folder + L"\\" + c.name).c_str()) != INVALID_FILE_ATTRIBUTES)
            << c.name;
    }
    CloseHandle(held);
}

// System.exit in the in-process mode ends the copy's thread at once; what
// is still in the pipe then reaches the log at the process's end.
TEST_F(JavaLogTest, WhatIsLeftInThePipeWhenTheCopyIsEndedReachesTheLog) {
    Text why;
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), first, why)) << str(why);
    // The handle returned is the pipe's write end, the one Java would write to.
    HANDLE pipe = startCopyingToJavaLog(first);
    ASSERT_NE(nullptr, pipe);
    ASSERT_TRUE(TerminateThread(first.copier, 0));
    // TerminateThread only asks for the end and may return before it. After the wait it is certain
    // that the thread cannot read the line written below.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first.copier, INFINITE));
    const std::string last = "Exception in thread \"main\" java.lang.Error\r\n";
    DWORD written = 0;
    // The write succeeds with nobody reading, because the short line fits in the pipe's buffer.
    ASSERT_TRUE(WriteFile(pipe, last.data(), static_cast<DWORD>(last.size()), &written, nullptr));
    EXPECT_EQ("", contents(folder + L"\\app.log"));
    // The write end is still open here, so this call has to take what is in the pipe and return,
    // without waiting for the pipe to end.
    finishCopyAtProcessEnd();
    EXPECT_EQ(last, contents(folder + L"\\app.log"));
    CloseHandle(pipe);
    finishCopyingToJavaLog(first, 0);
}

TEST_F(JavaLogTest, AFolderThatCannotBeMadeIsNoLog) {
    // A file stands where the parent folder should be, so no folder can be made below it. Windows
    // reports that as error 3, path not found.
    const std::wstring blocked = root + L"\\file";
    CloseHandle(CreateFileW(blocked.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    Text why;
    EXPECT_FALSE(openJavaLog(Text((blocked + L"\\app").c_str()), Text(L"app"), first, why));
    EXPECT_EQ(0u, str(why).find(L"its folder " + blocked + L"\\app cannot be made (error 3"))
        << str(why);
    EXPECT_TRUE(first.path.empty());
    // TearDown empties only the log folder. This file lies in the root, which could not be removed
    // with it there.
    DeleteFileW(blocked.c_str());
}

TEST_F(JavaLogTest, ALogNeverPassesItsLimitAndKeepsItsLastHalf) {
    Text why;
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), first, why)) << str(why);
    // Set after the open, and small enough to work out each step by hand; half of it, 50 bytes, is
    // what a cut keeps.
    first.limit = 100;
    // The steps build on each other. 50 + 40 + 10 bytes fill the log to exactly 100, which is
    // still allowed. The "d" would make 101, so the last 50 bytes stay and the log is 51 long. The
    // next write has 121 bytes: its own last 50 go in after the last 50 of the log, 100 again.
    static const struct {
        std::string written;
        std::string log;  // afterwards
    } steps[] = {
        {std::string(50, 'a'), std::string(50, 'a')},
        {std::string(40, 'b'), std::string(50, 'a') + std::string(40, 'b')},
        {std::string(10, 'c'), std::string(50, 'a') + std::string(40, 'b') + std::string(10, 'c')},
        // Past the limit: the last half is kept.
        {"d", std::string(40, 'b') + std::string(10, 'c') + "d"},
        // Longer than half the limit: its last half.
        {std::string(120, 'e') + "f",
         std::string(39, 'b') + std::string(10, 'c') + "d" + std::string(49, 'e') + "f"},
        {std::string(50, 'g'), std::string(49, 'e') + "f" + std::string(50, 'g')},
    };
    for (const auto& step : steps) {
        write(first, step.written);
        EXPECT_EQ(step.log, contents(folder + L"\\app.log")) << step.written;
        // The length kept in the log has to match the file after a cut too, not just after a plain
        // append.
        EXPECT_EQ(static_cast<long long>(step.log.size()), first.length) << step.written;
    }
}

// What Java writes to its pipe reaches the log, within the limit, and the
// copy ends once every write end is closed.
TEST_F(JavaLogTest, JavasOutputIsCopiedThroughAPipeWithinTheLimit) {
    Text why;
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), first, why)) << str(why);
    // The loop writes 98890 bytes, nearly five times this limit, so the log has to be cut several
    // times while the copy runs.
    first.limit = 20000;
    HANDLE pipe = startCopyingToJavaLog(first);
    ASSERT_NE(nullptr, pipe);
    std::string all;
    for (int i = 0; i < 10000; ++i) {
        const std::string line = "line " + std::to_string(i) + "\n";
        DWORD written = 0;
        ASSERT_TRUE(
            WriteFile(pipe, line.data(), static_cast<DWORD>(line.size()), &written, nullptr));
        all += line;
        LARGE_INTEGER size = {};
        // Measured while the copying thread may be writing, so this also catches a log that passes
        // the limit for a moment before it is cut.
        ASSERT_TRUE(GetFileSizeEx(first.own, &size));
        EXPECT_LE(size.QuadPart, first.limit);
    }
    // This has to come before the wait: the copy ends when the last write end is closed, and with
    // INFINITE the wait would otherwise not return.
    CloseHandle(pipe);
    finishCopyingToJavaLog(first, INFINITE);
    EXPECT_EQ(nullptr, first.copier);
    const std::string log = contents(folder + L"\\app.log");
    EXPECT_LE(log.size(), static_cast<size_t>(first.limit));
    EXPECT_GE(log.size(), static_cast<size_t>(first.limit / 2));
    // The log must equal the tail of all that was written, so a lost, doubled or reordered byte
    // after the last cut shows up here.
    EXPECT_EQ(all.substr(all.size() - log.size()), log);
}

TEST_F(JavaLogTest, JavaFailureTellsTheLastLinesTheCodeAndThePath) {
    Text why;
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), first, why)) << str(why);
    const Text nothing = javaFailure(first, 1, lastLogLines(first));
    EXPECT_EQ(
        L"The application ended with exit code 1. It wrote nothing.\r\n\r\nAll its output "
        L"is in " +
            folder + L"\\app.log",
        str(nothing));
    std::string output;
    for (int i = 1; i <= 30; ++i) output += "line " + std::to_string(i) + "\r\n";
    write(first, output +
                     "Exception in thread \"main\" java.lang.Error: Gr\xC3\xBC\xC3\x9F"
                     "e\n");
    const std::wstring message = str(javaFailure(first, -1073741819, lastLogLines(first)));
    std::wstring lines;
    for (int i = 12; i <= 30; ++i) lines += L"line " + std::to_wstring(i) + L"\r\n";
    EXPECT_EQ(L"The application ended with exit code -1073741819. Its last output:\r\n\r\n" +
                  lines +
                  L"Exception in thread \"main\" java.lang.Error: Gr\u00fc\u00dfe\r\n\r\nAll its "
                  L"output is in " +
                  folder + L"\\app.log",
              message);
}

TEST_F(JavaLogTest, TheNameOfALauncherThatWasNotBrandedIsTheFolder) {
    // This test program has no version information, as a launcher that tavo
    // did not brand has none of its own.
    EXPECT_EQ(L"using_javaw", str(javaLogFolderName(Text(L"using_javaw"))));
    // Each character that a Windows file name cannot hold becomes one underscore.
    EXPECT_EQ(L"a_b_c_d", str(javaLogFolderName(Text(L"a:b*c?d"))));
}

TEST(JavaLogFolderTest, TheProductOfABrandedLauncherOrElseTheLaunchersName) {
    // Only the template's exact product name counts as unbranded; with " 2" after it, it is used
    // like any other. Spaces stay, while the colon, slash and quotes are each replaced.
    static const struct {
        const wchar_t* launcherName;
        const wchar_t* productName;
        const wchar_t* folder;
    } cases[] = {
        {L"app", L"", L"app"},                           // no version information of its own
        {L"app", L"Java application launcher", L"app"},  // the template's own
        {L"app", L"Java application launcher 2", L"Java application launcher 2"},
        {L"app", L"Payroll", L"Payroll"},
        {L"app", L"Pay: roll/2 \"beta\"", L"Pay_ roll_2 _beta_"},
        {L"a:b*c?d", L"", L"a_b_c_d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.folder, str(javaLogFolderName(Text(c.launcherName), Text(c.productName))))
            << c.launcherName << " / " << c.productName;
    }
}

// What Windows' own reading of a file's version information gives as its
// ProductName.
std::wstring productNameAsWindowsReadsIt(const wchar_t* path) {
    DWORD ignored = 0;
    // The size is 0 for a file without version information, which leaves the buffer empty and
    // gives an empty name below.
    std::string data(GetFileVersionInfoSizeW(path, &ignored), '\0');
    wchar_t* value = nullptr;
    UINT length = 0;
    if (data.empty() || !GetFileVersionInfoW(path, 0, static_cast<DWORD>(data.size()), &data[0]) ||
        !VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                        reinterpret_cast<void**>(&value), &length) ||
        !value)
        return std::wstring();
    // The value points into the local buffer, so it is copied into the returned string before that
    // buffer goes.
    return value;
}

TEST(JavaLogFolderTest, TheProductNameIsReadFromAModulesVersionInformation) {
    // This test program has none; a system DLL has one.
    EXPECT_EQ(L"", str(productName()));
    // kernel32.dll is loaded in every Windows process, and GetModuleHandleW adds no reference, so
    // there is nothing to release.
    const HMODULE module = GetModuleHandleW(L"kernel32.dll");
    wchar_t path[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameW(module, path, MAX_PATH));
    const std::wstring expected = productNameAsWindowsReadsIt(path);
    // Without this check two empty names would compare equal and the test would show nothing.
    ASSERT_NE(L"", expected) << path;
    EXPECT_EQ(expected, str(productName(module)));
}

}  // namespace
