#ifndef TAVO_IO_FILE_FILEHELPER_H
#define TAVO_IO_FILE_FILEHELPER_H

#include <cstdint>
#include <fstream>
#include <string>

namespace io {
namespace file {

// No extra open-mode flags: the file is created, or emptied and rewritten.
const std::ios_base::openmode noExtraFlags = std::ios_base::openmode();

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

    // Writes every byte of data, opened with output, binary and extraFlags.
    // Data larger than maxFileSize is refused before the file is touched.
    // Throws CouldNotSaveFileException.
    static void save(const std::string& filename, const std::string& data,
                     std::ios_base::openmode extraFlags);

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
};

}  // namespace file
}  // namespace io

#endif
