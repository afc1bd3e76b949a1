// clang-format off
#include "platform/Kernel32.h"  // windows.h, which shellapi.h needs first
#include <shellapi.h>
// clang-format on

#include <cstring>
#include <iostream>
#include <streambuf>

namespace {

// ERROR_DIRECTORY_NOT_SUPPORTED, "An operation is not supported on a
// directory.", which mingw-w64's headers do not name.
const DWORD directoryNotSupported = 336;

// UTF-8 as Windows' wide text. Bytes that are not UTF-8 become U+FFFD.
std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0], n);
    return text;
}

std::string utf8(const wchar_t* text, size_t length) {
    if (length == 0) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                      nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &bytes[0], n, nullptr, nullptr);
    return bytes;
}

// Copies path into buffer by the contract of GetModuleFileNameA: cut to
// size - 1 bytes and a NUL when too long.
DWORD giveModulePath(const std::string& path, char* buffer, DWORD size) {
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

// A stream buffer that shows UTF-8 on a console: the bytes are collected,
// and whole characters are written as wide text.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : _console(console) {}
    ~ConsoleBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) _pending += static_cast<char>(c);
        if (c == '\n' || _pending.size() >= 4096) sync();
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        _pending.append(s, static_cast<size_t>(n));
        if (_pending.size() >= 4096 || std::memchr(s, '\n', static_cast<size_t>(n))) sync();
        return n;
    }
    int sync() override {
        // A character cut at the end waits for its other bytes.
        size_t whole = _pending.size();
        for (size_t back = 1; back <= 3 && back <= _pending.size(); ++back) {
            const unsigned char c = static_cast<unsigned char>(_pending[_pending.size() - back]);
            if ((c & 0xC0) == 0x80) continue;
            const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > back) whole = _pending.size() - back;
            break;
        }
        const std::wstring text = wide(_pending.substr(0, whole));
        _pending.erase(0, whole);
        DWORD written = 0;
        return text.empty() || WriteConsoleW(_console, text.data(), static_cast<DWORD>(text.size()),
                                             &written, nullptr)
                   ? 0
                   : -1;
    }

private:
    HANDLE _console;
    std::string _pending;
};

// The folder's name with name appended after one backslash.
std::string inFolder(const std::string& folder, const char* name) {
    const bool separated = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    return folder + (separated ? "" : "\\") + name;
}

// What an interrupt removes, and the guard that keeps it from cutting a step
// in two: the console control handler runs on a thread of its own, takes the
// guard and never gives it back (it ends the process). The main thread holds
// the guard while it creates a file, so that no file of the list is created
// after the handler looked.
struct InterruptState {
    InterruptState() { InitializeCriticalSection(&guard); }
    CRITICAL_SECTION guard;
    std::vector<std::wstring> names;
    bool handlerInstalled = false;
};

InterruptState& interruptState() {
    static InterruptState state;
    return state;
}

// Initialized before main, so that the handler never finds it half made.
InterruptState& earlyInterruptState = interruptState();

// STATUS_CONTROL_C_EXIT, the exit code of a program ended by Ctrl+C.
const UINT controlCExit = 0xC000013AU;

BOOL WINAPI removeAndExit(DWORD /*event*/) {
    InterruptState& state = interruptState();
    EnterCriticalSection(&state.guard);
    // The files were opened with delete sharing: each goes when the process
    // closes its handles, as it ends.
    for (const std::wstring& name : state.names) DeleteFileW(name.c_str());
    ExitProcess(controlCExit);
    return TRUE;
}

}  // namespace

namespace platform {

const char* const systemLineEnd = "\r\n";

std::string displayPath(const std::string& windowsName) {
    return windowsName;
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != argc) {
        if (arguments != nullptr) LocalFree(arguments);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) result.push_back(utf8(arguments[i], wcslen(arguments[i])));
    LocalFree(arguments);
    return result;
}

void showUtf8OnConsole() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == nullptr || out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) return;
    static ConsoleBuffer buffer(out);
    std::cout.flush();
    std::cout.rdbuf(&buffer);
}

DWORD getModuleFileName(char* buffer, DWORD size) {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return 0;
    if (n >= path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return giveModulePath(utf8(path.data(), n), buffer, size);
}

DWORD getCurrentDirectory(DWORD size, char* buffer) {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return 0;
    std::wstring path(needed, L'\0');
    const DWORD n = GetCurrentDirectoryW(needed, &path[0]);
    if (n == 0 || n >= needed) return 0;
    const std::string bytes = utf8(path.data(), n);
    if (bytes.size() + 1 > size || buffer == nullptr) return static_cast<DWORD>(bytes.size() + 1);
    std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
    return static_cast<DWORD>(bytes.size());
}

FileKind fileKind(const std::string& windowsName) {
    const DWORD attributes = GetFileAttributesW(wide(windowsName).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return FileKind::missing;
        return error == ERROR_ACCESS_DENIED ? FileKind::denied : FileKind::other;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        SetLastError(directoryNotSupported);
        return FileKind::directory;
    }
    return FileKind::file;
}

CopyResult writeNewFile(const std::string& windowsName, const char* data, size_t size) {
    OutputFile file;
    if (!file.create(windowsName)) return CopyResult::openFailed;
    const bool written = file.append(data, size);
    const DWORD error = GetLastError();
    const bool closed = file.close();
    if (!written) SetLastError(error);
    return written && closed ? CopyResult::done : CopyResult::writeFailed;
}

int64_t fileSize(const std::string& windowsName) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide(windowsName).c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool moveReplacing(const std::string& from, const std::string& to) {
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool linkFile(const std::string& existing, const std::string& newName) {
    return CreateHardLinkW(wide(newName).c_str(), wide(existing).c_str(), nullptr);
}

bool removeFile(const std::string& windowsName) {
    return DeleteFileW(wide(windowsName).c_str());
}

bool fileInUse(const std::string& windowsName) {
    // A running program's file opens for reading, never for writing; a file
    // held without delete sharing cannot be moved aside or replaced. Asking
    // for write access, then for delete access (without changing anything)
    // tells both.
    for (const DWORD access : {static_cast<DWORD>(GENERIC_WRITE), static_cast<DWORD>(DELETE)}) {
        HANDLE file = CreateFileW(wide(windowsName).c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
        CloseHandle(file);
    }
    return false;
}

bool listFolder(const std::string& windowsName, std::vector<std::string>& names) {
    names.clear();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide(inFolder(windowsName, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::string name = utf8(found.cFileName, wcslen(found.cFileName));
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    SetLastError(error);
    return error == ERROR_NO_MORE_FILES;
}

FolderLock::~FolderLock() {
    if (_file != INVALID_HANDLE_VALUE) CloseHandle(_file);  // the lock file goes with it
}

FolderLock::Result FolderLock::tryLock(const std::string& folderWindowsName) {
    // Opened without sharing: a second opener gets a sharing violation until
    // the holder ends, and the system deletes the file then.
    _file = CreateFileW(wide(inFolder(folderWindowsName, ".tavo.lock")).c_str(),
                        GENERIC_READ | GENERIC_WRITE | DELETE, /*dwShareMode=*/0, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (_file != INVALID_HANDLE_VALUE) return Result::locked;
    switch (GetLastError()) {
        case ERROR_SHARING_VIOLATION:
            return Result::busy;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
            return Result::noFolder;
        case ERROR_ACCESS_DENIED:
            return Result::denied;
        default:
            return Result::failed;
    }
}

void removeOnInterrupt(const std::vector<std::string>& windowsNames) {
    std::vector<std::wstring> names;
    for (const std::string& name : windowsNames) names.push_back(wide(name));
    InterruptState& state = interruptState();
    InterruptsDeferred deferred;
    state.names.swap(names);
    const bool wanted = !state.names.empty();
    if (wanted != state.handlerInstalled) {
        SetConsoleCtrlHandler(removeAndExit, wanted ? TRUE : FALSE);
        state.handlerInstalled = wanted;
    }
}

InterruptsDeferred::InterruptsDeferred() {
    EnterCriticalSection(&interruptState().guard);
}

InterruptsDeferred::~InterruptsDeferred() {
    LeaveCriticalSection(&interruptState().guard);
}

OutputFile::~OutputFile() {
    if (_file != INVALID_HANDLE_VALUE) CloseHandle(_file);
}

bool OutputFile::create(const std::string& windowsName) {
    // Delete sharing lets an interrupt remove the file while it is written.
    const std::wstring name = wide(windowsName);
    DWORD error;
    {
        InterruptsDeferred deferred;
        _file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        error = GetLastError();
    }
    SetLastError(error);
    _end = 0;
    return _file != INVALID_HANDLE_VALUE;
}

bool OutputFile::writeAt(uint64_t offset, const char* data, size_t size) {
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD done = 0;
        if (!WriteFile(_file, data, chunk, &done, &at)) return false;
        // A short write is tried again for the rest, which then fails with
        // the reason (a full disk).
        if (done == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data += done;
        size -= done;
        offset += done;
    }
    return true;
}

bool OutputFile::append(const char* data, size_t size) {
    if (!writeAt(_end, data, size)) return false;
    _end += size;
    return true;
}

bool OutputFile::close() {
    const HANDLE file = _file;
    _file = INVALID_HANDLE_VALUE;
    return file != INVALID_HANDLE_VALUE && CloseHandle(file);
}

unsigned long processId() {
    return GetCurrentProcessId();
}

FileMapping::~FileMapping() {
    unmap();
}

void FileMapping::unmap() {
    if (_address != nullptr) UnmapViewOfFile(_address);
    _address = nullptr;
    _size = 0;
}

bool FileMapping::map(const std::string& windowsName, size_t size) {
    unmap();
    const DWORD saved = GetLastError();
    HANDLE file = CreateFileW(wide(windowsName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
        if (mapping != nullptr) {
            _address = MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, size);
            if (_address != nullptr) _size = size;
            CloseHandle(mapping);
        }
        CloseHandle(file);
    }
    SetLastError(saved);
    return _address != nullptr;
}

CopyResult copyPatchedFile(const std::string& /*sourceName*/, const std::string& /*targetName*/,
                           size_t /*sourceSize*/, size_t /*size*/,
                           const util::Patches& /*patches*/) {
    // Writing from the mapped view is as fast as Windows copies files.
    return CopyResult::notAvailable;
}

void openFile(std::ifstream& stream, const std::string& windowsName, std::ios_base::openmode mode) {
    stream.open(wide(windowsName).c_str(), mode);
}

void openFile(std::ofstream& stream, const std::string& windowsName, std::ios_base::openmode mode) {
    stream.open(wide(windowsName).c_str(), mode);
}

}  // namespace platform
