// The launcher template: a small Windows program that starts a Java runtime
// with the command that tavo wrote into its command room.
//
// The steps of launch(), each a part of its own:
//   1. read the command room (CommandRoom); DLLs load from the system folder
//      only from here on, and in an in-process launch from the runtime's bin
//      folder too (SystemLibrary);
//   2. open the debug log that TAVO_LAUNCHER_DEBUG asks for (DebugLog);
//   3. set EXEDIR to the launcher's own directory; the service launcher
//      takes a verb, or runs as the service, from here on (Service);
//   4. with a single-instance name, claim it and take later starts'
//      arguments for Java (InstanceServer), or hand this start's to the
//      launcher that holds it, bring its Java to the front and stop
//      (SingleInstance, InstanceSender); the windowless launcher opens the
//      log that Java's output goes to (JavaLog);
//   5. build Java's arguments: the configured ones with %NAME% expanded
//      (Expansion), the user's NAME.vmoptions and useroptions file read into
//      their place (OptionsFile), then the launcher's own arguments exactly
//      as given;
//   6. go through the Java runtimes in search order (JavaSearch), passing
//      over those that are missing or outside the configured version range;
//   7. run the first that fits (JavaRun): in this process through its
//      jli.dll where inprocess=true asks for it and the runtime allows it
//      (InProcess), else as a child process in a job that ends with the
//      launcher (Process, SingleInstance publishes it);
//   8. wait; start Java again, options read again, while it exits with the
//      restartcode; when it fails, show the last lines of its log; exit with
//      Java's exit code.
// Any step that fails ends the launcher with one exit code and one message
// (Messages); when no Java fits, the message lists what was searched and
// may offer the configured download page.
//
// tavo makes the windowless launcher a GUI program and the console launcher
// a console program; the template runs right as either.
//
// Written against the Windows API and the C runtime only, so that it stays
// small and needs no DLL beside it.

#include <windows.h>

#include "products/InstanceMessageFormat.h"
#include "products/launcher/CommandRoom.h"
#include "products/launcher/DebugLog.h"
#include "products/launcher/JavaChoice.h"
#include "products/launcher/JavaRun.h"
#include "products/launcher/JavaSearch.h"
#include "products/launcher/Messages.h"
#include "products/launcher/Process.h"
#include "products/launcher/Service.h"
#include "products/launcher/SingleInstance.h"
#include "products/launcher/SystemLibrary.h"

using namespace launcher;

namespace {

bool isConsoleProgram() {
    const char* base = reinterpret_cast<const char*>(GetModuleHandleW(nullptr));
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}

// The launcher's own path.
Text ownPath() {
    DWORD size = MAX_PATH;
    for (;;) {
        Text buffer;
        buffer.reserve(size);
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data, size);
        if (n > 0 && n < size) {
            buffer.setLength(n);
            return buffer;
        }
        if (n == 0 || size >= 32768) return Text();
        size *= 2;
    }
}

// The directory of path, without a trailing backslash except at a drive
// root ("Y:\"), so that "%EXEDIR%\app.jar" is always a full path.
Text directoryOf(const Text& path) {
    const wchar_t* slash = wcsrchr(path.c_str(), L'\\');
    Text directory;
    if (slash) directory.append(path.c_str(), static_cast<size_t>(slash - path.c_str()));
    if (directory.length == 2 && directory.data[1] == L':') directory.append(L'\\');
    return directory;
}

int reportRoom(RoomState state) {
    reporting.windowless = !reporting.consoleSubsystem;
    switch (state) {
        case RoomState::notConfigured:
            return fail(exitNotConfigured, L"This launcher has not been configured.");
        case RoomState::notUtf8:
            return fail(exitNotConfigured, L"This launcher's command is not valid UTF-8.");
        case RoomState::noEnd:
            return fail(exitNotConfigured, L"This launcher's command has no end.");
        default:
            return fail(exitNotConfigured,
                        L"This launcher's command does not start with java.exe or javaw.exe.");
    }
}

// Where the launcher's messages go, from what kind of program it is.
void setUpReporting() {
    reporting.consoleSubsystem = isConsoleProgram();
    if (reporting.consoleSubsystem) reporting.ownsConsole = ownsItsConsole();
}

// With a single-instance name, claims it: false when another launcher
// holds it, with exitCode what this one ends with.
bool claimInstance(const LaunchCommand& command, int& exitCode) {
    const Text& name = command.settings.singleInstance;
    exitCode = 0;
    if (name.empty()) return true;
    const bool console = reporting.consoleSubsystem && !command.windowless;
    switch (claimSingleInstance(name)) {
        case InstanceClaim::first:
            return true;
        case InstanceClaim::handedOn:
            if (console)
                fail(0, Text(L"The arguments went to the running ").append(name).append(L"."));
            return false;
        case InstanceClaim::running:
            if (console) fail(0, Text(name).append(L" is already running."));
            return false;
        case InstanceClaim::notAnswering:
            exitCode = fail(exitInstanceNotAnswering,
                            Text(name)
                                .append(L" is running but did not answer within ")
                                .appendNumber(handOnTimeout / 1000)
                                .append(L" seconds; the arguments were not handed on."));
            return false;
    }
    return true;
}

int launch() {
    // Before any DLL loads. The in-process mode adds the runtime's bin
    // folder later, as java.exe has it.
    LaunchCommand command;
    const RoomState state = readOwnLaunchCommand(command);
    const bool dllSearchRestricted = restrictDllSearch(
        /*addedFolders=*/state == RoomState::command && command.settings.inProcess);
    openDebugLog();
    setUpReporting();
    if (state != RoomState::command) return reportRoom(state);
    reporting.windowless = command.windowless;
    // Java reads the pipe of this launcher only, never one a parent named.
    SetEnvironmentVariableW(products::instance::pipeVariableWide, nullptr);
    const Text launcherPath = ownPath();
    const Text exeDir = directoryOf(launcherPath);
    SetEnvironmentVariableW(L"EXEDIR", exeDir.c_str());
    SetEnvironmentVariableW(products::room::exePathVariableWide, launcherPath.c_str());
    if (!command.settings.service.empty())
        return runServiceLauncher(command, launcherPath, exeDir, dllSearchRestricted);
    int exitCode = 0;
    if (!claimInstance(command, exitCode)) return exitCode;
    JavaRun run(command, launcherPath, exeDir, dllSearchRestricted);
    // After the single-instance check: a second start leaves the first's log
    // alone.
    if (command.windowless && command.settings.javaLog) run.openLog();
    run.readArguments();
    return runFirstThatFits(run, command, exeDir);
}

}  // namespace

// The program's entry, without the C runtime's start-up code: the launcher
// reads no argv, needs no constructor of its globals run (they start as
// zeros) and ends through ExitProcess, and the template stays small.
extern "C" void WINAPI launcherEntry() {
    ExitProcess(static_cast<UINT>(launch()));
}
