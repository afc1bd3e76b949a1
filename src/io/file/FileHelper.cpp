/*
 * Loads files, wholly or in part, saves bytes, and writes patched copies of loaded files. A load
 * opens a stream, lets bytesToLoad measure it and settle the count, then fills a string; loadWhole
 * first tries to map the file instead. A save checks the size, opens, writes and flushes. Stream
 * and size failures are thrown with a text from createErrorMessage, which reads the system's last
 * error and so must run soon after the failed call. writeNewCopy returns a platform::CopyResult
 * instead.
 */
#include "io/file/FileHelper.h"

#include <vector>

#include "io/file/FileExceptions.h"
#include "io/file/FileLoader.h"
#include "io/file/FileSaver.h"
#include "platform/Kernel32.h"
#include "platform/errorresources/SystemErrors.h"
#include "util/Assertion.h"
#include "util/Helpers.h"
#include "windows/file/ProcessPaths.h"
#include "windows/file/WindowsFileException.h"

namespace io {
namespace file {

namespace {

// The cause given for failures found by comparing sizes, where no stream operation went wrong.
const char* const noCause = "None.";

// The bits are asked from the most to the least serious, as several may be set at once: a read
// that hits the end early sets eofbit and failbit, and is reported as failbit.
std::string streamFailureText(const std::ios& stream) {
    if (stream.rdstate() & std::ios::badbit) return "ios::badbit set";
    if (stream.rdstate() & std::ios::failbit) return "ios::failbit set";
    return "ios::eofbit set";
}

std::string decimal(uint64_t value) {
    return std::to_string(value);
}

}  // namespace

std::string FileHelper::createErrorMessage(const std::string& message, const std::string& filename,
                                           const std::string& cause) {
    // Has to come first: the calls below may change the last error, and the message would then
    // describe the wrong failure.
    const DWORD error = GetLastError();
    const std::string systemText = SystemErrors::map(static_cast<int>(error));
    std::string directory;
    // A failure here becomes part of the text, so that it doesn't replace the failure being
    // reported.
    try {
        directory = platform::displayPath(windows::file::getCurrentDirectory());
    } catch (const windows::file::CouldNotGetCurrentDirectoryException& e) {
        directory = "Couldn't get the current directory. Exception: " + e.getMessage();
    }
    // Paths as this system's users write them; the names stay as given
    // everywhere else.
    return message + "\nFilename: '" + platform::displayPath(filename) + "'" +
           "\nCurrent Working Directory: " + directory + "\n" + systemText +
           "\nC++ exception: " + cause;
}

// Stream failures are checked right after each stream operation rather than
// thrown by the stream: unwinding an exception may reset the system's last
// error before the message could read it.

void FileHelper::openForReading(std::ifstream& in, const std::string& filename) {
    try {
        platform::openFile(in, filename, std::ios::in | std::ios::binary);
    } catch (...) {
        ASSERT(false);
        throw;
    }
    if (!in.is_open() || in.fail()) {
        // Makes sure that streamFailureText finds a failure bit even when the file is merely not
        // open.
        in.setstate(std::ios::failbit);
        throw CouldNotLoadFileException(
            createErrorMessage("An error occured when trying to open the file for reading.",
                               filename, streamFailureText(in)));
    }
}

void FileHelper::openForWriting(std::ofstream& out, const std::string& filename,
                                std::ios_base::openmode extraFlags) {
    try {
        // By the standard's rules, out without app or in empties an existing file, so extraFlags
        // decides whether old content survives.
        platform::openFile(out, filename, std::ios::out | std::ios::binary | extraFlags);
    } catch (...) {
        ASSERT(false);
        throw;
    }
    if (!out.is_open() || out.fail()) {
        out.setstate(std::ios::failbit);
        throw CouldNotSaveFileException(
            createErrorMessage("An error occured when trying to open the file for writing.",
                               filename, streamFailureText(out)));
    }
}

// Measures by seeking to the end, then returns to where the stream stood, so that a following read
// starts at the same place. The result is the whole file's size, not what is left after that
// place.
int64_t FileHelper::getFileSize(std::ifstream& in, const std::string& filename) {
    int64_t sz = -1;
    bool failed = false;
    try {
        const std::streampos start = in.tellg();
        in.seekg(0, std::ios::end);
        sz = static_cast<int64_t>(in.tellg());
        // Noted before seeking back, which is pointless on a failed stream; the seek back is then
        // checked as well.
        failed = in.fail();
        if (!failed) in.seekg(start);
        failed = failed || in.fail();
    } catch (...) {
        ASSERT(false);
        throw;
    }
    if (failed) {
        throw CouldNotLoadFileException(
            createErrorMessage("An error occured while trying to get the size of the file.",
                               filename, streamFailureText(in)));
    }
    ASSERT(sz >= 0);
    return sz;
}

// A count of 0 asks for the whole file. With a file of 10 bytes, 0 gives 10, 4 gives 4, and 11
// throws.
uint64_t FileHelper::bytesToLoad(std::ifstream& in, const std::string& filename, uint32_t count) {
    const int64_t sz = getFileSize(in, filename);
    // A size the stream could not tell counts as the largest 32-bit size.
    const uint64_t size = sz < 0 ? 0xFFFFFFFFu : static_cast<uint64_t>(sz);

    if (count > size) {
        throw CouldNotLoadFileException(createErrorMessage(
            "Tried to read a larger number of bytes from a file that it contained. Tried to "
            "read : " +
                util::toString(count) + " File size: " + decimal(size),
            filename, noCause));
    }
    const uint64_t toRead = count == 0 ? size : count;
    // The limit applies to the bytes to be read, not to the file, so a short beginning of a file
    // over the limit can still be loaded.
    if (toRead > maxFileSize) {
        throw CouldNotLoadFileException(createErrorMessage(
            "Could not load the file because the file size was too big. The file size is " +
                decimal(toRead) + ". The file cannot be bigger than " +
                util::toString(maxFileSize) + " bytes.",
            filename, noCause));
    }
    return toRead;
}

void FileHelper::readInto(std::ifstream& in, const std::string& filename, size_t count,
                          std::string& bytes) {
    bool complete = true;
    try {
        bytes.assign(count, '\0');
        // With a count of 0 there is nothing to read, and an empty file loads as an empty string.
        if (count != 0) {
            in.read(&bytes[0], static_cast<std::streamsize>(count));
            // Both checks guard against a short read, such as when the file has shrunk since it
            // was measured.
            complete = !in.fail() && static_cast<size_t>(in.gcount()) == count;
        }
    } catch (...) {
        ASSERT(false);
        throw;
    }
    if (!complete) {
        in.setstate(std::ios::failbit);
        throw CouldNotLoadFileException(createErrorMessage(
            "An error occured while trying to load the file.", filename, streamFailureText(in)));
    }
}

std::string FileHelper::load(const std::string& filename, uint32_t count) {
    std::ifstream in;
    openForReading(in, filename);
    const uint64_t toRead = bytesToLoad(in, filename, count);
    std::string result;
    readInto(in, filename, static_cast<size_t>(toRead), result);
    return result;
}

void FileHelper::loadWhole(const std::string& filename, FileContents& contents) {
    std::ifstream in;
    openForReading(in, filename);
    const uint64_t size = bytesToLoad(in, filename, 0);
    contents._filename = filename;
    contents._bytes.clear();
    // The stream has already proved that the file opens and has an allowed size. When mapping
    // works, _bytes stays empty; an empty file, or one that can't be mapped, is read through the
    // stream, still at its start.
    if (size != 0 && contents._mapping.map(filename, static_cast<size_t>(size))) return;
    readInto(in, filename, static_cast<size_t>(size), contents._bytes);
}

void FileHelper::save(const std::string& filename, const std::string& data,
                      std::ios_base::openmode extraFlags) {
    saveBytes(filename, data.data(), data.size(), extraFlags);
}

void FileHelper::saveBytes(const std::string& filename, const char* data, size_t size,
                           std::ios_base::openmode extraFlags) {
    // Checked before opening, since opening may already empty the existing file.
    if (size > maxFileSize) {
        throw CouldNotSaveFileException(createErrorMessage(
            "Could not save the file because the data size was too big. The data size is " +
                decimal(size) + ". The data cannot be bigger than " + util::toString(maxFileSize) +
                " bytes.",
            filename, noCause));
    }
    std::ofstream out;
    openForWriting(out, filename, extraFlags);
    try {
        out.write(data, static_cast<std::streamsize>(size));
        // Bytes still in the stream's buffer are written here, so that a full
        // disk is reported as a failed write rather than lost at closing.
        if (out.good()) out.flush();
    } catch (...) {
        ASSERT(false);
        throw;
    }
    if (!out.good()) {
        // Any write or flush failure is thus reported as badbit, even if the stream had set only
        // failbit.
        out.setstate(std::ios::badbit);
        throw CouldNotSaveFileException(createErrorMessage(
            "An error occured when trying to write the file.", filename, streamFailureText(out)));
    }
    out.close();
}

// Any result of copyPatchedFile but notAvailable is final, failures included. Otherwise the
// patches are applied to contents in memory, written out and undone, so contents must be writable,
// hold every patch's range, and not be read by others meanwhile.
platform::CopyResult FileHelper::writeNewCopy(const std::string& filename,
                                              FileContents& contents, size_t length,
                                              const util::Patches& patches) {
    const platform::CopyResult copied =
        platform::copyPatchedFile(contents._filename, filename, contents.size(), length, patches);
    if (copied != platform::CopyResult::notAvailable) return copied;
    // What the patches cover, to be put back after the write, in reverse
    // order so that overlapping patches come undone too.
    std::vector<std::string> covered;
    for (const util::Patch& patch : patches) {
        // Saved just before its own patch goes in, so it may hold an earlier patch's bytes. With
        // patches over bytes 0-3 and 2-5, the second saves bytes 2-3 as the first left them;
        // undoing the second, then the first, restores the original.
        covered.emplace_back(contents.data() + patch.offset, patch.bytes.size());
        patch.bytes.copy(contents.data() + patch.offset, patch.bytes.size());
    }
    const platform::CopyResult written =
        platform::writeNewFile(filename, contents.data(), length);
    // Kept across the restoring, so that a caller asking for the last error gets the one left by
    // the write.
    const DWORD error = GetLastError();
    // Tests i before lowering it, so the unsigned index stops after 0 and an empty list does
    // nothing.
    for (size_t i = patches.size(); i-- > 0;)
        covered[i].copy(contents.data() + patches[i].offset, covered[i].size());
    SetLastError(error);
    return written;
}

std::string DefaultFileLoader::load(const std::string& filename, uint32_t count) const {
    return FileHelper::load(filename, count);
}

// Failures reach the caller as CouldNotSaveFileException, just as from FileHelper itself.
void DefaultFileSaver::save(const std::string& filename, const std::string& data,
                            std::ios_base::openmode extraFlags) const {
    FileHelper::save(filename, data, extraFlags);
}

}  // namespace file
}  // namespace io
