/*
 * Takes the folder lock inside the constructor by polling the platform lock until an attempt
 * settles the matter or the deadline passes. Success and a missing folder both return normally, so
 * an existing object does not prove that a lock is held; the other outcomes throw.
 */
#include "io/file/FolderLock.h"

#include <sstream>
#include <thread>

#include "io/file/FileExceptions.h"
#include "io/file/FileHelper.h"

namespace io {
namespace file {

FolderLock::FolderLock(const std::string& folder, std::chrono::milliseconds wait,
                       std::ostream& report) {
    // The steady clock keeps the wait unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool waiting = false;
    for (;;) {
        switch (_lock.tryLock(folder)) {
            case platform::FolderLock::Result::locked:
            case platform::FolderLock::Result::noFolder:
                return;
            case platform::FolderLock::Result::denied:
                throw CouldNotSaveFileException(FileHelper::createErrorMessage(
                    "Could not lock the output folder against other runs of tavo: permission "
                    "denied. Nothing was written.",
                    folder, "None."));
            case platform::FolderLock::Result::failed:
                throw CouldNotSaveFileException(FileHelper::createErrorMessage(
                    "Could not lock the output folder against other runs of tavo. Nothing was "
                    "written.",
                    folder, "None."));
            case platform::FolderLock::Result::busy:
                // This leaves the switch, not the loop, and goes on to the deadline test.
                break;
        }
        // Tested after an attempt, so a wait of zero still tries once and then throws without the
        // waiting message.
        if (std::chrono::steady_clock::now() >= deadline) {
            std::ostringstream seconds;
            // Dividing as a double keeps fractions: 1500 ms reads as 1.5.
            seconds << static_cast<double>(wait.count()) / 1000;
            throw CouldNotSaveFileException(
                "Another run of tavo is writing into the output folder " +
                platform::displayPath(folder) + " and did not finish within " + seconds.str() +
                " seconds. Run tavo again when it is done. Nothing was written.");
        }
        if (!waiting) {
            report << "Another run of tavo is writing into " << platform::displayPath(folder)
                   << "; waiting for it." << std::endl;
            waiting = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace file
}  // namespace io
