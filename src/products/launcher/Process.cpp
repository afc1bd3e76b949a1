#include "products/launcher/Process.h"

#include <stdlib.h>
#include <string.h>

#include "products/launcher/OwnedHandle.h"

namespace launcher {

namespace {

// The Java that the console event handler waits for. Windows calls the
// handler with the event alone, no context, so the process is kept here.
HANDLE javaProcess = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
    // Java gets the same event and decides what it means; the launcher stays
    // to pass its exit code on.
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // The console is going away: give Java the time Windows gives it to shut
    // down before the launcher ends and its job takes Java with it.
    if (javaProcess != nullptr) WaitForSingleObject(javaProcess, 10000);
    return FALSE;
}

bool isRealHandle(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Console handles before Windows 8 are not kernel handles: their low two
// bits are set, and they cannot stand in a handle list.
bool isConsolePseudoHandle(HANDLE handle) {
    return (reinterpret_cast<ULONG_PTR>(handle) & 3) == 3;
}

bool isGone(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_CANT_ACCESS_FILE || error == ERROR_CANT_RESOLVE_FILENAME;
}

// Whether the launcher has a console at all. Only for console programs.
bool hasConsole() {
    DWORD processes[1];
    return GetConsoleProcessList(processes, 1) != 0;
}

// handle made inheritable, or an inheritable copy of it (copied) where its
// own flag cannot be set; nullptr when neither can be done.
HANDLE inheritable(HANDLE handle, bool& copied) {
    copied = false;
    if (SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return handle;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0,
                         /*bInheritHandle=*/TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    copied = true;
    return copy;
}

}  // namespace

void inheritOnly(const HANDLE* keep, size_t count) {
    // Kernel handles are multiples of 4, given out from the lowest free one:
    // the search ends when all the process holds were seen, or, where the
    // system does not tell how many (Wine), after a long run of none.
    DWORD total = 0;
    GetProcessHandleCount(GetCurrentProcess(), &total);
    DWORD seen = 0;
    ULONG_PTR last = 0;
    for (ULONG_PTR value = 4; value < (1u << 24) && (seen < total || value - last < 16384);
         value += 4) {
        const HANDLE handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags)) continue;
        ++seen;
        last = value;
        bool kept = false;
        for (size_t i = 0; i < count; ++i) kept = kept || keep[i] == handle;
        if ((flags & HANDLE_FLAG_INHERIT) && !kept)
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    }
}

bool ownsItsConsole() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

HANDLE createJob() {
    OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.valid()) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    memset(&limits, 0, sizeof limits);
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits))
        return nullptr;
    return job.release();
}

namespace {

// The show state the launcher was started with, say minimized from a
// shortcut, is Java's.
void passShowState(STARTUPINFOW& startup) {
    STARTUPINFOW own;
    memset(&own, 0, sizeof own);
    own.cb = sizeof own;
    GetStartupInfoW(&own);
    if (own.dwFlags & STARTF_USESHOWWINDOW) {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = own.wShowWindow;
    }
}

// The standard handles that Java gets, each once, made inheritable: all
// that Java inherits. Copies made for the purpose close with this.
class StandardHandles {
public:
    explicit StandardHandles(const JavaStart& how);
    StandardHandles(const StandardHandles&) = delete;
    StandardHandles& operator=(const StandardHandles&) = delete;
    ~StandardHandles() {
        for (size_t i = 0; i < _copyCount; ++i) CloseHandle(_copies[i]);
    }

    // Whether Java gets any handle of the launcher's.
    bool any() const { return _count > 0 || _pseudo; }
    // Whether a handle list can hold Java to them: Windows 7's console
    // handles cannot stand in one.
    bool listable() const { return _count > 0 && !_pseudo; }
    const HANDLE* inherited() const { return _inherited; }
    size_t count() const { return _count; }
    void passTo(STARTUPINFOW& startup) const;

private:
    HANDLE _standard[3];
    HANDLE _inherited[3];
    size_t _count = 0;
    HANDLE _copies[3];
    size_t _copyCount = 0;
    bool _pseudo = false;
};

StandardHandles::StandardHandles(const JavaStart& how) {
    const HANDLE given[3] = {
        GetStdHandle(STD_INPUT_HANDLE),
        how.output ? how.output : GetStdHandle(STD_OUTPUT_HANDLE),
        how.error ? how.error : GetStdHandle(STD_ERROR_HANDLE),
    };
    for (size_t s = 0; s < 3; ++s) {
        _standard[s] = given[s];
        if (!isRealHandle(given[s])) continue;
        if (isConsolePseudoHandle(given[s])) {
            _pseudo = true;
            continue;
        }
        // The same handle twice (output and error) is passed once.
        size_t before = 0;
        while (before < s && given[before] != given[s]) ++before;
        if (before < s) {
            _standard[s] = _standard[before];
            continue;
        }
        bool copied = false;
        _standard[s] = inheritable(given[s], copied);
        if (copied) _copies[_copyCount++] = _standard[s];
        if (_standard[s]) _inherited[_count++] = _standard[s];
    }
}

void StandardHandles::passTo(STARTUPINFOW& startup) const {
    if (!any()) return;
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdInput = _standard[0];
    startup.hStdOutput = _standard[1];
    startup.hStdError = _standard[2];
}

// A list of process attributes that holds a child to count inherited
// handles; get() is nullptr for no handles, or when none could be made.
class HandleList {
public:
    HandleList(const HANDLE* handles, size_t count);
    HandleList(const HandleList&) = delete;
    HandleList& operator=(const HandleList&) = delete;
    ~HandleList() {
        if (_list) DeleteProcThreadAttributeList(_list);
        free(_list);
    }

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return _list; }

private:
    LPPROC_THREAD_ATTRIBUTE_LIST _list = nullptr;
};

HandleList::HandleList(const HANDLE* handles, size_t count) {
    if (count == 0) return;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    LPPROC_THREAD_ATTRIBUTE_LIST list = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(malloc(size));
    if (!list) outOfMemory();
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
        free(list);
        return;
    }
    _list = list;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   const_cast<HANDLE*>(handles), count * sizeof(HANDLE), nullptr,
                                   nullptr)) {
        DeleteProcThreadAttributeList(list);
        free(list);
        _list = nullptr;
    }
}

DWORD creationFlags(const JavaStart& how, bool withList) {
    DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
    if (withList) flags |= EXTENDED_STARTUPINFO_PRESENT;
    // A console launcher started without a console (detached) must not give
    // Java a new console window.
    if (!how.windowless && how.consoleSubsystem && !hasConsole()) flags |= CREATE_NO_WINDOW;
    return flags;
}

}  // namespace

StartResult startJava(const JavaStart& how, const Text& runtime, Text& commandLine,
                      PROCESS_INFORMATION& process, DWORD& error) {
    STARTUPINFOEXW startup;
    memset(&startup, 0, sizeof startup);
    startup.StartupInfo.cb = sizeof startup;
    passShowState(startup.StartupInfo);
    const StandardHandles handles(how);
    handles.passTo(startup.StartupInfo);
    // Without a list (Windows 7's console handles, or none could be made),
    // the handles pass on only by inheriting every inheritable handle: every
    // other handle is then made not inheritable.
    const HandleList list(handles.inherited(), handles.listable() ? handles.count() : 0);
    startup.lpAttributeList = list.get();
    if (handles.any() && !startup.lpAttributeList)
        inheritOnly(handles.inherited(), handles.count());

    memset(&process, 0, sizeof process);
    const BOOL started = CreateProcessW(runtime.c_str(), commandLine.data, nullptr, nullptr,
                                        handles.any() ? TRUE : FALSE,
                                        creationFlags(how, startup.lpAttributeList != nullptr),
                                        nullptr, nullptr, &startup.StartupInfo, &process);
    error = started ? 0 : GetLastError();
    if (started) return StartResult::started;
    return isGone(error) ? StartResult::gone : StartResult::failed;
}

int runAndWait(const JavaStart& how, PROCESS_INFORMATION& process, HANDLE& job,
               WhileWaiting whileWaiting, void* context) {
    if (how.consoleSubsystem) SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // Windows ends processes from high levels to low; all start at 0x280.
    // 0x100 is the lowest that applications take.
    SetProcessShutdownParameters(0x100, 0);
    if (job && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    javaProcess = process.hProcess;
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    while (WaitForSingleObject(process.hProcess, whileWaiting ? 500 : INFINITE) == WAIT_TIMEOUT)
        whileWaiting(context);
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.hProcess, &exitCode)) exitCode = 126;
    // The process handle stays open: a console event handler may still be
    // waiting on it. Ending the launcher closes it, and the job.
    return static_cast<int>(exitCode);
}

}  // namespace launcher
