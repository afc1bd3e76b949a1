/*
 * Runs Java as a Windows service. runAsService puts the caller's command and paths into one shared
 * state and gives its thread to the service dispatcher, which has serviceMain run on another
 * thread. serviceMain registers control, opens the pipe and starts Java with a watch whose
 * callbacks follow it. control merely flags a stop; whileJavaRuns then carries it out in stages,
 * from a request to forced termination, reporting progress as it goes. The last status depends on
 * whether a stop was asked and how Java ended.
 */
#include "products/InstanceMessageFormat.h"
#include "products/launcher/DebugLog.h"
#include "products/launcher/Identity.h"
#include "products/launcher/InstanceServer.h"
#include "products/launcher/JavaChoice.h"
#include "products/launcher/JavaRun.h"
#include "products/launcher/Messages.h"
#include "products/launcher/Service.h"

namespace launcher {

namespace {

// What the service's threads share: the service manager's thread calls
// control(), the service's own thread runs Java.
struct ServiceState {
    // These pointers borrow runAsService's arguments, which stay valid because the dispatcher call
    // there blocks while the service runs.
    const LaunchCommand* command = nullptr;
    const Text* launcherPath = nullptr;
    const Text* exeDir = nullptr;
    bool dllSearchRestricted = false;
    SERVICE_STATUS_HANDLE handle = nullptr;
    // Both threads raise this through report(), hence the interlocked increment.
    volatile LONG checkpoint = 0;
    volatile LONG stopAsked = 0;
    int exitCode = 0;
    // Java's latest start, and how far its stop has gone.
    DWORD javaProcessId = 0;
    HANDLE javaProcess = nullptr;
    HANDLE job = nullptr;
    // Tick count at which this Java's stop began; 0 means it has not begun.
    ULONGLONG stopStarted = 0;
    bool stopSent = false;
    bool interrupted = false;
    bool ended = false;
    InstanceServer* server = nullptr;
};

ServiceState state;

// How long Java has to stop, in milliseconds.
DWORD stopTimeout() {
    return state.command->settings.serviceStopTimeout * 1000;
}

void report(DWORD current, DWORD exitCode = NO_ERROR, DWORD specific = 0, DWORD waitHint = 0) {
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = current;
    // Stops are accepted only while running, so none is delivered during a pending state.
    status.dwControlsAccepted =
        current == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PRESHUTDOWN : 0;
    status.dwWin32ExitCode = exitCode;
    status.dwServiceSpecificExitCode = specific;
    const bool pending = current != SERVICE_RUNNING && current != SERVICE_STOPPED;
    // A rising checkpoint shows the service manager that a pending state is making progress;
    // settled states carry 0.
    status.dwCheckPoint = pending ? static_cast<DWORD>(InterlockedIncrement(&state.checkpoint)) : 0;
    status.dwWaitHint = waitHint;
    SetServiceStatus(state.handle, &status);
}

DWORD WINAPI control(DWORD code, DWORD, void*, void*) {
    switch (code) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_PRESHUTDOWN:
        case SERVICE_CONTROL_SHUTDOWN:
            // The handler has to return promptly, so it leaves the work to the next whileJavaRuns.
            InterlockedExchange(&state.stopAsked, 1);
            report(SERVICE_STOP_PENDING, NO_ERROR, 0, stopTimeout() + 5000);
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

bool stopping(void*) {
    return state.stopAsked != 0;
}

// A console Ctrl+C to Java, whose console has no window: the launcher
// joins that console, ignores the event itself and sends it to every
// process there.
void interruptJava() {
    // Set even if joining fails below, so the half-time check does not try again.
    state.interrupted = true;
    // A process can be attached to one console only, so AttachConsole would fail without this.
    FreeConsole();
    if (!AttachConsole(state.javaProcessId)) {
        debugLine(Text(L"no Ctrl+C: Java's console could not be joined (")
                      .append(systemError(GetLastError()))
                      .append(L")"));
        return;
    }
    // This must precede the event, which would otherwise end the launcher too.
    SetConsoleCtrlHandler(nullptr, TRUE);
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    debugLine(Text(L"Java was sent Ctrl+C"));
}

// Every half second while Java runs: the stop, as far as it has come.
void whileJavaRuns(void*) {
    if (!state.stopAsked) return;
    const ULONGLONG now = GetTickCount64();
    if (!state.stopStarted) {
        state.stopStarted = now;
        if (state.server && state.server->javaReads()) {
            state.server->sendToJava(products::instance::stop);
            state.stopSent = true;
            debugLine(Text(L"Java was asked to stop through its pipe"));
        } else {
            interruptJava();
        }
    }
    const ULONGLONG passed = now - state.stopStarted;
    // Second stage, for a Java that got the pipe message: with a timeout of 20 seconds, Ctrl+C
    // follows at 10 and the forced end at 20.
    if (!state.interrupted && passed >= stopTimeout() / 2) interruptJava();
    if (!state.ended && passed >= stopTimeout()) {
        state.ended = true;
        debugLine(Text(L"Java did not stop in time and is ended"));
        // Ending the job also ends the processes Java started in it; without a usable job only
        // Java itself is ended.
        if (!state.job || !TerminateJobObject(state.job, 1)) TerminateProcess(state.javaProcess, 1);
    }
    // The comparison keeps the unsigned subtraction from wrapping. At 12000 of 20000 ms, 8000 are
    // left and the hint is 13000; past the timeout it stays 5000.
    const DWORD left = passed < stopTimeout() ? static_cast<DWORD>(stopTimeout() - passed) : 0;
    report(SERVICE_STOP_PENDING, NO_ERROR, 0, left + 5000);
}

void javaStarted(void*, const PROCESS_INFORMATION& process, HANDLE job) {
    state.javaProcessId = process.dwProcessId;
    state.javaProcess = process.hProcess;
    state.job = job;
    // A Java started after an earlier one gets the whole stop sequence and its full timeout
    // afresh.
    state.stopStarted = 0;
    state.stopSent = state.interrupted = state.ended = false;
    if (state.server) state.server->expectJava(process.dwProcessId);
    // Once a stop is asked, reporting running would contradict the pending stop.
    if (!state.stopAsked) report(SERVICE_RUNNING);
}

void WINAPI serviceMain(DWORD, LPWSTR*) {
    const LaunchCommand& command = *state.command;
    state.handle =
        RegisterServiceCtrlHandlerExW(command.settings.service.c_str(), control, nullptr);
    // Without the handle no status can be reported, so Java is not started.
    if (!state.handle) return;
    report(SERVICE_START_PENDING, NO_ERROR, 0, 30000);
    reporting.eventSource = command.settings.service.c_str();
    // Services start in the system directory, where relative paths would otherwise resolve.
    SetCurrentDirectoryW(state.exeDir->c_str());
    // A service's Java always gets the pipe: the stop comes through it.
    Identity own;
    ownIdentity(own);
    void* room = malloc(sizeof(InstanceServer));
    if (!room) outOfMemory();
    state.server = new (room) InstanceServer();
    Text unused;
    Text why;
    if (!state.server->start(own, unused, why, /*senders=*/false)) {
        debugLine(Text(L"no pipe to Java, so no stop message: ").append(why));
        // With no server, whileJavaRuns goes straight to Ctrl+C.
        state.server = nullptr;
    }
    JavaRun run(command, *state.launcherPath, *state.exeDir, state.dllSearchRestricted);
    RunWatch watch;
    watch.started = javaStarted;
    watch.waiting = whileJavaRuns;
    watch.stopping = stopping;
    run.setWatch(&watch);
    run.openLogIn(serviceLogFolder(command.settings.service), command.settings.service);
    run.readArguments();
    state.exitCode = runFirstThatFits(run, command, *state.exeDir);
    // Without a stop, Java's own code decides: 0 is a plain stop, while 3 is reported as a
    // service-specific error with 3 as its value.
    if (state.stopAsked)
        // Asked to stop, the service stopped well, Ctrl+C's 130 included;
        // 1 as its own code tells the stop verb that Java had to be ended.
        report(SERVICE_STOPPED, NO_ERROR, state.ended ? 1 : 0);
    else if (state.exitCode == 0)
        report(SERVICE_STOPPED);
    else
        report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR, static_cast<DWORD>(state.exitCode));
}

}  // namespace

Text serviceLogFolder(const Text& name) {
    Text folder = environmentVariable(L"ProgramData");
    if (folder.empty()) folder = Text(L"C:\\ProgramData");
    return folder.append(L'\\').append(name);
}

bool runAsService(const LaunchCommand& command, const Text& launcherPath, const Text& exeDir,
                  bool dllSearchRestricted, int& exitCode) {
    state.command = &command;
    state.launcherPath = &launcherPath;
    state.exeDir = &exeDir;
    state.dllSearchRestricted = dllSearchRestricted;
    // The service table needs a writable string, hence the copy.
    Text name(command.settings.service);
    SERVICE_TABLE_ENTRYW table[] = {{name.data, serviceMain}, {nullptr, nullptr}};
    // Blocks until the service has stopped. It fails when the program was started in another way,
    // such as from a command prompt, and exitCode is then left untouched.
    if (!StartServiceCtrlDispatcherW(table)) {
        debugLine(
            Text(L"not started by the service manager: ").append(systemError(GetLastError())));
        return false;
    }
    // This is Java's code even after a requested stop, so it can be 130 where the service manager
    // was told 0.
    exitCode = state.exitCode;
    return true;
}

}  // namespace launcher
