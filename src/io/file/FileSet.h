// Files written as one set: afterwards either every file is the new one, or
// every file is exactly as it was.
#ifndef TAVO_IO_FILE_FILESET_H
#define TAVO_IO_FILE_FILESET_H

#include <cstdint>
#include <functional>
#include <ostream>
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

// Writes each file to a temporary file beside it (NAME.tavo-PID.new) and
// checks that each was written whole; then moves them into place one after
// another, in the order given, each old file kept under a second name
// (NAME.tavo-PID.old: a hard link, or the file moved aside where the file
// system has no hard links) until all are in place, and removed after. A
// link at a name is replaced, never written through.
//
// An interrupt (see platform::removeOnInterrupt) while the files are written
// removes the temporary files; the moves and a roll-back are done whole
// before it takes effect. A process killed outright leaves its temporary
// files for recoverInterrupted.
//
// Before anything is written, a name where a folder (or anything but a file
// or link) stands, and a file that a running program holds, are refused.
// On any failure the temporary files are removed and the old files put
// back, and CouldNotSaveFileException says which file failed and the
// system's reason. Should an old file fail to go back, the message says for
// each such name what stands there and under which name the old file is.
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

// Puts right what an earlier writing of the same set (names in the order
// writeAsOne was given them), killed before it ended, left beside the files:
// only files of the temporary names' shape above, for these names. Each
// process's leftovers are read on their own:
//  - no new temporary file left: every file had been moved into place; the
//    kept old files are removed and the new files stay;
//  - otherwise the set was not complete: each kept old file goes back to its
//    name where the new file had taken it (or where the old one had been
//    moved aside); one that is a second name of a file still in place is
//    removed; then the new temporary files are removed.
// A file moved into a place where none stood before cannot be told from one
// that was never touched: it stays (the next writing of the set replaces
// it). One line on report for each run found and for each file moved or
// removed; interrupts wait until all is done. Throws
// CouldNotSaveFileException when a file cannot be moved or removed, or the
// folder cannot be read; a missing folder holds nothing to put right.
void recoverInterrupted(const std::vector<std::string>& names, std::ostream& report);

}  // namespace file
}  // namespace io

#endif
