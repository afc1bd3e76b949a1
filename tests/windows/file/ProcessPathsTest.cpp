/*
 * Checks the paths of the running program and of the current directory, and then the kernel calls
 * under them. The path tests expect backslashes on every system, a directory that ends in an added
 * backslash, and an exception when the current directory is too long. The Kernel32 tests pin down
 * what the two calls return and write when the buffer is too small. Several tests change the
 * current directory of the whole process.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Kernel32.h"
#include "products/tavo/tavo.h"
#include "support/TestSupport.h"
#include "windows/file/ProcessPaths.h"
#include "windows/file/WindowsFileException.h"

namespace {

bool endsWith(const std::string& text, const std::string& end) {
    // The size is compared first because the unsigned subtraction would wrap around for a text
    // shorter than its end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ProcessPathsTest, ModuleFileNameAndDirectory) {
    const std::string path = windows::file::getModuleFileName();
    EXPECT_TRUE(endsWith(path, "\\tavo_unit_tests") || endsWith(path, "\\tavo_unit_tests.exe"))
        << path;
    EXPECT_EQ(std::string::npos, path.find('/')) << path;
    const std::string directory = tavo::getModuleDirectory();
    // The + 1 keeps the last backslash as part of the directory.
    EXPECT_EQ(path.substr(0, path.rfind('\\') + 1), directory);
}

TEST(ProcessPathsTest, CurrentDirectoryGetsOneAddedBackslash) {
    testing_support::ScratchDirectory scratch;
    const std::string directory = windows::file::getCurrentDirectory();
    EXPECT_TRUE(endsWith(directory, "\\" + scratch.path().filename().string() + "\\")) << directory;
    EXPECT_EQ(std::string::npos, directory.find('/')) << directory;

    std::filesystem::current_path(scratch.path().root_path());
    const std::string root = windows::file::getCurrentDirectory();
    EXPECT_TRUE(endsWith(root, "\\\\")) << root;
    EXPECT_LE(root.size(), 4u) << root;
}

TEST(ProcessPathsTest, CurrentDirectoryLongerThanTheBufferIsAFailure) {
#ifdef _WIN32
    // Wine ends the process when an exception unwinds while the current
    // directory is longer than MAX_PATH.
    GTEST_SKIP() << "not with Wine";
#endif
    testing_support::ScratchDirectory scratch;
    std::filesystem::path deep = scratch.path();
    std::error_code error;
    // Each turn adds 101 characters, a separator and a name of 100, and creates one level, since
    // create_directory needs an existing parent.
    while (deep.string().size() <= 1100 && !error) {
        deep /= std::string(100, 'd');
        std::filesystem::create_directory(deep, error);
    }
    // This call sets error anew. If a level could not be created, entering it fails as well, so
    // the one check below covers both steps.
    std::filesystem::current_path(deep, error);
    if (error) GTEST_SKIP() << "this system does not allow such a long current directory";
    try {
        windows::file::getCurrentDirectory();
        FAIL() << "no exception";
    } catch (const windows::file::CouldNotGetCurrentDirectoryException& e) {
        const std::string start = "Couldn't get the current directory.\n System error message: ";
        EXPECT_EQ(0u, e.getMessage().find(start)) << e.getMessage();
        // The system's text ends the message, with the system's line end.
#ifdef _WIN32
        EXPECT_TRUE(endsWith(e.getMessage(), "\r\n"));
#else
        EXPECT_TRUE(endsWith(e.getMessage(), "\n"));
        EXPECT_EQ(std::string::npos, e.getMessage().find('\r'));
#endif
    }
}

// The contract the rest of the code relies on, on every system.
TEST(Kernel32Test, ModuleFileNameCutWhenTheBufferIsSmall) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // Of the 5 bytes offered, 4 hold the start of the path and the fifth its closing zero, so
    // buffer[5] must still be 'x'.
    const DWORD count = GetModuleFileNameA(/*hModule=*/nullptr, buffer, 5);
    EXPECT_EQ(5u, count);
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, static_cast<int>(GetLastError()));
    EXPECT_EQ('x', buffer[5]) << "nothing is written past the size given";
    EXPECT_EQ(windows::file::getModuleFileName().substr(0, 4), std::string(buffer, 4));
}

TEST(Kernel32Test, CurrentDirectoryAsksForMoreRoomAndLeavesTheBuffer) {
    char full[1024];
    const DWORD length = GetCurrentDirectoryA(sizeof full, full);
    ASSERT_GT(length, 1u);
    char small[2] = {'x', 'x'};
    // A call that fits returns the length without the closing zero; one that doesn't returns the
    // size needed with it, hence length + 1.
    EXPECT_EQ(length + 1, GetCurrentDirectoryA(1, small));
    EXPECT_EQ('x', small[0]);
}

}  // namespace
