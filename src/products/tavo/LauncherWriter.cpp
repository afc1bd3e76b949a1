#include "products/tavo/LauncherWriter.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "io/file/FileExceptions.h"
#include "io/file/FileHelper.h"
#include "io/file/FileSet.h"
#include "io/file/FolderLock.h"
#include "platform/Kernel32.h"

using std::string;

namespace tavo {

namespace {

using io::file::SetWriteResult;
using platform::CopyResult;

// How long a run waits for another that writes into the same folder.
const std::chrono::milliseconds folderLockWait(5000);

// One launcher image into a new file. An unbranded launcher is the template
// with patches: it is written from the template's loaded contents without a
// copy of them.
CopyResult writeImage(const LauncherImage& image, io::file::FileContents& templateContents,
                      const string& name) {
    if (!image.ownsBase()) {
        return io::file::FileHelper::writeNewCopy(name, templateContents, image.size(),
                                                  image.patches);
    }
    const string bytes = image.bytes();
    return platform::writeNewFile(name, bytes.data(), bytes.size());
}

// The launchers with the jar after each image, into the new files names.
// The jar is read once, in chunks that go to every file and into every
// checksum, which go on from each image's own word sum; each checksum is
// written last.
SetWriteResult writeWithJar(const std::vector<LauncherImage>& images, const EmbeddedJar& jar,
                            const std::vector<string>& names) {
    const size_t count = images.size();
    std::unique_ptr<platform::OutputFile[]> out(new platform::OutputFile[count]);
    std::vector<uint64_t> sums(count);
    for (size_t i = 0; i < count; ++i) {
        if (!out[i].create(names[i])) return SetWriteResult{CopyResult::openFailed, i};
    }
    for (size_t i = 0; i < count; ++i) {
        sums[i] = images[i].patchedWordSum;
        const string bytes = images[i].bytes();
        if (!out[i].append(bytes.data(), bytes.size()))
            return SetWriteResult{CopyResult::writeFailed, i};
    }
    // From the source that was checked, not the file that now has its name.
    const size_t chunkSize = 1 << 20;
    string chunk;
    for (uint64_t done = 0; done < jar.entriesLength;) {
        const size_t length =
            static_cast<size_t>(std::min<uint64_t>(chunkSize, jar.entriesLength - done));
        if (!jar.source->readAt(done, length, chunk)) {
            throw io::file::CouldNotLoadFileException(io::file::FileHelper::createErrorMessage(
                "An error occured while trying to load the file.", jar.path, "ios::failbit set"));
        }
        const std::string_view bytes(chunk.data(), length);
        for (size_t i = 0; i < count; ++i) {
            if (!out[i].append(bytes.data(), bytes.size()))
                return SetWriteResult{CopyResult::writeFailed, i};
            sums[i] += windows::pe::wordSumAt(bytes, images[i].size() + done);
        }
        done += length;
    }
    for (size_t i = 0; i < count; ++i) {
        uint64_t length = images[i].size() + jar.entriesLength;
        bool written = true;
        jar.writeTail(images[i].size(), [&](std::string_view piece) {
            written = written && out[i].append(piece.data(), piece.size());
            sums[i] += windows::pe::wordSumAt(piece, length);
            length += piece.size();
        });
        if (!written) return SetWriteResult{CopyResult::writeFailed, i};
        string field(4, '\0');
        windows::pe::writeUint32(&field[0], windows::pe::foldChecksum(sums[i], length));
        if (!out[i].writeAt(images[i].checksumOffset, field.data(), field.size()) ||
            !out[i].close())
            return SetWriteResult{CopyResult::writeFailed, i};
    }
    return SetWriteResult{CopyResult::done, 0};
}

}  // namespace

void writeLaunchers(const string& outputDirectory, const std::vector<LauncherImage>& images,
                    io::file::FileContents& templateContents, const EmbeddedJar* jar,
                    std::ostream& report) {
    std::vector<io::file::NewFile> files;
    for (const LauncherImage& image : images) {
        const uint64_t size = jar ? jar->launcherLength(image.size()) : image.size();
        files.push_back({outputDirectory + "\\" + image.kind->fileName, size, nullptr});
    }
    // An interrupted run may have written another set of kinds than this one.
    std::vector<string> leftBehind;
    for (const LauncherKind* kind : everyLauncherKind)
        leftBehind.push_back(outputDirectory + "\\" + kind->fileName);
    const io::file::FolderLock lock(outputDirectory, folderLockWait, report);
    io::file::recoverInterrupted(leftBehind, report);
    io::file::writeAsOne(files, [&](const std::vector<string>& names) {
        if (jar) return writeWithJar(images, *jar, names);
        for (size_t i = 0; i < images.size(); ++i) {
            const CopyResult result = writeImage(images[i], templateContents, names[i]);
            if (result != CopyResult::done) return SetWriteResult{result, i};
        }
        return SetWriteResult{CopyResult::done, 0};
    });
}

}  // namespace tavo
