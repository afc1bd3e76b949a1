// The lock a run holds on the folder it writes into, so that two runs never
// write there at once: taken before what an earlier run left is put right,
// held until the files are written.
#ifndef TAVO_IO_FILE_FOLDERLOCK_H
#define TAVO_IO_FILE_FOLDERLOCK_H

#include <chrono>
#include <ostream>
#include <string>

#include "platform/Kernel32.h"

namespace io {
namespace file {

class FolderLock {
public:
    // Locks the folder named in Windows form (see platform::FolderLock: the
    // system drops it when the process ends, and no file stays). While
    // another process holds it, says so once on report and tries again for
    // up to wait. Throws CouldNotSaveFileException when the folder is still
    // held after that, or cannot be opened (permission denied, with the
    // system's reason). A folder that does not exist is not locked: the
    // write into it says what is wrong.
    FolderLock(const std::string& folder, std::chrono::milliseconds wait, std::ostream& report);

private:
    platform::FolderLock _lock;
};

}  // namespace file
}  // namespace io

#endif
