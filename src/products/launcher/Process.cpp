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

}  // namespace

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
    HANDLE standard[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                          GetStdHandle(STD_ERROR_HANDLE)};
    HANDLE inherited[3];
    size_t count = 0;
    bool pseudo = false;
    for (HANDLE handle : standard) {
        if (!isRealHandle(handle)) continue;
        if (isConsolePseudoHandle(handle)) {
            pseudo = true;
            continue;
        }
        bool listed = false;
        for (size_t i = 0; i < count; ++i) listed = listed || inherited[i] == handle;
        if (listed) continue;
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        inherited[count++] = handle;
    }
    const bool anyHandle = count > 0 || pseudo;
    if (anyHandle) {
        startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = standard[0];
        startup.StartupInfo.hStdOutput = standard[1];
        startup.StartupInfo.hStdError = standard[2];
    }

    // Windows 7's console handles are passed on only by inheriting every
    // inheritable handle; elsewhere the list holds Java to these.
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
    if (list) {
        DeleteProcThreadAttributeList(list);
        free(list);
    }
    if (started) return StartResult::started;
    return isGone(error) ? StartResult::gone : StartResult::failed;
}

int runAndWait(const JavaStart& how, PROCESS_INFORMATION& process) {
    if (how.consoleSubsystem) SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // Java ends with the launcher. Where the launcher already runs in a job
    // that allows no other (Windows 7), Java runs without one.
    HANDLE job = createJob();
    if (job && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    javaProcess = process.hProcess;
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.hProcess, &exitCode)) exitCode = 126;
    // The process handle stays open: a console event handler may still be
    // waiting on it. Ending the launcher closes it, and the job.
    return static_cast<int>(exitCode);
}

}  // namespace launcher
