#include <gtest/gtest.h>

#include <filesystem>

#include "io/file/FileExceptions.h"
#include "io/file/FileSet.h"
#include "support/TestSupport.h"

using io::file::CouldNotSaveFileException;
using io::file::NewFile;
using testing_support::messageOf;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

namespace fs = std::filesystem;

// A new file whose writer writes text, or fails as told.
NewFile newFile(const std::string& name, const std::string& text,
                platform::CopyResult outcome = platform::CopyResult::done,
                size_t writtenBytes = std::string::npos) {
    NewFile file;
    file.name = name;
    file.size = text.size();
    file.write = [text, outcome, writtenBytes](const std::string& temporaryName) {
        const platform::CopyResult result =
            platform::writeNewFile(temporaryName, text.data(), std::min(writtenBytes, text.size()));
        if (outcome != platform::CopyResult::done) SetLastError(ENOSPC);
        return result == platform::CopyResult::done ? outcome : result;
    };
    return file;
}

// The names in the scratch directory, sorted.
std::string listing(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        names.push_back(fs::relative(entry.path(), directory).generic_string());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += name + " ";
    return joined;
}

class FileSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory("out");
        writeFile("out/a.exe", "old a");
        writeFile("out/b.exe", "old b");
    }
    testing_support::ScratchDirectory scratch;
};

TEST_F(FileSetTest, BothFilesAreReplacedAndNothingElseStays) {
    io::file::writeAsOne({newFile("out\\a.exe", "new a"), newFile("out\\b.exe", "new b")});
    EXPECT_EQ("new a", readFile("out/a.exe"));
    EXPECT_EQ("new b", readFile("out/b.exe"));
    EXPECT_EQ("out out/a.exe out/b.exe ", listing("."));
    // Files that were not there are made.
    io::file::writeAsOne({newFile("out\\c.exe", "c")});
    EXPECT_EQ("c", readFile("out/c.exe"));
}

TEST_F(FileSetTest, ALinkIsReplacedNotWrittenThrough) {
    writeFile("template.exe", "template");
    fs::remove("out/b.exe");
    std::error_code error;
    fs::create_symlink("../template.exe", "out/b.exe", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    io::file::writeAsOne({newFile("out\\a.exe", "new a"), newFile("out\\b.exe", "new b")});
    EXPECT_EQ("template", readFile("template.exe"));
    EXPECT_FALSE(fs::is_symlink("out/b.exe"));
    EXPECT_EQ("new b", readFile("out/b.exe"));
}

TEST_F(FileSetTest, ABadDayLeavesTheOldFilesAndNoTemporaryFile) {
    const std::string oldAside = "out/b.exe.tavo-" + std::to_string(platform::processId()) + ".old";
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::vector<NewFile> files;
        std::string firstLine;
    } cases[] = {
        {"second name is a folder",
         [] {
             fs::remove("out/b.exe");
             fs::create_directory("out/b.exe");
         },
         {newFile("out\\a.exe", "new a"), newFile("out\\b.exe", "new b")},
         "Could not write the file: something other than a file stands at its name (a folder?). "
         "Nothing was written."},
        {"second write fails (a full disk)",
         [] {},
         {newFile("out\\a.exe", "new a"),
          newFile("out\\b.exe", "new b", platform::CopyResult::writeFailed)},
         "An error occured when trying to write the file."},
        {"second file cut short",
         [] {},
         {newFile("out\\a.exe", "new a"),
          newFile("out\\b.exe", "new b", platform::CopyResult::done, 2)},
         "The file was not written whole: 2 of 5 bytes."},
        {"missing folder",
         [] {},
         {newFile("out\\a.exe", "new a"), newFile("gone\\b.exe", "new b")},
         "An error occured when trying to open the file for writing."},
        {"second old file cannot be kept",
         [&] { fs::create_directories(oldAside + "/full"); },
         {newFile("out\\a.exe", "new a"), newFile("out\\b.exe", "new b")},
         "Could not keep the old file while it is replaced."},
    };
    for (const auto& c : cases) {
        fs::remove_all("out");
        SetUp();
        c.arrange();
        const std::string before = listing(".");
        const std::string message =
            messageOf<CouldNotSaveFileException>([&] { io::file::writeAsOne(c.files); });
        EXPECT_EQ(c.firstLine, message.substr(0, message.find('\n'))) << c.what;
        EXPECT_EQ(before, listing(".")) << c.what << "\n" << message;
        EXPECT_EQ("old a", readFile("out/a.exe")) << c.what;
        if (fs::is_regular_file("out/b.exe")) {
            EXPECT_EQ("old b", readFile("out/b.exe")) << c.what;
        }
    }
}

TEST_F(FileSetTest, AFailedMoveSaysTheOldFilesWereRestored) {
    fs::create_directories("out/b.exe.tavo-" + std::to_string(platform::processId()) + ".old/full");
    const std::string message = messageOf<CouldNotSaveFileException>([] {
        io::file::writeAsOne({newFile("out\\a.exe", "new a"), newFile("out\\b.exe", "new b")});
    });
    EXPECT_NE(std::string::npos, message.find("Filename: '" + platform::displayPath("out\\b.exe")))
        << message;
    EXPECT_EQ("\nThe old files were put back: no file was changed.",
              message.substr(message.rfind('\n')))
        << message;
}

}  // namespace
