// The launcher template: a small Windows program that starts a Java runtime
// with the command that tavo wrote into its command room.
//
// The steps, each a part of its own:
//   1. harden the DLL search;
//   2. read the command room (CommandRoom);
//   3. set EXEDIR to the launcher's own directory and build Java's command
//      line: the configured arguments with %NAME% expanded (Expansion),
//      then the launcher's own arguments exactly as given;
//   4. find Java (JavaSearch) and start it (Process);
//   5. wait, and exit with Java's exit code.
// Any step that fails ends the launcher with one exit code and one message
// (Messages).
//
// tavo makes the windowless launcher a GUI program and the console launcher
// a console program; the template runs right as either.
//
// Written against the Windows API and the C runtime only, so that it stays
// small and needs no DLL beside it.

#include <windows.h>

#include "products/launcher/CommandRoom.h"
#include "products/launcher/Expansion.h"
#include "products/launcher/JavaSearch.h"
#include "products/launcher/Messages.h"
#include "products/launcher/Process.h"

using namespace launcher;

namespace {

// DLLs load from the system folder only, never from the launcher's folder
// or the current directory. Windows 7 without its 2011 loader update lacks
// SetDefaultDllDirectories, so it is looked up by name.
void hardenDllSearch() {
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFunction)(DWORD);
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void*>(
        kernel32 ? GetProcAddress(kernel32, "SetDefaultDllDirectories") : nullptr));
    if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
}

bool isConsoleProgram() {
    const char* base = reinterpret_cast<const char*>(GetModuleHandleW(nullptr));
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}

// The launcher's directory, without a trailing backslash except at a drive
// root ("Y:\"), so that "%EXEDIR%\app.jar" is always a full path.
Text ownDirectory() {
    DWORD size = MAX_PATH;
    for (;;) {
        Text buffer;
        buffer.reserve(size);
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data, size);
        if (n > 0 && n < size) {
            buffer.setLength(n);
            const wchar_t* slash = wcsrchr(buffer.c_str(), L'\\');
            Text directory;
            if (slash) directory.append(buffer.c_str(), static_cast<size_t>(slash - buffer.c_str()));
            if (directory.length == 2 && directory.data[1] == L':') directory.append(L'\\');
            return directory;
        }
        if (n == 0 || size >= 32768) return Text();
        size *= 2;
    }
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

Text notFoundMessage(const List<Candidate>& candidates, const Text& exeDir) {
    Text message(L"Java was not found. Searched, in this order:\r\n");
    for (size_t i = 0; i < candidates.count; ++i) {
        message.append(L"  ");
        if (candidates[i].path.empty()) {
            message.append(candidates[i].origin);
        } else {
            message.append(candidates[i].path).append(L"  (").append(candidates[i].origin);
            message.append(L")");
        }
        message.append(L"\r\n");
    }
    message.append(L"Install Java, set JAVA_HOME, or put a Java runtime in ");
    message.append(joinPath(exeDir, L"jre")).append(L".");
    return message;
}

int launch() {
    hardenDllSearch();
    reporting.consoleSubsystem = isConsoleProgram();
    if (reporting.consoleSubsystem) reporting.ownsConsole = ownsItsConsole();

    LaunchCommand command;
    const RoomState state = readOwnLaunchCommand(command);
    if (state != RoomState::command) return reportRoom(state);
    reporting.windowless = command.windowless;
    const wchar_t* runtime = command.windowless ? L"javaw.exe" : L"java.exe";

    const Text exeDir = ownDirectory();
    SetEnvironmentVariableW(L"EXEDIR", exeDir.c_str());
    // The runtime's path goes first, once it is known.
    Text arguments;
    appendExpandedArguments(arguments, command.arguments.c_str());
    const wchar_t* own = skipProgramName(GetCommandLineW());
    if (*own) arguments.append(L' ').append(own);

    List<Candidate> candidates;
    listCandidates(runtime, exeDir, candidates);
    JavaStart how;
    how.consoleSubsystem = reporting.consoleSubsystem;
    how.windowless = command.windowless;
    for (size_t i = 0; i < candidates.count; ++i) {
        const Text& path = candidates[i].path;
        if (path.empty() || !isAbsolute(path.c_str()) || !isFile(path)) continue;
        Text commandLine(L"\"");
        commandLine.append(path).append(L'"').append(arguments);
        if (commandLine.length + 1 > maxCommandLine) {
            wchar_t length[24];
            _ui64tow(commandLine.length, length, 10);
            return fail(exitCouldNotStart, Text(L"The command line for Java is ")
                                               .append(length)
                                               .append(L" characters long; Windows "
                                                       L"accepts at most 32766."));
        }
        PROCESS_INFORMATION process;
        DWORD error = 0;
        const StartResult result = startJava(how, path, commandLine, process, error);
        if (result == StartResult::started) return runAndWait(how, process);
        if (result == StartResult::gone) continue;
        return fail(exitCouldNotStart, Text(L"Java could not be started: ")
                                           .append(path)
                                           .append(L" (")
                                           .append(systemError(error))
                                           .append(L")"));
    }
    return fail(exitJavaNotFound, notFoundMessage(candidates, exeDir));
}

}  // namespace

int wmain() {
    ExitProcess(static_cast<UINT>(launch()));
}
