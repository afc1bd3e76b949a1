/*
 * Carries out the Windows-named calls and the platform helpers with POSIX and Linux system calls,
 * errno serving as the last error. File names come in Windows form and pass through nativeFileName
 * just before the system call; the executable's path and the working directory go back through
 * windowsForm. Since callers read errno after a failure, clean-up calls that could change it are
 * bracketed by saving and restoring it. Removal on interrupt rests on shared globals:
 * removeOnInterrupt swaps the list of names while an InterruptsDeferred blocks the signals whose
 * handler reads it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Kernel32.h"

namespace {

std::string windowsForm(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The name under which a file named in Windows form is opened here.
std::string nativeFileName(std::string windowsName) {
    std::replace(windowsName.begin(), windowsName.end(), '\\', '/');
    return windowsName;
}

// Linux lets a directory be opened for reading and fails only at the first read, so directories
// are turned away before the open. When stat itself fails, the open still runs and reports its own
// error. errno is set last so that nothing in between replaces EISDIR.
template <class Stream>
void openUnlessDirectory(Stream& stream, const std::string& windowsName,
                         std::ios_base::openmode mode) {
    const std::string name = nativeFileName(windowsName);
    struct stat status;
    if (stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        stream.setstate(std::ios::failbit);
        errno = EISDIR;
        return;
    }
    stream.open(name, mode);
}

// Writes all of data at offset; false with errno set on failure.
bool writeAllAt(int fd, const char* data, size_t length, off_t offset) {
    while (length > 0) {
        // pwrite may take fewer bytes than asked: if 4 of 10 go out, the next round writes the
        // other 6 at offset + 4. It does not move the file position, so writes at the end and at
        // earlier offsets can be mixed freely.
        const ssize_t n = pwrite(fd, data, length, offset);
        if (n < 0) {
            // A signal arrived before anything was written; the same piece is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// The error when the own file cannot be found: a code of our own, outside
// errno's range (Windows keeps bit 29 for such codes too).
const int ownFileUnknown = 0x20000001;
const char* const ownFileUnknownText =
    "Neither /proc/self/exe nor the path tavo was started by leads to its own file, "
    "beside which it looks for system/exe_template.exe. Mount /proc "
    "(mount -t proc proc /proc), or start tavo by a path to it (for example "
    "/usr/bin/tavo or ./tavo).";

std::string resolved(const std::string& path) {
    // With a null buffer realpath allocates the result, hence the free below. It fails unless the
    // whole path exists, so an empty string also means that no file is there.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::string();
    std::string result(real);
    std::free(real);
    return result;
}

// The own file without /proc: the path the system started (a shell passes
// the file it found on PATH), else argv[0], looked up on PATH when it holds
// no '/'. Links are resolved; empty when none leads to a file.
std::string ownFileFromStart() {
    const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    std::string path = started != nullptr ? resolved(started) : std::string();
    if (!path.empty()) return path;
    const std::string name = program_invocation_name != nullptr ? program_invocation_name : "";
    if (name.empty()) return std::string();
    if (name.find('/') != std::string::npos) return resolved(name);
    const char* searched = std::getenv("PATH");
    const std::string list = searched != nullptr ? searched : "";
    // The bound is <= so that an empty last entry counts, which on PATH means the working
    // directory. For "/bin:" the first round takes "/bin", then start is 5, the list's length, and
    // the empty folder becomes ".".
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string folder = list.substr(start, end - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return resolved(candidate);
        start = end + 1;
    }
    return std::string();
}

// The signals that interrupt a run, and what the files to remove then are:
// names prepared beforehand, changed only while these signals are blocked,
// so that the handler does nothing but unlink and _exit.
const int interruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
const size_t interruptSignalCount = sizeof interruptSignals / sizeof interruptSignals[0];
// What each signal did before the handlers went in; meaningful only while handlersInstalled is
// true.
struct sigaction earlierActions[interruptSignalCount];
bool handlersInstalled = false;
// Owned here: an array from new[] holding strings from strdup, or null before the first
// removeOnInterrupt.
char** interruptNames = nullptr;
size_t interruptNameCount = 0;

// How deep InterruptsDeferred objects nest, and the mask before the first.
int deferredDepth = 0;
sigset_t maskBeforeDeferring;

// Runs as a signal handler, where only async-signal-safe calls are allowed: no allocation, no
// streams, no exit handlers. Names that do not exist make unlink fail, which is ignored. SIGINT,
// signal 2, ends the process with code 130.
extern "C" void removeAndExit(int signal) {
    for (size_t i = 0; i < interruptNameCount; ++i) unlink(interruptNames[i]);
    _exit(128 + signal);
}

sigset_t interruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : interruptSignals) sigaddset(&set, signal);
    return set;
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    if (hModule != nullptr || lpFilename == nullptr) {
        errno = EINVAL;
        return 0;
    }
    std::string target(4096, '\0');
    ssize_t n;
    for (;;) {
        n = readlink("/proc/self/exe", &target[0], target.size());
        // readlink cuts a long path without saying so, so a completely filled buffer may hold only
        // part of it. A result of 4096 bytes is therefore read again with 8192.
        if (n < 0 || static_cast<size_t>(n) < target.size()) break;
        target.resize(target.size() * 2);
    }
    // Without /proc (an empty chroot, a container) the path tavo was started
    // by has to do.
    target = n >= 0 ? target.substr(0, static_cast<size_t>(n)) : ownFileFromStart();
    if (target.empty()) {
        errno = ownFileUnknown;
        return 0;
    }
    target = windowsForm(target);
    if (nSize == 0) {
        errno = ERANGE;
        return 0;
    }
    // The NUL needs room too: a 10-byte path needs nSize 11. With nSize 10 it is cut to 9 bytes
    // and a NUL, and 10 is returned.
    if (target.size() >= nSize) {
        std::memcpy(lpFilename, target.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        errno = ERANGE;
        return nSize;
    }
    std::memcpy(lpFilename, target.c_str(), target.size() + 1);
    return static_cast<DWORD>(target.size());
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return 0;  // errno set by getcwd
    std::string path = windowsForm(cwd);
    std::free(cwd);
    // The two returns are told apart by comparing with the buffer's length: "\home" gives 6 when
    // it does not fit, counting the NUL, and 5 when it does.
    if (path.size() + 1 > nBufferLength || lpBuffer == nullptr) {
        errno = ERANGE;
        return static_cast<DWORD>(path.size() + 1);
    }
    std::memcpy(lpBuffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

DWORD GetLastError() {
    return static_cast<DWORD>(errno);
}

void SetLastError(DWORD dwErrCode) {
    errno = static_cast<int>(dwErrCode);
}

DWORD FormatMessageA(DWORD dwFlags, LPCVOID /*lpSource*/, DWORD dwMessageId, DWORD /*dwLanguageId*/,
                     LPSTR lpBuffer, DWORD /*nSize*/, va_list* /*Arguments*/) {
    const DWORD supported =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    // Flags are compared for equality, so any extra or absent flag is refused with EINVAL.
    if (dwFlags != supported || lpBuffer == nullptr) {
        errno = EINVAL;
        return 0;
    }
    // strerrordesc_np knows exactly the codes the system has a text for.
    const char* description = static_cast<int>(dwMessageId) == ownFileUnknown
                                  ? ownFileUnknownText
                                  : strerrordesc_np(static_cast<int>(dwMessageId));
    if (description == nullptr) {
        errno = ENOENT;
        return 0;
    }
    std::string text = std::string(description) + platform::systemLineEnd;
    // malloc, because LocalFree releases the buffer with free.
    char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
    if (buffer == nullptr) {
        errno = ENOMEM;
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *reinterpret_cast<char**>(lpBuffer) = buffer;
    return static_cast<DWORD>(text.size());
}

HLOCAL LocalFree(HLOCAL hMem) {
    std::free(hMem);
    return nullptr;
}

namespace platform {

const char* const systemLineEnd = "\n";

std::string displayPath(const std::string& windowsName) {
    return nativeFileName(windowsName);
}

FileMapping::~FileMapping() {
    unmap();
}

// Clearing both fields makes a second call do nothing, so map and the destructor can both call it
// whatever the state.
void FileMapping::unmap() {
    if (_address != nullptr) munmap(_address, _size);
    _address = nullptr;
    _size = 0;
}

// An earlier mapping is dropped first, even if the new one then fails. errno is put back on every
// path, because a failure here only sends the caller to another way of reading and should not show
// up as the last error.
bool FileMapping::map(const std::string& windowsName, size_t size) {
    unmap();
    const int saved = errno;
    const int fd = open(nativeFileName(windowsName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errno = saved;
        return false;
    }
    // Write access works on a file opened read-only because MAP_PRIVATE sends changes to private
    // pages. The mapping outlives the descriptor, which is closed at once.
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    close(fd);
    if (address != MAP_FAILED) {
        // Pages come in as they are read and stay shared with the file's
        // cache until written.
        _address = address;
        _size = size;
    }
    errno = saved;
    return _address != nullptr;
}

CopyResult copyPatchedFile(const std::string& sourceName, const std::string& targetName,
                           size_t sourceSize, size_t size, const util::Patches& patches) {
    const int saved = errno;
    const int in = open(nativeFileName(sourceName).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    // The size is compared with the one the caller saw earlier, so a source that has since grown
    // or shrunk is not copied. This happens before the target is created, so notAvailable leaves
    // nothing behind here.
    if (in < 0 || fstat(in, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<size_t>(status.st_size) != sourceSize || size > sourceSize) {
        if (in >= 0) close(in);
        errno = saved;
        return CopyResult::notAvailable;
    }
    const int out =
        open(nativeFileName(targetName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // The error is kept across close, which could replace it.
    if (out < 0) {
        const int error = errno;
        close(in);
        errno = error;
        return CopyResult::openFailed;
    }
    loff_t inOffset = 0;
    loff_t outOffset = 0;
    size_t left = size;
    while (left > 0) {
        // Both offsets are advanced by the call itself, and it may copy less than asked, so the
        // loop goes on until left is 0.
        const ssize_t n = copy_file_range(in, &inOffset, out, &outOffset, left, 0);
        if (n > 0) {
            left -= static_cast<size_t>(n);
            continue;
        }
        // A return of 0 means the source ended before size bytes were copied. That sets no errno,
        // so EIO stands in for it.
        const int error = n == 0 ? EIO : errno;
        if (n < 0 && error == EINTR) continue;
        close(in);
        close(out);
        // Only a refusal before the first byte counts as unsupported. Once inOffset has moved, the
        // same error codes mean a failed write, and the partial target stays.
        const bool unsupported = inOffset == 0 && (error == EXDEV || error == EINVAL ||
                                                   error == ENOSYS || error == EOPNOTSUPP);
        // The caller writes the file itself, as a new file.
        if (unsupported) unlink(nativeFileName(targetName).c_str());
        // Set after unlink and close, which could change errno.
        errno = unsupported ? saved : error;
        return unsupported ? CopyResult::notAvailable : CopyResult::writeFailed;
    }
    close(in);
    bool written = true;
    // Patches go over the finished copy in order, so where two overlap the later one wins. After
    // the first failure the && skips the remaining writes, which keeps its errno for the lines
    // below.
    for (const util::Patch& patch : patches) {
        written = written && writeAllAt(out, patch.bytes.data(), patch.bytes.size(),
                                        static_cast<off_t>(patch.offset));
    }
    const int error = errno;
    // close can report a write error that came late, so its result counts too. If a patch failed
    // first, that earlier error is the one handed on.
    if (close(out) != 0 || !written) {
        if (!written) errno = error;
        return CopyResult::writeFailed;
    }
    errno = saved;
    return CopyResult::done;
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void showUtf8OnConsole() {}

DWORD getModuleFileName(char* buffer, DWORD size) {
    return GetModuleFileNameA(nullptr, buffer, size);
}

DWORD getCurrentDirectory(DWORD size, char* buffer) {
    return GetCurrentDirectoryA(size, buffer);
}

FileKind fileKind(const std::string& windowsName) {
    struct stat status;
    // lstat looks at the name itself, so a link whose target is gone is still a link and not
    // missing. ENOTDIR means a part of the path is not a folder, so nothing can stand at the name.
    if (lstat(nativeFileName(windowsName).c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FileKind::missing;
        return errno == EACCES ? FileKind::denied : FileKind::other;
    }
    if (S_ISLNK(status.st_mode)) return FileKind::link;
    if (S_ISREG(status.st_mode)) return FileKind::file;
    // The call succeeded, but callers expect a last error that describes what stands here, so one
    // is supplied.
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return S_ISDIR(status.st_mode) ? FileKind::directory : FileKind::other;
}

// The file is closed even when the write failed, and the write's error then takes precedence over
// the one from close.
CopyResult writeNewFile(const std::string& windowsName, const char* data, size_t size) {
    OutputFile file;
    if (!file.create(windowsName)) return CopyResult::openFailed;
    const bool written = file.append(data, size);
    const int error = errno;
    const bool closed = file.close();
    if (!written) errno = error;
    return written && closed ? CopyResult::done : CopyResult::writeFailed;
}

// stat follows links, unlike fileKind, so a link gives the size of the file it leads to.
int64_t fileSize(const std::string& windowsName) {
    struct stat status;
    if (stat(nativeFileName(windowsName).c_str(), &status) != 0) return -1;
    return static_cast<int64_t>(status.st_size);
}

bool moveReplacing(const std::string& from, const std::string& to) {
    return rename(nativeFileName(from).c_str(), nativeFileName(to).c_str()) == 0;
}

bool linkFile(const std::string& existing, const std::string& newName) {
    // link() names a link itself, not what it points to.
    return link(nativeFileName(existing).c_str(), nativeFileName(newName).c_str()) == 0;
}

bool removeFile(const std::string& windowsName) {
    return unlink(nativeFileName(windowsName).c_str()) == 0;
}

bool fileInUse(const std::string& /*windowsName*/) {
    return false;
}

bool listFolder(const std::string& windowsName, std::vector<std::string>& names) {
    names.clear();
    DIR* folder = opendir(nativeFileName(windowsName).c_str());
    if (folder == nullptr) return false;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // is cleared before each call. On an error the names read so far stay in names.
        errno = 0;
        const dirent* entry = readdir(folder);
        if (entry == nullptr) break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const int error = errno;
    closedir(folder);
    errno = error;
    return error == 0;
}

FolderLock::~FolderLock() {
    if (_folder >= 0) close(_folder);  // drops the lock
}

// The folder stays open after busy, so a repeated call only tries the lock again. While it is open
// the name passed in is not looked at: one object serves one folder.
FolderLock::Result FolderLock::tryLock(const std::string& folderWindowsName) {
    if (_folder < 0) {
        _folder =
            open(nativeFileName(folderWindowsName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (_folder < 0) {
            if (errno == ENOENT || errno == ENOTDIR) return Result::noFolder;
            return errno == EACCES || errno == EPERM ? Result::denied : Result::failed;
        }
    }
    // The lock belongs to this opening of the folder, so a second FolderLock on the same folder
    // gets busy even within one process.
    if (flock(_folder, LOCK_EX | LOCK_NB) == 0) return Result::locked;
    return errno == EWOULDBLOCK ? Result::busy : Result::failed;
}

void removeOnInterrupt(const std::vector<std::string>& windowsNames) {
    // The new list is built before the signals are blocked, so they wait only for the exchange
    // below.
    char** names = new char*[windowsNames.size() + 1];
    for (size_t i = 0; i < windowsNames.size(); ++i)
        names[i] = strdup(nativeFileName(windowsNames[i]).c_str());
    // Blocks the signals until the function returns. Otherwise the handler could run between the
    // two assignments and read the new array with the old count, or use names already freed.
    InterruptsDeferred deferred;
    // The handlers go in with the first list that is not empty; later ones only exchange the
    // names, so earlierActions never records removeAndExit as the earlier action.
    if (!windowsNames.empty() && !handlersInstalled) {
        for (size_t i = 0; i < interruptSignalCount; ++i) {
            sigaction(interruptSignals[i], nullptr, &earlierActions[i]);
            // A signal the run was told to ignore (nohup) stays ignored.
            if (earlierActions[i].sa_handler == SIG_IGN) continue;
            struct sigaction action = {};
            action.sa_handler = removeAndExit;
            // Keeps a second interrupt from starting the handler again while it is removing files.
            action.sa_mask = interruptSet();
            sigaction(interruptSignals[i], &action, nullptr);
        }
        handlersInstalled = true;
    } else if (windowsNames.empty() && handlersInstalled) {
        for (size_t i = 0; i < interruptSignalCount; ++i)
            sigaction(interruptSignals[i], &earlierActions[i], nullptr);
        handlersInstalled = false;
    }
    // names now holds the earlier list, which is freed below. On the first call it is null, with a
    // count of 0.
    std::swap(names, interruptNames);
    const size_t earlierCount = interruptNameCount;
    interruptNameCount = windowsNames.size();
    for (size_t i = 0; i < earlierCount && names != nullptr; ++i) std::free(names[i]);
    delete[] names;
}

InterruptsDeferred::InterruptsDeferred() {
    // Only the outermost object saves the mask; an inner one would save a mask with the signals
    // already blocked. With two nested, the depth goes 1, 2, 1, 0, and the mask is put back at 0.
    if (deferredDepth++ > 0) return;
    const sigset_t set = interruptSet();
    sigprocmask(SIG_BLOCK, &set, &maskBeforeDeferring);
}

InterruptsDeferred::~InterruptsDeferred() {
    if (--deferredDepth > 0) return;
    // A signal that came meanwhile is delivered here.
    sigprocmask(SIG_SETMASK, &maskBeforeDeferring, nullptr);
}

OutputFile::~OutputFile() {
    // The :: is needed because the member close hides the system call.
    if (_file >= 0) ::close(_file);
}

bool OutputFile::create(const std::string& windowsName) {
    _file =
        open(nativeFileName(windowsName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    _end = 0;
    return _file >= 0;
}

bool OutputFile::append(const char* data, size_t size) {
    // _end moves only after a complete write, so an append after a failed one starts at the same
    // place and writes over the partial bytes.
    if (!writeAllAt(_file, data, size, static_cast<off_t>(_end))) return false;
    _end += size;
    return true;
}

// _end is left alone, so the range must lie within what has been appended; bytes past it would be
// overwritten by the next append.
bool OutputFile::writeAt(uint64_t offset, const char* data, size_t size) {
    return writeAllAt(_file, data, size, static_cast<off_t>(offset));
}

bool OutputFile::close() {
    const int file = _file;
    // Cleared before the system call so that the destructor does not close the descriptor again,
    // even when close fails. A second call, or one without a created file, returns false.
    _file = -1;
    return file >= 0 && ::close(file) == 0;
}

unsigned long processId() {
    return static_cast<unsigned long>(getpid());
}

void openFile(std::ifstream& stream, const std::string& windowsName, std::ios_base::openmode mode) {
    openUnlessDirectory(stream, windowsName, mode);
}

void openFile(std::ofstream& stream, const std::string& windowsName, std::ios_base::openmode mode) {
    openUnlessDirectory(stream, windowsName, mode);
}

}  // namespace platform
