#ifndef TAVO_PLATFORM_KERNEL32_H
#define TAVO_PLATFORM_KERNEL32_H

// The few KERNEL32 calls the tool makes. On Windows this is the real API; on
// other systems it is a small layer of our own with the same contract, so the
// rest of the code is written once, against the Windows names.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "util/Patch.h"

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#else

#include <cstdarg>
#include <cstdint>

typedef uint32_t DWORD;
typedef void* HMODULE;
typedef void* HLOCAL;
typedef char* LPSTR;
typedef const void* LPCVOID;

// Error codes are errno values here.
#define ERROR_INSUFFICIENT_BUFFER 34 /* ERANGE */

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000

// The path of the running executable with every '/' given as '\'. hModule
// must be null (the own module). When nSize is too small the path is cut to
// nSize - 1 bytes and a NUL, nSize is returned and the last error is
// ERROR_INSUFFICIENT_BUFFER. Returns 0 on failure, with the last error set.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// The working directory in the same form. Returns its length without the
// NUL; when the buffer is too small, the size needed (NUL included) and the
// buffer is left alone. Returns 0 on failure, with the last error set.
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);

// The calling thread's last error: errno.
DWORD GetLastError();

// Sets the calling thread's last error: errno.
void SetLastError(DWORD dwErrCode);

// Only the form FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS
// | FORMAT_MESSAGE_FROM_SYSTEM, with lpBuffer pointing at a char* that
// receives a buffer to release with LocalFree. The text is the system's
// description of the code followed by a line feed, as this system ends its
// texts; 0 when it has none.
DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     LPSTR lpBuffer, DWORD nSize, va_list* Arguments);

// Releases a buffer from FormatMessageA. Returns null.
HLOCAL LocalFree(HLOCAL hMem);

#endif

namespace platform {

// How the system's own texts end their lines: CR LF on Windows, LF here.
extern const char* const systemLineEnd;

// A path named in Windows form as this system's users write paths: itself
// on Windows; elsewhere with every '\' given as '/'.
std::string displayPath(const std::string& windowsName);

// Opens a file named in Windows form, as Windows would: elsewhere every '\'
// of the name becomes '/', and a directory is not opened (the stream fails
// and the last error tells why).
void openFile(std::ifstream& stream, const std::string& windowsName, std::ios_base::openmode mode);
void openFile(std::ofstream& stream, const std::string& windowsName, std::ios_base::openmode mode);

// A private, copy-on-write mapping of a whole file: its bytes can be read and
// changed in memory without a copy of the file, and the file never changes.
class FileMapping {
public:
    FileMapping() {}
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Maps the first size bytes (size > 0) of the file named in Windows form.
    // False when the system cannot map it; the caller then reads it instead.
    bool map(const std::string& windowsName, size_t size);
    char* data() const { return static_cast<char*>(_address); }
    size_t size() const { return _size; }

private:
    void unmap();
    void* _address = nullptr;
    size_t _size = 0;
};

// How copyPatchedFile went. On failure the last error tells why.
enum class CopyResult { done, notAvailable, openFailed, writeFailed };

// Writes the file target (created; it must not exist yet) as a copy of the first
// size bytes of the file source, sourceSize bytes long, with patches applied
// in order (each within size). The system copies the bytes itself, without passing them through
// this process. notAvailable: the system has no such means, or source is no
// longer as it was; nothing was reported, and the caller writes the bytes
// itself.
CopyResult copyPatchedFile(const std::string& sourceName, const std::string& targetName,
                           size_t sourceSize, size_t size, const util::Patches& patches);

// The program's arguments, argv[0] included, in UTF-8: on Windows read again
// from the wide command line, so that names outside the ANSI code page
// survive; elsewhere argv as it is.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Makes std::cout show UTF-8 right where it writes to a console that takes
// wide text (Windows); output to a file or pipe stays the UTF-8 bytes.
void showUtf8OnConsole();

// GetModuleFileNameA (own module) and GetCurrentDirectoryA with the same
// contracts, but with the path in UTF-8 whatever the system's code page.
DWORD getModuleFileName(char* buffer, DWORD size);
DWORD getCurrentDirectory(DWORD size, char* buffer);

// What stands at a name, links not followed.
enum class FileKind { missing, file, link, directory, denied, other };

// What stands at the file named in Windows form. denied: the name cannot be
// looked at for lack of permission (a folder on its path cannot be
// searched); other: something else, or it cannot be told for another reason.
// For directory, denied and other, the last error says what stands there or
// why it cannot be told.
FileKind fileKind(const std::string& windowsName);

// The names in the folder named in Windows form, "." and ".." left out, in
// no particular order. False on failure, with the last error set.
bool listFolder(const std::string& windowsName, std::vector<std::string>& names);

// Creates the file named in Windows form, which must not exist yet, and
// writes size bytes of data into it: done, openFailed or writeFailed, with
// the last error set on failure (a full disk says so); a file it created
// stays for the caller to remove.
CopyResult writeNewFile(const std::string& windowsName, const char* data, size_t size);

// The size of the file named in Windows form; -1 on failure, with the last
// error set.
int64_t fileSize(const std::string& windowsName);

// Renames the file from onto to in the same folder, replacing a file or
// link that stands at to (a link is replaced, never written through). False
// on failure, with the last error set.
bool moveReplacing(const std::string& from, const std::string& to);

// Gives the file or link existing a second name in the same folder (a hard
// link), without copying it. False on failure, with the last error set (a
// file system without hard links).
bool linkFile(const std::string& existing, const std::string& newName);

// Removes the file or link. False on failure, with the last error set.
bool removeFile(const std::string& windowsName);

// Whether an existing file cannot be replaced now because another program
// holds it: a running program's own file, as Windows holds it while it
// runs, or a file held open without letting it be deleted (a virus scanner
// can). The last error then says so. Never on systems that do not hold
// files so.
bool fileInUse(const std::string& windowsName);

// An exclusive lock on a folder between processes that take it before they
// change what is in it. The system drops it when the process ends, however
// it ends, and it leaves no file behind: here an advisory lock on the folder
// itself; on Windows a hidden lock file in it, opened without sharing and
// deleted when closed. Held until the object goes.
class FolderLock {
public:
    // locked; busy: another process holds it; noFolder: nothing to lock, the
    // folder does not exist or is not a folder; denied: no permission to
    // open the folder (or make its lock file); failed: another reason. For
    // denied and failed the last error says why.
    enum class Result { locked, busy, noFolder, denied, failed };

    FolderLock() {}
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Tries once, without waiting; may be called again after busy.
    Result tryLock(const std::string& folderWindowsName);

private:
#ifdef _WIN32
    HANDLE _file = INVALID_HANDLE_VALUE;
#else
    int _folder = -1;
#endif
};

// The files to remove should the process be interrupted (Ctrl+C, closing
// its console; elsewhere SIGINT, SIGTERM and SIGHUP): the process then
// removes those of them that exist and ends with a non-zero exit code
// (128 + the signal here; STATUS_CONTROL_C_EXIT on Windows). The list
// replaces the one before; an empty list gives the interrupt back its usual
// effect. A file of the list created while the list stands is removed too,
// even while this process still holds it open.
void removeOnInterrupt(const std::vector<std::string>& windowsNames);

// While one of these lives, an interrupt waits: steps that must not be cut
// in two (moving files into place, putting them back) are done whole, and
// the interrupt takes effect when the last one goes. They nest.
class InterruptsDeferred {
public:
    InterruptsDeferred();
    ~InterruptsDeferred();
    InterruptsDeferred(const InterruptsDeferred&) = delete;
    InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;
};

// A new file being written: bytes go at its end or at an offset already
// written. Closed when it goes.
class OutputFile {
public:
    OutputFile() {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file named in Windows form, which must not exist yet.
    // False on failure, with the last error set.
    bool create(const std::string& windowsName);
    // False on failure, with the last error set (a full disk says so).
    bool append(const char* data, size_t size);
    bool writeAt(uint64_t offset, const char* data, size_t size);
    bool close();

private:
#ifdef _WIN32
    HANDLE _file = INVALID_HANDLE_VALUE;
#else
    int _file = -1;
#endif
    uint64_t _end = 0;
};

// This process's id, for names no other process picks.
unsigned long processId();

}  // namespace platform

#endif
