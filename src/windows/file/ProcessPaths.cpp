#include "windows/file/ProcessPaths.h"

#include <cstring>

#include "platform/Kernel32.h"
#include "platform/errorresources/SystemErrors.h"
#include "windows/file/WindowsFileException.h"

namespace windows {
namespace file {

namespace {
const DWORD pathBufferSize = 1024;
}

std::string getModuleFileName() {
    char buffer[pathBufferSize];
    const DWORD count = platform::getModuleFileName(buffer, pathBufferSize);
    if (count == 0) {
        const DWORD error = GetLastError();
        throw CouldNotGetModuleFileNameException(
            "Could not get the module filename for the current process: " +
            SystemErrors::map(static_cast<int>(error)));
    }
    // A path cut at the buffer's end ends in the NUL the system put there;
    // that byte is not part of the path.
    const size_t length = strnlen(buffer, count);
    return std::string(buffer, length);
}

std::string getCurrentDirectory() {
    char buffer[pathBufferSize];
    const DWORD count = platform::getCurrentDirectory(pathBufferSize, buffer);
    if (count == 0) {
        const DWORD error = GetLastError();
        throw CouldNotGetCurrentDirectoryException("Couldn't get the current directory.\n " +
                                                   SystemErrors::map(static_cast<int>(error)));
    }
    if (count >= pathBufferSize) {
        // The system answered with the size it needs; the buffer holds no path.
        throw CouldNotGetCurrentDirectoryException("Couldn't get the current directory.\n " +
                                                   SystemErrors::map(ERROR_INSUFFICIENT_BUFFER));
    }
    return std::string(buffer) + "\\";
}

}  // namespace file
}  // namespace windows
