/*
 * Exercises loading, saving, whole-file reading and patched copying against real files, comparing
 * the bytes, the exception texts and what is left on disk. The fixture tests work with relative
 * names next to a ScratchDirectory member, and put files in place or read them back with writeFile
 * and readFile, so the code under test is not used to check itself. Where a failure is expected,
 * messageOf yields the exception's text, and expectFileError checks it when it carries a system
 * error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "io/file/FileExceptions.h"
#include "io/file/FileHelper.h"
#include "io/file/FileLoader.h"
#include "io/file/FileSaver.h"
#include "platform/errorresources/SystemErrors.h"
#include "support/TestSupport.h"
#include "windows/file/ProcessPaths.h"

using io::file::CouldNotLoadFileException;
using io::file::CouldNotSaveFileException;
using io::file::FileHelper;
using io::file::noExtraFlags;
using testing_support::messageOf;
using testing_support::readFile;
using testing_support::ScratchDirectory;
using testing_support::writeFile;

namespace {

// Checks the context block every file failure ends in. The system's wording
// differs between systems; what counts is that a real error was read.
// How the messages show a path and end the system's text: as Windows does
// on Windows, as Linux does elsewhere.
#ifdef _WIN32
const char* const kSystemLineEnd = "\r\n";
std::string shown(const std::string& path) {
    return path;
}
#else
const char* const kSystemLineEnd = "\n";
// Taken by value because the slashes are replaced in place: "no_such_dir\out.bin" becomes
// "no_such_dir/out.bin" in the copy, and the caller's string keeps its backslash.
std::string shown(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}
#endif

// The system's wording cannot be predicted, so the message is checked around it: head must stand
// at the start, tail at the end, and what lies between is taken as the reason.
void expectFileError(const std::string& message, const std::string& sentence,
                     const std::string& filename, const std::string& cause) {
    const std::string head =
        sentence + "\nFilename: '" + shown(filename) +
        "'\nCurrent Working Directory: " + shown(windows::file::getCurrentDirectory()) +
        "\nSystem error message: ";
    // The parentheses make a std::string first; without them two char pointers would be added,
    // which does not compile.
    const std::string tail = kSystemLineEnd + ("\nC++ exception: " + cause);
    EXPECT_EQ(0u, message.find(head)) << message;
    // Must be an ASSERT: with a message shorter than tail, the unsigned subtraction below would
    // wrap and substr would throw. Being strictly greater also guarantees a reason of at least one
    // character.
    ASSERT_GT(message.size(), head.size() + tail.size()) << message;
    EXPECT_EQ(tail, message.substr(message.size() - tail.size())) << message;
    const std::string reason =
        message.substr(head.size(), message.size() - tail.size() - head.size());
    // A newline here would mean that further lines had slipped in between the system's text and
    // the C++ cause.
    EXPECT_EQ(std::string::npos, reason.find('\n')) << reason;
    // Error 0 stands for no error. If another call reset the error before it was read, the reason
    // would be that text, so it is rebuilt in the shape map returns and must differ.
    EXPECT_NE(SystemErrors::map(0), "System error message: " + reason + kSystemLineEnd)
        << "the error of the failed call was lost";
}

class FileHelperTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for every test, so no test sees another's files.
    ScratchDirectory scratch;
};

TEST_F(FileHelperTest, LoadsWholeFileOrItsFirstBytes) {
    // The length 8 is needed because the literal holds zero bytes; without it the string would end
    // after "a". The "\r\n" and the lone "\r" would show up any text-mode translation.
    const std::string bytes("a\0b\r\nc\r\0", 8);
    writeFile("data.bin", bytes);
    // A count of 0 asks for the whole file, a count equal to the size is still allowed, and 3
    // gives just "a\0b".
    EXPECT_EQ(bytes, FileHelper::load("data.bin", 0));
    EXPECT_EQ(bytes, FileHelper::load("data.bin", 8));
    EXPECT_EQ(bytes.substr(0, 3), FileHelper::load("data.bin", 3));
    writeFile("empty.bin", "");
    EXPECT_EQ("", FileHelper::load("empty.bin", 0));
}

TEST_F(FileHelperTest, WindowsFormNamesOpenHere) {
    std::filesystem::create_directory("sub");
    writeFile("sub/x.bin", "xyz");
    EXPECT_EQ("xyz", FileHelper::load(".\\sub\\x.bin", 0));
    // After C++ escaping the name holds two backslashes in a row, which must act as one separator.
    FileHelper::save("sub\\\\y.bin", "new", noExtraFlags);
    EXPECT_EQ("new", readFile("sub/y.bin"));
}

TEST_F(FileHelperTest, MissingFileMessage) {
    const std::string message =
        messageOf<CouldNotLoadFileException>([] { FileHelper::load("missing.bin", 0); });
    expectFileError(message, "An error occured when trying to open the file for reading.",
                    "missing.bin", "ios::failbit set");
}

TEST_F(FileHelperTest, DirectoryIsNotAFileToLoad) {
    std::filesystem::create_directory("folder");
    // Linux lets a directory be opened for reading and fails only on the read, yet the message
    // expected here is the same as for a file that cannot be opened.
    const std::string message =
        messageOf<CouldNotLoadFileException>([] { FileHelper::load("folder", 0); });
    expectFileError(message, "An error occured when trying to open the file for reading.", "folder",
                    "ios::failbit set");
}

TEST_F(FileHelperTest, CountLargerThanFileNamesBothNumbers) {
    writeFile("four.bin", "1234");
    const std::string message =
        messageOf<CouldNotLoadFileException>([] { FileHelper::load("four.bin", 10); });
    // This failure is found by comparing numbers, not by a failed system call, so the text has no
    // system error to check and expectFileError does not fit; its last line gives the cause as
    // "None."
    const std::string sentence =
        "Tried to read a larger number of bytes from a file that it contained. Tried to read : 10 "
        "File size: 4\nFilename: 'four.bin'";
    EXPECT_EQ(0u, message.find(sentence)) << message;
    EXPECT_EQ("\nC++ exception: None.", message.substr(message.rfind('\n')));
}

TEST_F(FileHelperTest, SaveCreatesTruncatesAndKeepsBytes) {
    // Bytes that text mode would alter or stop at: a zero, a line end and 0x1A, which Windows text
    // streams take as the end of the file.
    const std::string bytes("\0\r\n\x1a\xff", 5);
    // The longer content goes first, so that a save that did not truncate would leave its tail
    // behind the 5 bytes.
    FileHelper::save("out.bin", "a much longer earlier content", noExtraFlags);
    FileHelper::save("out.bin", bytes, noExtraFlags);
    EXPECT_EQ(bytes, readFile("out.bin"));
    // Saving nothing must still leave a file, of size 0.
    FileHelper::save("out.bin", "", noExtraFlags);
    EXPECT_TRUE(std::filesystem::exists("out.bin"));
    EXPECT_EQ(0u, std::filesystem::file_size("out.bin"));
}

TEST_F(FileHelperTest, SaveHonoursExtraFlags) {
    FileHelper::save("log.txt", "one", noExtraFlags);
    FileHelper::save("log.txt", "two", std::ios::app);
    EXPECT_EQ("onetwo", readFile("log.txt"));
    // With in added to an output stream the file is neither truncated nor appended to: writing
    // starts at offset 0, so "X" replaces only the "o" of "onetwo".
    FileHelper::save("log.txt", "X", std::ios::in);
    EXPECT_EQ("Xnetwo", readFile("log.txt"));
}

TEST_F(FileHelperTest, SaveIntoMissingDirectoryFailsToOpen) {
    const std::string message = messageOf<CouldNotSaveFileException>(
        [] { FileHelper::save("no_such_dir\\out.bin", "x", noExtraFlags); });
    expectFileError(message, "An error occured when trying to open the file for writing.",
                    "no_such_dir\\out.bin", "ios::failbit set");
    // Saving does not make missing parent folders.
    EXPECT_FALSE(std::filesystem::exists("no_such_dir"));
}

TEST_F(FileHelperTest, FullDiskIsAWriteFailureNotASuccess) {
    // On Linux this device can be opened, but writes to it fail as on a full disk.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // The ten bytes fit into a stream's buffer, so the error can come as late as the flush; a save
    // that checked only the write call would report success.
    const std::string message = messageOf<CouldNotSaveFileException>(
        [] { FileHelper::save("/dev/full", "small data", noExtraFlags); });
    EXPECT_EQ(0u, message.find("An error occured when trying to write the file.\n")) << message;
    EXPECT_EQ("\nC++ exception: ios::badbit set", message.substr(message.rfind('\n')));
}

TEST_F(FileHelperTest, LoadWholeGivesTheBytesAndNeverChangesTheFile) {
    std::string bytes(100000, '\0');
    // The term i / 256 shifts the pattern by one in each 256-byte block: byte 0 is 0, byte 256 is
    // 1. A neighbouring block read in its place would therefore be noticed.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
    for (const std::string& content : {bytes, std::string("x"), std::string()}) {
        writeFile("t.bin", content);
        io::file::FileContents contents;
        FileHelper::loadWhole("t.bin", contents);
        // Stops the test on a wrong size, before data() is read for that many bytes.
        ASSERT_EQ(content.size(), contents.size());
        EXPECT_EQ(content, std::string(contents.data(), contents.size()));
        // An empty file has no first byte to change.
        if (contents.size() > 0) contents.data()[0] ^= 1;
        EXPECT_EQ(content, readFile("t.bin")) << "changes stay in memory";
    }
    io::file::FileContents none;
    const std::string message =
        messageOf<CouldNotLoadFileException>([&] { FileHelper::loadWhole("none.bin", none); });
    expectFileError(message, "An error occured when trying to open the file for reading.",
                    "none.bin", "ios::failbit set");
}

TEST_F(FileHelperTest, NewCopyHasThePatchesInOrderAndLeavesTheSourceAsItWas) {
    std::string original(70000, 'o');
    // "<START>" is 7 characters long, so the size stays 70000.
    original.replace(30000, 7, "<START>");
    writeFile("template.bin", original);
    io::file::FileContents contents;
    FileHelper::loadWhole("template.bin", contents);
    // The second patch overlaps the first and wins there.
    const util::Patches patches = {{30000, "patched"}, {30005, "ED!"}, {2, "x"}};
    EXPECT_EQ(platform::CopyResult::done,
              FileHelper::writeNewCopy("out.bin", contents, original.size(), patches));
    // "patched" covers 30000 to 30006 and "ED!" 30005 to 30007, so together they change 8 bytes:
    // "patch", then "ED!" over "ed" and one byte of the original. The last patch lies before the
    // others, so offsets need not ascend.
    std::string expected = original;
    expected.replace(30000, 8, "patchED!");
    expected[2] = 'x';
    EXPECT_EQ(expected, readFile("out.bin"));
    // A shorter copy: only its first bytes.
    EXPECT_EQ(platform::CopyResult::done,
              FileHelper::writeNewCopy("short.bin", contents, 100, {{2, "x"}}));
    EXPECT_EQ(expected.substr(0, 100), readFile("short.bin"));
    // Both copies were made from the same contents, so neither the file nor the memory may keep a
    // patch once a call returns.
    EXPECT_EQ(original, readFile("template.bin"));
    EXPECT_EQ(original, std::string(contents.data(), contents.size())) << "patches taken back";
}

TEST_F(FileHelperTest, NewCopyNeverOverwritesAndTellsWhyItFailed) {
    writeFile("template.bin", std::string(5000, 't'));
    writeFile("there.bin", "keep");
    io::file::FileContents contents;
    FileHelper::loadWhole("template.bin", contents);
    EXPECT_EQ(platform::CopyResult::openFailed,
              FileHelper::writeNewCopy("there.bin", contents, 5000, {}));
    // The result tells only the step that failed; the cause is left in GetLastError, and is read
    // before readFile makes system calls of its own.
    EXPECT_NE(0u, GetLastError());
    EXPECT_EQ("keep", readFile("there.bin"));
    EXPECT_EQ(platform::CopyResult::openFailed,
              FileHelper::writeNewCopy("no_dir\\out.bin", contents, 5000, {}));
    EXPECT_NE(0u, GetLastError());
}

TEST_F(FileHelperTest, DefaultLoaderAndSaverDelegate) {
    io::file::DefaultFileLoader loader;
    io::file::DefaultFileSaver saver;
    // Calling through the base references shows that the defaults can be used wherever the
    // interfaces are expected.
    const io::file::FileSaver& asSaver = saver;
    const io::file::FileLoader& asLoader = loader;
    asSaver.save("d.bin", std::string("d\0d", 3), noExtraFlags);
    EXPECT_EQ(std::string("d\0d", 3), asLoader.load("d.bin", 0));
    EXPECT_THROW(asLoader.load("nothing.bin", 0), CouldNotLoadFileException);
}

}  // namespace
