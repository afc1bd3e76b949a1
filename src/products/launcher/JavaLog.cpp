#include "products/launcher/JavaLog.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "products/launcher/DebugLog.h"
#include "products/launcher/JavaFailure.h"
#include "products/launcher/JavaSearch.h"
#include "products/launcher/Messages.h"
#include "products/launcher/OptionsFile.h"
#include "products/launcher/OwnedHandle.h"
#include "products/launcher/SystemLibrary.h"

namespace launcher {

namespace {

// The pipe's size, and how much a copy moves at a time.
const DWORD copyBufferSize = 64 * 1024;

bool readAt(HANDLE file, long long offset, char* bytes, DWORD length, DWORD& got) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    got = 0;
    return ReadFile(file, bytes, length, &got, &at) != 0;
}

DWORD writeAt(HANDLE file, long long offset, const char* bytes, DWORD length) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    return WriteFile(file, bytes, length, &written, &at) ? written : 0;
}

// Moves the log's last keep bytes to its start and cuts it there; with the
// lock held.
void keepLast(JavaLog& log, long long keep) {
    static char buffer[copyBufferSize];  // used with the lock held
    const long long from = log.length - keep;
    long long moved = 0;
    while (moved < keep) {
        const long long left = keep - moved;
        DWORD got = 0;
        if (!readAt(log.own, from + moved, buffer,
                    left < copyBufferSize ? static_cast<DWORD>(left) : copyBufferSize, got) ||
            got == 0 || writeAt(log.own, moved, buffer, got) != got)
            break;
        moved += got;
    }
    LARGE_INTEGER end;
    end.QuadPart = moved;
    if (SetFilePointerEx(log.own, end, nullptr, FILE_BEGIN)) SetEndOfFile(log.own);
    log.length = moved;
}

// One copy of Java's output: the log and the pipe's read end, which the
// copy owns.
struct Copy {
    JavaLog* log;
    HANDLE pipe;
    char buffer[copyBufferSize];
    DWORD pending;  // bytes in buffer read from the pipe and not yet written
};

// Writes length bytes at the log's end within its limit; with the lock
// held.
void appendLocked(JavaLog& log, const char* bytes, size_t length) {
    const long long half = log.limit / 2;
    if (static_cast<long long>(length) > half) {
        bytes += length - static_cast<size_t>(half);
        length = static_cast<size_t>(half);
    }
    if (log.length + static_cast<long long>(length) > log.limit) keepLast(log, half);
    log.length += writeAt(log.own, log.length, bytes, static_cast<DWORD>(length));
}

// The copy that runs, which the end of the process finishes: Java in this
// process ends it with System.exit, which ends every thread at once.
Copy* volatile runningCopy = nullptr;

DWORD WINAPI copyIntoLog(void* context) {
    Copy* copy = static_cast<Copy*>(context);
    JavaLog& log = *copy->log;
    // Ends when every write end is closed.
    while (ReadFile(copy->pipe, copy->buffer, copyBufferSize, &copy->pending, nullptr)) {
        AcquireSRWLockExclusive(&log.lock);
        appendLocked(log, copy->buffer, copy->pending);
        copy->pending = 0;
        ReleaseSRWLockExclusive(&log.lock);
    }
    AcquireSRWLockExclusive(&log.lock);
    if (runningCopy == copy) runningCopy = nullptr;
    ReleaseSRWLockExclusive(&log.lock);
    CloseHandle(copy->pipe);
    free(copy);
    return 0;
}

void NTAPI onProcessEvent(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_PROCESS_DETACH) finishCopyAtProcessEnd();
}

}  // namespace

void finishCopyAtProcessEnd() {
    Copy* copy = runningCopy;
    if (!copy) return;
    runningCopy = nullptr;
    JavaLog& log = *copy->log;
    // A thread that was ended may have held it.
    const bool locked = TryAcquireSRWLockExclusive(&log.lock);
    // The pipe holds at most its size; a child of Java that still writes
    // is not waited for.
    DWORD available = 0;
    for (int round = 0; round < 4; ++round) {
        if (copy->pending) appendLocked(log, copy->buffer, copy->pending);
        copy->pending = 0;
        if (!PeekNamedPipe(copy->pipe, nullptr, 0, nullptr, &available, nullptr) || !available ||
            !ReadFile(copy->pipe, copy->buffer,
                      available < copyBufferSize ? available : copyBufferSize, &copy->pending,
                      nullptr))
            break;
    }
    if (locked) ReleaseSRWLockExclusive(&log.lock);
}

namespace {

const wchar_t linkRefused[] =
    L" is a link (a junction, symbolic link or mount point), so no log is kept there";

// Whether the file or folder at path, which handle (opened without following
// a link) holds or failed to, is a reparse point: a link may lead anywhere.
// Windows tells it through the handle; Wine only through the path.
bool isLink(const Text& path, HANDLE handle) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    BY_HANDLE_FILE_INFORMATION information;
    return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

enum class Kept { done, inUse, link };

// Renames the log at current to previous through a handle on it, so that
// a link put in its place is never followed: done (also when there was
// none), inUse when another launcher holds it (it is opened without leave
// to be renamed) or it cannot be renamed, link when it is a link.
Kept keepPrevious(const Text& current, const Text& previous) {
    const OwnedHandle file(
        CreateFileW(current.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Kept::done
                                                                              : Kept::inUse;
    }
    if (isLink(current, file.get())) return Kept::link;
    const size_t size = sizeof(FILE_RENAME_INFO) + previous.length * sizeof(wchar_t);
    FILE_RENAME_INFO* rename = static_cast<FILE_RENAME_INFO*>(calloc(1, size));
    if (!rename) outOfMemory();
    rename->ReplaceIfExists = TRUE;
    rename->FileNameLength = static_cast<DWORD>(previous.length * sizeof(wchar_t));
    memcpy(rename->FileName, previous.c_str(), previous.length * sizeof(wchar_t));
    const bool renamed =
        SetFileInformationByHandle(file.get(), FileRenameInfo, rename, static_cast<DWORD>(size));
    free(rename);
    return renamed ? Kept::done : Kept::inUse;
}

// A new file at path, never one that is there already (nor what a link
// there leads to); INVALID_HANDLE_VALUE when it cannot be made. Others may
// read and write it but not rename or remove it while it is open.
HANDLE createExclusively(const Text& path) {
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Removes the logs NAME.PID.log in folder of launchers that have ended:
// those of running launchers are open without leave to be removed.
void removeStaleLogs(const Text& folder, const Text& name) {
    WIN32_FIND_DATAW found;
    const Text pattern = Text(folder).append(L'\\').append(name).append(L".*.log");
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // The part between NAME. and .log: a process id, but not 1 (the
        // previous run's).
        const size_t length = wcslen(found.cFileName);
        if (length < name.length + 6 ||
            _wcsnicmp(found.cFileName, name.c_str(), name.length) != 0 ||
            found.cFileName[name.length] != L'.')
            continue;
        const wchar_t* middle = found.cFileName + name.length + 1;
        const wchar_t* end = found.cFileName + length - 4;
        bool number = middle < end && !(end - middle == 1 && *middle == L'1');
        for (const wchar_t* p = middle; p < end; ++p) number = number && *p >= L'0' && *p <= L'9';
        if (number) DeleteFileW(Text(folder).append(L'\\').append(found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

Text productName(HMODULE module) {
    typedef BOOL(WINAPI * VerQueryValueFunction)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    Text product;
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* block = loaded ? LockResource(loaded) : nullptr;
    const auto query = exported<VerQueryValueFunction>(
        block ? loadSystemLibrary(L"version.dll") : nullptr, "VerQueryValueW");
    if (!query) return product;
    // The function may write into the block it reads, which the resource's
    // own pages do not allow.
    const DWORD size = SizeofResource(module, found);
    void* copy = malloc(size);
    if (!copy) outOfMemory();
    memcpy(copy, block, size);
    // tavo, like the template, writes US English text in UTF-16.
    wchar_t* value = nullptr;
    UINT length = 0;
    if (query(copy, L"\\StringFileInfo\\040904B0\\ProductName", reinterpret_cast<void**>(&value),
              &length)) {
        for (UINT i = 0; value && i < length && value[i]; ++i) product.append(value[i]);
    }
    free(copy);
    return product;
}

Text javaLogFolderName(const Text& launcherName, const Text& productName) {
    Text name = productName;
    if (name.empty() || name == defaultDescription) name = launcherName;
    for (size_t i = 0; i < name.length; ++i) {
        if (name.data[i] < 0x20 || wcschr(L"\\/:*?\"<>|", name.data[i])) name.data[i] = L'_';
    }
    return name;
}

bool openLauncherLog(const Text& launcherPath, JavaLog& log) {
    log.takesOutput = !isRedirected(GetStdHandle(STD_OUTPUT_HANDLE));
    log.takesError = !isRedirected(GetStdHandle(STD_ERROR_HANDLE));
    const Text local = environmentVariable(L"LOCALAPPDATA");
    Text why(!log.takesOutput && !log.takesError ? L"the launcher's output goes to a file or pipe"
             : local.empty()                     ? L"LOCALAPPDATA is not set"
                                                 : L"");
    const Text name = launcherName(launcherPath);
    if (why.empty()) openJavaLog(joinPath(local, javaLogFolderName(name).c_str()), name, log, why);
    if (!why.empty()) log.takesOutput = log.takesError = false;
    debugLine(Text(L"Java's log: ").append(why.empty() ? log.path : why.append(L", none")));
    return why.empty();
}

bool openJavaLog(const Text& folder, const Text& name, JavaLog& log, Text& why) {
    log.length = 0;
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        why = Text(L"its folder ").append(folder).append(L" cannot be made (");
        why.append(systemError(GetLastError())).append(L')');
        return false;
    }
    // Held without leave to be renamed or removed while the log is set up,
    // so that what was checked is what is used.
    const OwnedHandle held(CreateFileW(
        folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (isLink(folder, held.get())) {
        why = Text(L"its folder ").append(folder).append(linkRefused);
        return false;
    }
    removeStaleLogs(folder, name);
    const Text base = Text(folder).append(L'\\').append(name);
    const Text current = Text(base).append(L".log");
    switch (keepPrevious(current, Text(base).append(L".1.log"))) {
        case Kept::link:
            why = Text(current).append(linkRefused);
            return false;
        case Kept::inUse:
            // Another running launcher writes it.
            log.path = Text(base).append(L'.').appendNumber(GetCurrentProcessId()).append(L".log");
            break;
        case Kept::done:
            log.path = current;
            break;
    }
    log.own = createExclusively(log.path);
    // Another start took the name between this one's rename and create.
    if (log.own == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS &&
        log.path == current.c_str()) {
        log.path = Text(base).append(L'.').appendNumber(GetCurrentProcessId()).append(L".log");
        log.own = createExclusively(log.path);
    }
    if (log.own == INVALID_HANDLE_VALUE) {
        why = Text(log.path).append(L" cannot be opened (");
        why.append(systemError(GetLastError())).append(L')');
        log = JavaLog();
        return false;
    }
    return true;
}

void writeToJavaLog(JavaLog& log, const char* bytes, size_t length) {
    if (log.path.empty()) return;
    AcquireSRWLockExclusive(&log.lock);
    appendLocked(log, bytes, length);
    ReleaseSRWLockExclusive(&log.lock);
}

HANDLE startCopyingToJavaLog(JavaLog& log) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, copyBufferSize)) return nullptr;
    Copy* copy = static_cast<Copy*>(malloc(sizeof(Copy)));
    if (!copy) outOfMemory();
    copy->log = &log;
    copy->pipe = read;
    copy->pending = 0;
    const HANDLE thread = CreateThread(nullptr, 0, copyIntoLog, copy, 0, nullptr);
    if (!thread) {
        const DWORD error = GetLastError();
        CloseHandle(read);
        CloseHandle(write);
        free(copy);
        SetLastError(error);
        return nullptr;
    }
    // An earlier copy that still runs goes on by itself.
    if (log.copier) CloseHandle(log.copier);
    log.copier = thread;
    AcquireSRWLockExclusive(&log.lock);
    runningCopy = copy;
    ReleaseSRWLockExclusive(&log.lock);
    return write;
}

void finishCopyingToJavaLog(JavaLog& log, DWORD drainTime) {
    if (!log.copier) return;
    WaitForSingleObject(log.copier, drainTime);
    CloseHandle(log.copier);
    log.copier = nullptr;
}

Text lastLogLines(JavaLog& log) {
    char bytes[16384];
    DWORD got = 0;
    // At its own offset, while no copy writes.
    AcquireSRWLockShared(&log.lock);
    const long long tail = log.length < 16384 ? log.length : 16384;
    const long long from = log.length - tail;
    if (!readAt(log.own, from, bytes, static_cast<DWORD>(tail), got)) got = 0;
    ReleaseSRWLockShared(&log.lock);
    return lastLines(bytes, got, 20, from > 0);
}

void appendToJavaLog(JavaLog& log, const Text& text) {
    char* bytes = encodeCodePage(Text(text).append(L"\r\n"), CP_UTF8);
    if (bytes) writeToJavaLog(log, bytes, strlen(bytes));
    free(bytes);
}

}  // namespace launcher

// Called by the system for the program's own module, as for a DLL, also at
// the end of the process (the C runtime's start-up code lists the callbacks
// placed in this section).
extern "C" __attribute__((section(".CRT$XLB"), used))
const PIMAGE_TLS_CALLBACK tavoFinishCopyAtExit = launcher::onProcessEvent;
