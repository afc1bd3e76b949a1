// The log of Java's output: a fresh one at each start with the previous
// kept, one in use left alone, the size bound, and what the user is told
// when Java fails.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "launcher/LauncherTestSupport.h"
#include "products/launcher/JavaLog.h"

using namespace launcher;

namespace {

// A scratch folder under the temporary folder, and the log folder inside
// it, which openJavaLog makes.
class JavaLogTest : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        root = std::wstring(temp) + L"tavo-javalog-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(root.c_str(), nullptr);
        folder = root + L"\\Caf\u00e9 App";
    }
    void TearDown() override {
        for (JavaLog* log : {&first, &second}) {
            if (log->own) CloseHandle(log->own);
            if (log->append) CloseHandle(log->append);
        }
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        while (search != INVALID_HANDLE_VALUE) {
            DeleteFileW((folder + L"\\" + found.cFileName).c_str());
            if (!FindNextFileW(search, &found)) break;
        }
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
        RemoveDirectoryW(folder.c_str());
        RemoveDirectoryW(root.c_str());
    }

    void write(const JavaLog& log, const std::string& bytes) {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(log.append, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                              nullptr));
    }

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

    void closeLog(JavaLog& log) {
        CloseHandle(log.own);
        CloseHandle(log.append);
        log.own = log.append = nullptr;
    }

    std::wstring root;
    std::wstring folder;
    JavaLog first;
    JavaLog second;
};

TEST_F(JavaLogTest, EachStartWritesAFreshLogAndKeepsThePreviousOnce) {
    Text why;
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), first, why)) << str(why);
    EXPECT_EQ(folder + L"\\app.log", str(first.path));
    write(first, "first run\n");
    closeLog(first);
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), second, why)) << str(why);
    write(second, "second run\n");
    EXPECT_EQ("second run\n", contents(folder + L"\\app.log"));
    EXPECT_EQ("first run\n", contents(folder + L"\\app.1.log"));
    // A third start: the first run is gone, the second kept.
    closeLog(second);
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), first, why)) << str(why);
    EXPECT_EQ("", contents(folder + L"\\app.log"));
    EXPECT_EQ("second run\n", contents(folder + L"\\app.1.log"));
}

TEST_F(JavaLogTest, ALogInUseIsLeftAlone) {
    Text why;
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), first, why)) << str(why);
    write(first, "still running\n");
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), second, why)) << str(why);
    EXPECT_EQ(folder + L"\\app." + std::to_wstring(GetCurrentProcessId()) + L".log",
              str(second.path));
    write(first, "and on\n");
    EXPECT_EQ("still running\nand on\n", contents(folder + L"\\app.log"));
    EXPECT_EQ("(none)", contents(folder + L"\\app.1.log"));
}

TEST_F(JavaLogTest, AFolderThatCannotBeMadeIsNoLog) {
    const std::wstring blocked = root + L"\\file";
    CloseHandle(CreateFileW(blocked.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    Text why;
    EXPECT_FALSE(openJavaLog(Text((blocked + L"\\app").c_str()), Text(L"app"), first, why));
    EXPECT_EQ(0u, str(why).find(L"its folder " + blocked + L"\\app cannot be made (error 3"))
        << str(why);
    EXPECT_TRUE(first.path.empty());
    DeleteFileW(blocked.c_str());
}

TEST_F(JavaLogTest, ALogPastTheLimitIsEmptiedAndJavaWritesOnAtItsNewEnd) {
    Text why;
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), first, why)) << str(why);
    write(first, std::string(100, 'x'));
    boundJavaLog(first, 100);
    EXPECT_EQ(std::string(100, 'x'), contents(folder + L"\\app.log"));  // not past it
    write(first, "y");
    boundJavaLog(first, 100);
    write(first, "after\n");
    EXPECT_EQ("after\n", contents(folder + L"\\app.log"));
}

TEST_F(JavaLogTest, JavaFailureTellsTheLastLinesTheCodeAndThePath) {
    Text why;
    ASSERT_TRUE(openJavaLog(Text(folder.c_str()), Text(L"app"), first, why)) << str(why);
    const Text nothing = javaFailure(first, 1);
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
    const std::wstring message = str(javaFailure(first, -1073741819));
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
    EXPECT_EQ(L"a_b_c_d", str(javaLogFolderName(Text(L"a:b*c?d"))));
}

TEST(JavaLogFolderTest, TheProductOfABrandedLauncherOrElseTheLaunchersName) {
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
    std::string data(GetFileVersionInfoSizeW(path, &ignored), '\0');
    wchar_t* value = nullptr;
    UINT length = 0;
    if (data.empty() || !GetFileVersionInfoW(path, 0, static_cast<DWORD>(data.size()), &data[0]) ||
        !VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                        reinterpret_cast<void**>(&value), &length) ||
        !value)
        return std::wstring();
    return value;
}

TEST(JavaLogFolderTest, TheProductNameIsReadFromAModulesVersionInformation) {
    // This test program has none; a system DLL has one.
    EXPECT_EQ(L"", str(productName()));
    const HMODULE module = GetModuleHandleW(L"kernel32.dll");
    wchar_t path[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameW(module, path, MAX_PATH));
    const std::wstring expected = productNameAsWindowsReadsIt(path);
    ASSERT_NE(L"", expected) << path;
    EXPECT_EQ(expected, str(productName(module)));
}

TEST(JavaLogLinesTest, TheLastLinesOfWhatJavaWrote) {
    const struct {
        std::string bytes;
        size_t count;
        bool partial;
        UINT codePage;
        const wchar_t* lines;
    } cases[] = {
        {"a\nb\nc\n", 2, false, 1252, L"b\r\nc"},
        {"a\r\n\r\n  \r\nb", 5, false, 1252, L"a\r\nb"},  // blank lines left out
        {"cut off\nwhole\n", 5, true, 1252, L"whole"},    // the start of a cut-off line
        {"no line end at all", 5, true, 1252, L""},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xCE\xA9\n",
         5, false, 1252, L"Gr\u00fc\u00dfe \u03a9"},
        {"Gr\xFC\xDF"
         "e\n",
         5, false, 1252, L"Gr\u00fc\u00dfe"},  // not UTF-8: ANSI
        {"\xCC\xEE\xF1\xEA\xE2\xE0\n", 5, false, 1251, L"\u041c\u043e\u0441\u043a\u0432\u0430"},
        {"", 5, false, 1252, L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::wstring(c.lines),
                  str(lastLines(c.bytes.data(), c.bytes.size(), c.count, c.partial, c.codePage)))
            << c.bytes;
    }
    // A long line is cut to 200 characters.
    const std::string longLine(500, 'z');
    EXPECT_EQ(std::wstring(200, L'z') + L"\u2026",
              str(lastLines(longLine.data(), longLine.size(), 5, false)));
}

}  // namespace
