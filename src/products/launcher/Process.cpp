#include "products/launcher/Process.h"

#include <stdlib.h>
#include <string.h>

#include "products/launcher/OwnedHandle.h"

namespace launcher {

namespace {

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

// A job that ends its processes when its last handle closes; nullptr when
// none can be made.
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

StartResult startJava(const JavaStart& how, const Text& runtime, Text& commandLine,
                      PROCESS_INFORMATION& process, DWORD& error) {
    STARTUPINFOEXW startup;
    memset(&startup, 0, sizeof startup);
    startup.StartupInfo.cb = sizeof startup;

    // The show state the launcher was started with, say minimized from a
    // shortcut, is Java's.
    STARTUPINFOW own;
    memset(&own, 0, sizeof own);
    own.cb = sizeof own;
    GetStartupInfoW(&own);
    if (own.dwFlags & STARTF_USESHOWWINDOW) {
        startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = own.wShowWindow;
    }

    // The standard handles, each once, are all that Java inherits.
    const HANDLE given[3] = {
        GetStdHandle(STD_INPUT_HANDLE),
        how.output ? how.output : GetStdHandle(STD_OUTPUT_HANDLE),
        how.error ? how.error : GetStdHandle(STD_ERROR_HANDLE),
    };
    HANDLE standard[3] = {given[0], given[1], given[2]};
    HANDLE inherited[3];
    HANDLE copies[3];
    size_t count = 0;
    size_t copyCount = 0;
    bool pseudo = false;
    for (size_t s = 0; s < 3; ++s) {
        if (!isRealHandle(given[s])) continue;
        if (isConsolePseudoHandle(given[s])) {
            pseudo = true;
            continue;
        }
        // The same handle twice (output and error) is passed once.
        size_t before = 0;
        while (before < s && given[before] != given[s]) ++before;
        if (before < s) {
            standard[s] = standard[before];
            continue;
        }
        bool copied = false;
        standard[s] = inheritable(given[s], copied);
        if (copied) copies[copyCount++] = standard[s];
        if (standard[s]) inherited[count++] = standard[s];
    }
    const bool anyHandle = count > 0 || pseudo;
    if (anyHandle) {
        startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = standard[0];
        startup.StartupInfo.hStdOutput = standard[1];
        startup.StartupInfo.hStdError = standard[2];
    }

    // The list holds Java to these. Windows 7's console handles cannot
    // stand in it, and are passed on only by inheriting every inheritable
    // handle: without a list, every other handle is made not inheritable.
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
    if (count > 0 && !pseudo) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        list = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(malloc(size));
        if (!list) outOfMemory();
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            free(list);
            list = nullptr;
        } else if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                              count * sizeof(HANDLE), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list);
            free(list);
            list = nullptr;
        }
        startup.lpAttributeList = list;
    }
    if (anyHandle && !list) inheritOnly(inherited, count);

    DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
    if (list) flags |= EXTENDED_STARTUPINFO_PRESENT;
    // A console launcher started without a console (detached) must not give
    // Java a new console window.
    if (!how.windowless && how.consoleSubsystem && !hasConsole()) flags |= CREATE_NO_WINDOW;

    memset(&process, 0, sizeof process);
    const BOOL started = CreateProcessW(runtime.c_str(), commandLine.data, nullptr, nullptr,
                                        anyHandle ? TRUE : FALSE, flags, nullptr, nullptr,
                                        &startup.StartupInfo, &process);
    error = started ? 0 : GetLastError();
    for (size_t i = 0; i < copyCount; ++i) CloseHandle(copies[i]);
    if (list) {
        DeleteProcThreadAttributeList(list);
        free(list);
    }
    if (started) return StartResult::started;
    return isGone(error) ? StartResult::gone : StartResult::failed;
}

int runAndWait(const JavaStart& how, PROCESS_INFORMATION& process, WhileWaiting whileWaiting,
               void* context) {
    if (how.consoleSubsystem) SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // Windows ends processes from high levels to low; all start at 0x280.
    // 0x100 is the lowest that applications take.
    SetProcessShutdownParameters(0x100, 0);
    // Java ends with the launcher. Where the launcher already runs in a job
    // that allows no other (Windows 7), Java runs without one.
    static bool jobMade = false;
    static HANDLE job = nullptr;
    if (!jobMade) job = createJob();
    jobMade = true;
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
