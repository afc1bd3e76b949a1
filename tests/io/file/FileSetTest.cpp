/*
 * Tests replacing several files as one unit and putting right what a writer that was cut off left
 * behind. Each NewFile carries a name, a size and a write callback; writeAsOne hands the callback
 * a temporary name, and the tests then look for either the new files or the old ones, with no
 * temporary file beside them. The names next to a target have the form name.tavo-<process id>.new
 * or .old. Tests of writeAsOne predict them from the running process's id, while those of
 * recoverInterrupted build leftovers by hand under the id 4242.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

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
    // The size announced is that of the whole text even when fewer bytes get written; this is what
    // lets a short file be detected.
    file.size = text.size();
    // Captures by value, because the callback runs after newFile has returned and its parameters
    // are gone.
    file.write = [text, outcome, writtenBytes](const std::string& temporaryName) {
        // The default npos is cut down to the text's size and so writes everything; 2 with "new b"
        // writes "ne" and still reports done.
        const platform::CopyResult result =
            platform::writeNewFile(temporaryName, text.data(), std::min(writtenBytes, text.size()));
        // The bytes are written before the failure is reported, so a temporary file really exists
        // and has to be cleaned up. The error is set last, so that the write cannot overwrite it.
        if (outcome != platform::CopyResult::done) SetLastError(ENOSPC);
        // A real failure goes before the outcome asked for: in a missing folder the result is
        // openFailed although the test asked for done.
        return result == platform::CopyResult::done ? outcome : result;
    };
    return file;
}

// The names in the scratch directory, sorted.
std::string listing(const fs::path& directory) {
    std::vector<std::string> names;
    // Recursive and including folders, so a temporary file or folder at any depth changes the
    // result. The names use "/" on every system.
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        names.push_back(fs::relative(entry.path(), directory).generic_string());
    // The order in which a directory is iterated is unspecified; sorting makes two listings
    // comparable.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += name + " ";
    return joined;
}

class FileSetTest : public ::testing::Test {
protected:
    // Also called by hand in a loop below, after "out" has been removed, so it must not rely on
    // running only once. The scratch member is already built when it runs.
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
    // The full listing, with a space after each name, is what proves that no .new or .old file
    // remains.
    EXPECT_EQ("out out/a.exe out/b.exe ", listing("."));
    // Files that were not there are made.
    io::file::writeAsOne({newFile("out\\c.exe", "c")});
    EXPECT_EQ("c", readFile("out/c.exe"));
}

TEST_F(FileSetTest, ALinkIsReplacedNotWrittenThrough) {
    writeFile("template.exe", "template");
    fs::remove("out/b.exe");
    std::error_code error;
    // A link's target is resolved from the folder of the link, hence the "../". The error_code
    // form is used because a system may refuse to make links, and the test is then skipped instead
    // of failing.
    fs::create_symlink("../template.exe", "out/b.exe", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    io::file::writeAsOne({newFile("out\\a.exe", "new a"), newFile("out\\b.exe", "new b")});
    // Had the new text been written through the link, it would stand in template.exe; instead the
    // link itself gives way to a regular file.
    EXPECT_EQ("template", readFile("template.exe"));
    EXPECT_FALSE(fs::is_symlink("out/b.exe"));
    EXPECT_EQ("new b", readFile("out/b.exe"));
}

TEST_F(FileSetTest, ABadDayLeavesTheOldFilesAndNoTemporaryFile) {
    // The name under which the old out/b.exe is kept during the replacement. Some cases put a
    // folder with something in it there, which neither a hard link nor a rename can replace, so
    // keeping the old file fails at a chosen point.
    const std::string oldAside = "out/b.exe.tavo-" + std::to_string(platform::processId()) + ".old";
    const std::string thirdAside =
        "out/c.exe.tavo-" + std::to_string(platform::processId()) + ".old";
    // Each case prepares the disk with arrange, passes files to writeAsOne and expects firstLine
    // as the start of the message. The failing file is never the first one, so work already done
    // for earlier files has to be undone.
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
        {"third old file cannot be kept, after two moves",
         [&] {
             // With a third old file that cannot be kept, the failure comes after the first two
             // targets were already replaced, so more than one move has to be taken back.
             writeFile("out/c.exe", "old c");
             fs::create_directories(thirdAside + "/full");
         },
         {newFile("out\\a.exe", "new a"), newFile("out\\b.exe", "new b"),
          newFile("out\\c.exe", "new c")},
         "Could not keep the old file while it is replaced."},
        {"third write fails",
         [] {},
         {newFile("out\\a.exe", "new a"), newFile("out\\b.exe", "new b"),
          newFile("out\\c.exe", "new c", platform::CopyResult::writeFailed)},
         "An error occured when trying to write the file."},
    };
    for (const auto& c : cases) {
        // Starts every case from the same two old files, whatever the case before it left.
        fs::remove_all("out");
        SetUp();
        c.arrange();
        // Taken after arrange, so that folders put in the way count as part of the state that must
        // come back.
        const std::string before = listing(".");
        const std::string message =
            messageOf<CouldNotSaveFileException>([&] { io::file::writeAsOne(c.files); });
        // Only the first line is compared, as what follows can depend on the system. For a message
        // without a line break, find gives npos and the whole text is compared.
        EXPECT_EQ(c.firstLine, message.substr(0, message.find('\n'))) << c.what;
        EXPECT_EQ(before, listing(".")) << c.what << "\n" << message;
        EXPECT_EQ("old a", readFile("out/a.exe")) << c.what;
        // In the first case a folder stands at this name and there is no text to read.
        if (fs::is_regular_file("out/b.exe")) {
            EXPECT_EQ("old b", readFile("out/b.exe")) << c.what;
        }
        // Only one case starts with an old c.exe. Where a new c.exe fails to be written, the
        // comparison of the listings already shows that none was left.
        if (fs::exists("out/c.exe")) {
            EXPECT_EQ("old c", readFile("out/c.exe")) << c.what;
        }
    }
}

TEST_F(FileSetTest, AFailedMoveSaysTheOldFilesWereRestored) {
    // The folder at the aside name of b.exe makes keeping that old file fail, after a.exe has been
    // dealt with.
    fs::create_directories("out/b.exe.tavo-" + std::to_string(platform::processId()) + ".old/full");
    const std::string message = messageOf<CouldNotSaveFileException>([] {
        io::file::writeAsOne({newFile("out\\a.exe", "new a"), newFile("out\\b.exe", "new b")});
    });
    // The message must name the file that failed, not the first of the set.
    EXPECT_NE(std::string::npos, message.find("Filename: '" + platform::displayPath("out\\b.exe")))
        << message;
    EXPECT_EQ("\nThe old files were put back: no file was changed.",
              message.substr(message.rfind('\n')))
        << message;
}

// What an earlier writing of the set left, built by hand for each way it can
// have been cut off, and what stands after it is put right. Files hold their
// own text; "=a.exe" in a layout is a hard link to out/a.exe.
TEST_F(FileSetTest, WhatAnInterruptedRunLeftIsPutRight) {
    using Layout = std::map<std::string, std::string>;
    // The process number in both texts is the one in the leftover names, not that of the process
    // running the test.
    const std::string before =
        "An earlier run of tavo (process 4242) was cut off before its "
        "files were all in place: they are put back as they were.\n";
    const std::string after =
        "An earlier run of tavo (process 4242) was cut off after its "
        "files were all in place: they stay.\n";
    auto shown = [](const std::string& name) { return platform::displayPath("out\\" + name); };
    auto removed = [&](const std::string& name) { return "  removed " + shown(name) + "\n"; };
    // An old file is put back only where its target is missing or holds something else. If the
    // .old file is merely a second hard link to the target, the report says removed instead.
    auto putBack = [&](const std::string& name) {
        return "  put back " + shown(name) + " from " + shown(name + ".tavo-4242.old") + "\n";
    };
    // In these cases a leftover .new file tells the two states apart: while one exists, not all
    // moves were made, and the old files return; when only .old files remain, the new files stay
    // and the .old ones are removed. The report goes through the .old files first, in the order of
    // the targets, and then through the .new ones.
    const struct {
        const char* what;
        Layout left;
        // The complete content of the folder afterwards, including files with similar names that
        // must not be touched, such as one with "12x" for a process number or one belonging to
        // c.exe, which is not among the targets.
        Layout expected;
        // Compared as a whole, so its order counts too; empty where nothing may be done.
        std::string report;
    } cases[] = {
        {"cut off writing the first new file",
         {{"a.exe", "old a"}, {"b.exe", "old b"}, {"a.exe.tavo-4242.new", "ne"}},
         {{"a.exe", "old a"}, {"b.exe", "old b"}},
         before + removed("a.exe.tavo-4242.new")},
        {"cut off keeping the first old file (a hard link)",
         {{"a.exe", "old a"},
          {"b.exe", "old b"},
          {"a.exe.tavo-4242.old", "=a.exe"},
          {"a.exe.tavo-4242.new", "new a"},
          {"b.exe.tavo-4242.new", "new b"}},
         {{"a.exe", "old a"}, {"b.exe", "old b"}},
         before + removed("a.exe.tavo-4242.old") + removed("a.exe.tavo-4242.new") +
             removed("b.exe.tavo-4242.new")},
        {"cut off keeping the first old file (moved aside: no hard links)",
         {{"b.exe", "old b"},
          {"a.exe.tavo-4242.old", "old a"},
          {"a.exe.tavo-4242.new", "new a"},
          {"b.exe.tavo-4242.new", "new b"}},
         {{"a.exe", "old a"}, {"b.exe", "old b"}},
         before + putBack("a.exe") + removed("a.exe.tavo-4242.new") +
             removed("b.exe.tavo-4242.new")},
        {"cut off between the moves",
         {{"a.exe", "new a"},
          {"b.exe", "old b"},
          {"a.exe.tavo-4242.old", "old a"},
          {"b.exe.tavo-4242.new", "new b"}},
         {{"a.exe", "old a"}, {"b.exe", "old b"}},
         before + putBack("a.exe") + removed("b.exe.tavo-4242.new")},
        {"cut off between the moves, the second old file moved aside",
         {{"a.exe", "new a"},
          {"a.exe.tavo-4242.old", "old a"},
          {"b.exe.tavo-4242.old", "old b"},
          {"b.exe.tavo-4242.new", "new b"}},
         {{"a.exe", "old a"}, {"b.exe", "old b"}},
         before + putBack("a.exe") + putBack("b.exe") + removed("b.exe.tavo-4242.new")},
        {"cut off after both moves",
         {{"a.exe", "new a"},
          {"b.exe", "new b"},
          {"a.exe.tavo-4242.old", "old a"},
          {"b.exe.tavo-4242.old", "old b"}},
         {{"a.exe", "new a"}, {"b.exe", "new b"}},
         after + removed("a.exe.tavo-4242.old") + removed("b.exe.tavo-4242.old")},
        {"cut off removing the old files",
         {{"a.exe", "new a"}, {"b.exe", "new b"}, {"b.exe.tavo-4242.old", "old b"}},
         {{"a.exe", "new a"}, {"b.exe", "new b"}},
         after + removed("b.exe.tavo-4242.old")},
        {"cut off between the moves, with no old files before",
         {{"a.exe", "new a"}, {"b.exe.tavo-4242.new", "new b"}},
         {{"a.exe", "new a"}},
         before + removed("b.exe.tavo-4242.new")},
        {"names of other shapes are not ours",
         {{"a.exe", "a"},
          {"b.exe", "b"},
          {"a.exe.tavo-12x.new", "1"},
          {"a.exe.tavo-.old", "2"},
          {"c.exe.tavo-7.new", "3"},
          {"a.exe.tavo-7.new.bak", "4"},
          {"A.EXE.tavo-7.old", "5"}},
         {{"a.exe", "a"},
          {"b.exe", "b"},
          {"a.exe.tavo-12x.new", "1"},
          {"a.exe.tavo-.old", "2"},
          {"c.exe.tavo-7.new", "3"},
          {"a.exe.tavo-7.new.bak", "4"},
          {"A.EXE.tavo-7.old", "5"}},
         ""},
    };
    for (const auto& c : cases) {
        // The files made by SetUp have to go, since some layouts lack a.exe or b.exe on purpose.
        fs::remove_all("out");
        fs::create_directory("out");
        bool linked = true;
        for (const auto& [name, text] : c.left) {
            if (text[0] != '=') writeFile("out/" + name, text);
        }
        // Links come in a second pass, because the file they point to must exist first.
        for (const auto& [name, text] : c.left) {
            std::error_code error;
            // Dropping the "=" leaves the target's name: "=a.exe" links to out/a.exe.
            if (text[0] == '=') fs::create_hard_link("out/" + text.substr(1), "out/" + name, error);
            linked = linked && !error;
        }
        // Without its links a layout would test a different state, so the case is recorded as
        // failed and the loop goes on to the next.
        if (!linked) {
            ADD_FAILURE() << "no hard links here: " << c.what;
            continue;
        }
        std::ostringstream report;
        io::file::recoverInterrupted({"out\\a.exe", "out\\b.exe"}, report);
        // Collected into the same kind of map as the expected layout, so that one comparison finds
        // missing, extra and changed files.
        Layout found;
        for (const auto& entry : fs::directory_iterator("out"))
            found[entry.path().filename().string()] = readFile(entry.path().string());
        EXPECT_EQ(c.expected, found) << c.what;
        EXPECT_EQ(c.report, report.str()) << c.what;
    }
}

// Another program opens the second old file without delete sharing after the
// check, while the new files are written (a scanner can): what the message
// says stands on the disk is what stands there.
TEST_F(FileSetTest, AFileHeldDuringTheMovesIsReportedAsItStands) {
#ifdef _WIN32
    HANDLE held = INVALID_HANDLE_VALUE;
    NewFile second = newFile("out\\b.exe", "new b");
    // The original callback is copied out before second.write is replaced; calling second.write
    // from inside the new callback would recurse without end.
    const auto write = second.write;
    second.write = [&](const std::string& temporaryName) {
        // FILE_SHARE_DELETE is left out, so Windows refuses to rename or delete out\b.exe while
        // this handle is open. Opening it inside the callback places the hold during the writing
        // of the new files.
        held = CreateFileW(L"out\\b.exe", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return write(temporaryName);
    };
    const std::string message = messageOf<CouldNotSaveFileException>([&] {
        io::file::writeAsOne({newFile("out\\a.exe", "new a"), second});
    });
    // Without a real handle nothing was held, and the checks below would prove nothing.
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    const std::string old = "out\\b.exe.tavo-" + std::to_string(platform::processId()) + ".old";
    EXPECT_EQ("old a", readFile("out/a.exe")) << message;
    EXPECT_EQ("old b", readFile("out/b.exe")) << message;
    // Two endings are accepted. If a second name of the held file was made and could not be
    // removed, the message must say so; otherwise it must say that no file was changed. In both,
    // the two targets hold their old text.
    if (fs::exists(old)) {
        EXPECT_EQ("\nThe old files could not all be put back:\nout\\b.exe is the old file; " + old +
                      " is a second name of it.",
                  message.substr(message.find("\nThe old files")))
            << message;
    } else {
        EXPECT_EQ("\nThe old files were put back: no file was changed.",
                  message.substr(message.rfind('\n')))
            << message;
    }
    // Closed before the scratch directory goes away, since an open handle would keep the file from
    // being deleted.
    CloseHandle(held);
    // The first 24 characters are exactly the folder and the two targets (4 + 10 + 10); a
    // remaining .old file sorts after them and is tolerated here.
    EXPECT_EQ("out out/a.exe out/b.exe ", listing(".").substr(0, 24)) << message;
#else
    GTEST_SKIP() << "only Windows keeps a file from being deleted";
#endif
}

TEST_F(FileSetTest, AFolderOfATemporaryNameIsLeftAlone) {
    // The name fits the pattern of a leftover, but a folder stands there. It must neither be
    // removed nor make the old files count as interrupted, so the report stays empty.
    fs::create_directories("out/a.exe.tavo-4242.new/inside");
    std::ostringstream report;
    io::file::recoverInterrupted({"out\\a.exe", "out\\b.exe"}, report);
    EXPECT_EQ("", report.str());
    EXPECT_TRUE(fs::is_directory("out/a.exe.tavo-4242.new/inside"));
    EXPECT_EQ("old a", readFile("out/a.exe"));
}

}  // namespace
