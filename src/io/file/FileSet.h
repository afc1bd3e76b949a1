// Files written as one set: afterwards either every file is the new one, or
// every file is exactly as it was.
#ifndef TAVO_IO_FILE_FILESET_H
#define TAVO_IO_FILE_FILESET_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Kernel32.h"

namespace io {
namespace file {

// One file of a set: where it goes, how many bytes it will hold, and how
// they are written into a new file of another name (done, openFailed or
// writeFailed, with the last error set on failure).
struct NewFile {
    std::string name;  // Windows form
    uint64_t size;
    std::function<platform::CopyResult(const std::string& temporaryName)> write;
};

// Writes each file to a temporary file beside it and checks that each was
// written whole; then moves them into place one after another, each old
// file kept under a temporary name until all are in place, and removed
// after. A link at a name is replaced, never written through.
//
// Before anything is written, a name where a folder (or anything but a file
// or link) stands, and a file that a running program holds, are refused.
// On any failure the temporary files are removed and the old files put
// back, and CouldNotSaveFileException says which file failed and the
// system's reason. Should an old file fail to go back, the message names
// the files that are new.
void writeAsOne(const std::vector<NewFile>& files);

// How writing a whole set at once went: done, or which file failed and how
// (openFailed or writeFailed, with the last error set).
struct SetWriteResult {
    platform::CopyResult result;
    size_t failed;
};

// The same, with every file written by one writer into its temporary name,
// for bytes that are read once for all of them; the files' own writers are
// not used. (The form above is this one with a writer that calls each
// file's own in turn.)
void writeAsOne(const std::vector<NewFile>& files,
                const std::function<SetWriteResult(const std::vector<std::string>&)>& writeAll);

}  // namespace file
}  // namespace io

#endif
