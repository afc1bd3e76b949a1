#include "products/tavo/LauncherWriter.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "io/file/FileExceptions.h"
#include "io/file/FileHelper.h"
#include "io/file/FileSet.h"
#include "platform/Kernel32.h"

using std::string;

namespace tavo {

namespace {

// Writes both launchers into outputDirectory as one: both new, or both as
// they were. An unbranded launcher is the template with patches: it is
// written from the template's loaded contents without a copy of them.
void writeFromTemplate(const string& outputDirectory, LauncherImage (&images)[2],
                       io::file::FileContents& templateContents) {
    std::vector<io::file::NewFile> files;
    for (size_t i = 0; i < 2; ++i) {
        const LauncherImage& image = images[i];
        io::file::NewFile file;
        file.name = outputDirectory + "\\" + launcherKinds[i]->fileName;
        file.size = image.size();
        file.write = [&image, &templateContents](const string& name) {
            if (!image.ownsBase()) {
                return io::file::FileHelper::writeNewCopy(name, templateContents, image.size(),
                                                          image.patches);
            }
            const string bytes = image.bytes();
            return platform::writeNewFile(name, bytes.data(), bytes.size());
        };
        files.push_back(std::move(file));
    }
    io::file::writeAsOne(files);
}

// Writes both launchers with the jar after each image, as one set. The jar
// is read once, in chunks that go to both files and into both checksums;
// each checksum is written last.
void writeWithJar(const string& outputDirectory, const LauncherImage (&images)[2],
                  const EmbeddedJar& jar) {
    std::vector<io::file::NewFile> files;
    string tails[2];
    for (size_t i = 0; i < 2; ++i) {
        tails[i] = jar.tail(images[i].size());
        files.push_back({outputDirectory + "\\" + launcherKinds[i]->fileName,
                         images[i].size() + jar.entriesLength + tails[i].size(), nullptr});
    }
    io::file::writeAsOne(files, [&](const std::vector<string>& names) {
        platform::OutputFile out[2];
        uint64_t sums[2];
        size_t checksumOffsets[2];
        for (size_t i = 0; i < 2; ++i) {
            if (!out[i].create(names[i]))
                return io::file::SetWriteResult{platform::CopyResult::openFailed, i};
        }
        for (size_t i = 0; i < 2; ++i) {
            windows::pe::PeHeaders headers;
            windows::pe::readHeaders(images[i].base, headers);
            checksumOffsets[i] = headers.checksumOffset;
            sums[i] =
                windows::pe::patchedWordSum(images[i].base, windows::pe::wordSum(images[i].base),
                                            headers.checksumOffset, images[i].patches);
            const string bytes = images[i].bytes();
            if (!out[i].append(bytes.data(), bytes.size()))
                return io::file::SetWriteResult{platform::CopyResult::writeFailed, i};
        }
        std::ifstream in;
        platform::openFile(in, jar.path, std::ios::in | std::ios::binary);
        std::vector<char> chunk(1 << 20);
        for (uint64_t done = 0; done < jar.entriesLength;) {
            const size_t count =
                static_cast<size_t>(std::min<uint64_t>(chunk.size(), jar.entriesLength - done));
            in.read(chunk.data(), static_cast<std::streamsize>(count));
            if (!in) {
                throw io::file::CouldNotLoadFileException(io::file::FileHelper::createErrorMessage(
                    "An error occured while trying to load the file.", jar.path,
                    "ios::failbit set"));
            }
            const std::string_view bytes(chunk.data(), count);
            for (size_t i = 0; i < 2; ++i) {
                if (!out[i].append(bytes.data(), bytes.size()))
                    return io::file::SetWriteResult{platform::CopyResult::writeFailed, i};
                sums[i] += windows::pe::wordSumAt(bytes, images[i].size() + done);
            }
            done += count;
        }
        for (size_t i = 0; i < 2; ++i) {
            if (!out[i].append(tails[i].data(), tails[i].size()))
                return io::file::SetWriteResult{platform::CopyResult::writeFailed, i};
            sums[i] += windows::pe::wordSumAt(tails[i], images[i].size() + jar.entriesLength);
            string field(4, '\0');
            windows::pe::writeUint32(&field[0], windows::pe::foldChecksum(sums[i], files[i].size));
            if (!out[i].writeAt(checksumOffsets[i], field.data(), field.size()) || !out[i].close())
                return io::file::SetWriteResult{platform::CopyResult::writeFailed, i};
        }
        return io::file::SetWriteResult{platform::CopyResult::done, 0};
    });
}

}  // namespace

void writeLaunchers(const string& outputDirectory, LauncherImage (&images)[2],
                    io::file::FileContents& templateContents, const EmbeddedJar* jar) {
    if (jar) {
        writeWithJar(outputDirectory, images, *jar);
    } else {
        writeFromTemplate(outputDirectory, images, templateContents);
    }
}

}  // namespace tavo
