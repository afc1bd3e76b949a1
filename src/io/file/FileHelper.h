#ifndef TAVO_IO_FILE_FILEHELPER_H
#define TAVO_IO_FILE_FILEHELPER_H

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/Kernel32.h"
#include "util/Patch.h"

namespace io {
namespace file {

// No extra open-mode flags: the file is created, or emptied and rewritten.
const std::ios_base::openmode noExtraFlags = std::ios_base::openmode();

class FileHelper;

// The bytes of a whole file, loaded by FileHelper::loadWhole: a private,
// copy-on-write view of the file where the system can map it, else a copy.
// Writing to data() never changes the file.
class FileContents {
public:
    FileContents() {}
    FileContents(const FileContents&) = delete;
    FileContents& operator=(const FileContents&) = delete;
    char* data() { return _mapping.data() ? _mapping.data() : &_bytes[0]; }
    const char* data() const { return _mapping.data() ? _mapping.data() : _bytes.data(); }
    size_t size() const { return _mapping.data() ? _mapping.size() : _bytes.size(); }

private:
    friend class FileHelper;
    std::string _filename;
    platform::FileMapping _mapping;  // empty when the bytes were read instead
    std::string _bytes;
};

// Whole-file binary load and save. File names are in Windows form. Every
// failure is thrown with a message that ends in the file name, the current
// directory, the system's text for the last error and the stream failure.
class FileHelper {
public:
    // The largest count that can be loaded or saved.
    static const uint32_t maxFileSize = 2147483647u;

    // The first count bytes of the file, or the whole file when count is 0.
    // Throws CouldNotLoadFileException.
    static std::string load(const std::string& filename, uint32_t count);

    // The whole file, as load(filename, 0) would give it, without copying its
    // bytes where the system can map the file. Same failures as load.
    static void loadWhole(const std::string& filename, FileContents& contents);

    // Writes every byte of data, opened with output, binary and extraFlags.
    // Data larger than maxFileSize is refused before the file is touched.
    // Throws CouldNotSaveFileException.
    static void save(const std::string& filename, const std::string& data,
                     std::ios_base::openmode extraFlags);
    // The same for size bytes at data.
    static void saveBytes(const std::string& filename, const char* data, size_t size,
                          std::ios_base::openmode extraFlags);

    // Writes the first length bytes of contents, with patches applied in
    // order (each within length), as the new file filename, which must not
    // exist yet. Where it can, the system copies the bytes from the file
    // that contents were loaded from; else the patches are applied to
    // contents in memory for the write and taken back after it. Returns
    // done, openFailed or writeFailed, with the last error set on failure.
    static platform::CopyResult writeNewCopy(const std::string& filename, FileContents& contents,
                                             size_t length, const util::Patches& patches);

    // message, then the file name, current directory, system text and cause
    // lines. Reads the last error before anything else.
    static std::string createErrorMessage(const std::string& message, const std::string& filename,
                                          const std::string& cause);

private:
    static void openForReading(std::ifstream& in, const std::string& filename);
    static void openForWriting(std::ofstream& out, const std::string& filename,
                               std::ios_base::openmode extraFlags);
    // The file's length, or -1 when the stream cannot tell it.
    static int64_t getFileSize(std::ifstream& in, const std::string& filename);
    // The number of bytes a load of count bytes reads; throws when the file
    // is smaller than count or the result would be too big.
    static uint64_t bytesToLoad(std::ifstream& in, const std::string& filename, uint32_t count);
    static void readInto(std::ifstream& in, const std::string& filename, size_t count,
                         std::string& bytes);
};

}  // namespace file
}  // namespace io

#endif
