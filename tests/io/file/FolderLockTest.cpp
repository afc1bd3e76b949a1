/*
 * Tests that one holder at a time can lock a folder, and what a second run reports when it cannot.
 * platform::FolderLock answers at once with a result, while io::file::FolderLock waits up to a
 * given time in its constructor, writes a notice to a stream and then throws.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "io/file/FileExceptions.h"
#include "io/file/FolderLock.h"
#include "support/TestSupport.h"

using testing_support::messageOf;

namespace {

namespace fs = std::filesystem;
using Result = platform::FolderLock::Result;

class FolderLockTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory("out"); }
    testing_support::ScratchDirectory scratch;
};

TEST_F(FolderLockTest, OneHolderAtATimeAndNothingLeftBehind) {
    {
        // The inner scope ends the life of both locks, and that alone releases the folder.
        platform::FolderLock first;
        platform::FolderLock second;
        ASSERT_EQ(Result::locked, first.tryLock("out"));
        EXPECT_EQ(Result::busy, second.tryLock("out"));
        // A trailing backslash names the same folder, so it must meet the same lock.
        EXPECT_EQ(Result::busy, second.tryLock("out\\"));
    }
    // Released with its holder, and no file stays in the folder.
    EXPECT_TRUE(fs::is_empty("out"));
    platform::FolderLock again;
    EXPECT_EQ(Result::locked, again.tryLock("out"));
}

TEST_F(FolderLockTest, NothingToLockWhereNoFolderStands) {
    testing_support::writeFile("file.txt", "x");
    for (const char* name : {"missing", "file.txt"}) {
        platform::FolderLock lock;
        EXPECT_EQ(Result::noFolder, lock.tryLock(name)) << name;
    }
    EXPECT_FALSE(fs::exists("missing"));
}

TEST_F(FolderLockTest, ASecondRunSaysItWaitsThenGivesUp) {
    platform::FolderLock held;
    ASSERT_EQ(Result::locked, held.tryLock("out"));
    std::ostringstream report;
    // The lock held above is never released here, so the wait must run out; 300 milliseconds
    // appear as "0.3 seconds".
    const std::string message = messageOf<io::file::CouldNotSaveFileException>(
        [&] { io::file::FolderLock lock("out", std::chrono::milliseconds(300), report); });
    EXPECT_EQ("Another run of tavo is writing into out; waiting for it.\n", report.str());
    EXPECT_EQ(
        "Another run of tavo is writing into the output folder out and did not finish "
        "within 0.3 seconds. Run tavo again when it is done. Nothing was written.",
        message);
}

}  // namespace
