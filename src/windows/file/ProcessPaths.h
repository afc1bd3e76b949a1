#ifndef TAVO_WINDOWS_FILE_PROCESSPATHS_H
#define TAVO_WINDOWS_FILE_PROCESSPATHS_H

#include <string>

namespace windows {
namespace file {

// The full path of the running program's executable, as the system gives it
// (at most 1024 bytes of UTF-8). Throws CouldNotGetModuleFileNameException.
std::string getModuleFileName();

// The current directory of the process followed by one added backslash.
// Throws CouldNotGetCurrentDirectoryException, also when the directory is
// longer than 1024 bytes.
std::string getCurrentDirectory();

}  // namespace file
}  // namespace windows

#endif
