// The launcher template: a small Windows program that starts a Java runtime
// with the command that tavo wrote into its command room.
//
// The steps of launch(), each a part of its own:
//   1. read the command room (CommandRoom); DLLs load from the system folder
//      only from here on, and in an in-process launch from the runtime's bin
//      folder too (SystemLibrary);
//   2. open the debug log that TAVO_LAUNCHER_DEBUG asks for (DebugLog);
//   3. with a single-instance name, claim it, or bring the Java of the
//      launcher that holds it to the front and stop (SingleInstance);
//   4. set EXEDIR to the launcher's own directory; the windowless launcher
//      opens the log that Java's output goes to (JavaLog);
//   5. build Java's arguments: the configured ones with %NAME% expanded
//      (Expansion), the user's NAME.vmoptions and useroptions file read into
//      their place (OptionsFile), then the launcher's own arguments exactly
//      as given;
//   6. go through the Java runtimes in search order (JavaSearch), passing
//      over those that are missing or outside the configured version range;
//   7. run the first that fits: in this process through its jli.dll where
//      inprocess=true asks for it and the runtime allows it (InProcess),
//      else as a child process in a job that ends with the launcher
//      (Process, SingleInstance publishes it);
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

#include "products/launcher/CommandRoom.h"
#include "products/launcher/DebugLog.h"
#include "products/launcher/Expansion.h"
#include "products/launcher/InProcess.h"
#include "products/launcher/JavaLog.h"
#include "products/launcher/JavaSearch.h"
#include "products/launcher/Messages.h"
#include "products/launcher/OptionsFile.h"
#include "products/launcher/Process.h"
#include "products/launcher/SingleInstance.h"
#include "products/launcher/SystemLibrary.h"

using namespace launcher;

namespace {

// Whether DLLs load only from the folders the launcher allows.
bool dllSearchRestricted = false;

// Java's log, for the windowless launcher, and which of Java's standard
// handles go to it.
JavaLog javaLog;
bool logOutput = false;
bool logError = false;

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

// A candidate that was looked at, and why it was not taken.
struct Rejected {
    Text path;
    Text origin;
    Text version;
    const wchar_t* reason;
};

Text notFoundMessage(const List<Candidate>& candidates, const List<Rejected>& rejected,
                     const LaunchSettings& settings, const Text& exeDir) {
    const bool range = !settings.minJava.empty() || !settings.maxJava.empty();
    Text message(range ? L"No suitable Java was found" : L"Java was not found");
    if (range) {
        message.append(L" (the application needs Java");
        if (!settings.minJava.empty())
            message.append(L" ").append(settings.minJava).append(L" or newer");
        if (!settings.minJava.empty() && !settings.maxJava.empty()) message.append(L",");
        if (!settings.maxJava.empty()) message.append(L" up to ").append(settings.maxJava);
        message.append(L")");
    }
    message.append(L". Searched, in this order:\r\n");
    for (size_t i = 0; i < candidates.count; ++i) {
        message.append(L"  ");
        if (candidates[i].path.empty()) {
            message.append(candidates[i].origin).append(L"\r\n");
            continue;
        }
        message.append(candidates[i].path).append(L"  (").append(candidates[i].origin);
        message.append(L")");
        for (size_t r = 0; r < rejected.count; ++r) {
            if (!(rejected[r].path == candidates[i].path.c_str()) ||
                !(rejected[r].origin == candidates[i].origin.c_str()))
                continue;
            if (!rejected[r].version.empty())
                message.append(L": Java ").append(rejected[r].version).append(L",");
            else
                message.append(L":");
            message.append(L" ").append(rejected[r].reason);
        }
        message.append(L"\r\n");
    }
    if (!settings.javaDownload.empty()) {
        message.append(L"Download Java from ")
            .append(settings.javaDownload)
            .append(L" and install it");
        message.append(L", or put a Java runtime in ")
            .append(joinPath(exeDir, L"jre"))
            .append(L".");
    } else {
        message.append(L"Install Java, set JAVA_HOME, or put a Java runtime in ");
        message.append(joinPath(exeDir, L"jre")).append(L".");
    }
    return message;
}

// The file name of path without its extension.
Text nameOf(const Text& path) {
    const wchar_t* slash = wcsrchr(path.c_str(), L'\\');
    const wchar_t* name = slash ? slash + 1 : path.c_str();
    const wchar_t* dot = wcsrchr(name, L'.');
    Text stem;
    return stem.append(name, dot ? static_cast<size_t>(dot - name) : wcslen(name));
}

// Opens Java's log for each of Java's standard output and error that the
// launcher's own does not already send to a file or pipe.
void openLog(const Text& launcherPath) {
    logOutput = !isRedirected(GetStdHandle(STD_OUTPUT_HANDLE));
    logError = !isRedirected(GetStdHandle(STD_ERROR_HANDLE));
    const Text local = environmentVariable(L"LOCALAPPDATA");
    Text why(!logOutput && !logError ? L"the launcher's output goes to a file or pipe"
             : local.empty()         ? L"LOCALAPPDATA is not set"
                                     : L"");
    const Text name = nameOf(launcherPath);
    if (why.empty())
        openJavaLog(joinPath(local, javaLogFolderName(name).c_str()), name, javaLog, why);
    if (!why.empty()) logOutput = logError = false;
    debugLine(Text(L"Java's log: ").append(why.empty() ? javaLog.path : why.append(L", none")));
}

void boundLog(void*) {
    boundJavaLog(javaLog, javaLogLimit);
}

// Java's exit code, after the user was told, where Java failed, what it
// last wrote to the log; the log keeps that too.
int finish(int exitCode, const LaunchSettings& settings) {
    if (exitCode == 0 || javaLog.path.empty() || !settings.errorBox) return exitCode;
    const Text message = javaFailure(javaLog, exitCode);
    appendToJavaLog(javaLog, message);
    return fail(exitCode, message);
}

// Reads the options file at path into options, and says so in the debug
// log.
void readOptions(const wchar_t* what, const Text& path, List<Text>& options) {
    Text note;
    const bool read = readOptionsFile(path, options, note);
    Text seen(what);
    seen.append(path).append(L": ").append(read ? L"read" : note.empty() ? L"none" : L"");
    if (read && !note.empty()) seen.append(L"; ");
    debugLine(seen.append(note));
}

// Java's arguments: the configured ones expanded, with the user's options
// files read into their place, then the launcher's own arguments as given.
void javaArguments(const LaunchCommand& command, const Text& launcherPath,
                   List<Argument>& arguments, size_t& jarAt) {
    List<Argument> configured;
    expandArguments(command.arguments.c_str(), configured);
    // Before the options files' place is found: -jar becomes -cp and the
    // main class.
    jarAt = startJarFromClassPath(configured, launcherPath, command.settings.jar);
    List<Text> options;
    readOptions(L"options file ", optionsFilePath(launcherPath), options);
    // The user's own file comes later, so that its options win.
    const Text userOptions = expandVariables(command.settings.userOptions);
    if (isAbsolute(userOptions.c_str()))
        readOptions(L"user options file ", userOptions, options);
    else if (!userOptions.empty())
        debugLine(Text(L"user options file ").append(userOptions).append(L": not a full path"));
    const size_t at = optionsInsertPoint(configured);
    for (size_t i = 0; i < at; ++i) arguments.add(configured[i]);
    for (size_t i = 0; i < options.count; ++i) {
        Argument& option = arguments.add(Argument());
        option.text = expandVariables(options[i]);
        option.literal = true;
        debugLine(Text(L"  option ").append(option.text));
    }
    for (size_t i = at; i < configured.count; ++i) arguments.add(configured[i]);
    // The options files' options come before the main class, after -cp.
    if (jarAt != noJarStart && jarAt >= at) jarAt += options.count;
}

// The command line's arguments for a Java of javaVersion (empty: unknown):
// arguments, with the options the jar asks of -jar before its -cp at jarAt,
// then the launcher's own arguments exactly as given.
Text argumentLine(const List<Argument>& arguments, size_t jarAt, const JarStart& jar,
                  const Text& javaVersion) {
    List<Argument> all;
    for (size_t i = 0; i < arguments.count; ++i) {
        if (i == jarAt) jarOptions(jar, javaVersion, all);
        all.add(arguments[i]);
    }
    Text line;
    appendQuotedArguments(line, all);
    const wchar_t* own = skipProgramName(GetCommandLineW());
    if (*own) line.append(L' ').append(own);
    return line;
}

// Both for a Java of javaVersion, the options files read (again).
Text javaArgumentLine(const LaunchCommand& command, const Text& launcherPath,
                      const Text& javaVersion) {
    List<Argument> arguments;
    size_t jarAt = noJarStart;
    javaArguments(command, launcherPath, arguments, jarAt);
    return argumentLine(arguments, jarAt, command.settings.jar, javaVersion);
}

// Why the Java at path cannot run the application, or nullptr when it can.
// version gets its version where the release file tells it.
const wchar_t* reasonToPass(const Text& path, const LaunchSettings& settings, Text& version) {
    const bool known = readRuntimeVersion(path, version);
    if (settings.minJava.empty() && settings.maxJava.empty()) return nullptr;
    if (!known) return L"version unknown";
    const int against = versionAgainstRange(version, settings.minJava, settings.maxJava);
    return against < 0 ? L"too old" : against > 0 ? L"too new" : nullptr;
}

// Starts the Java at path with arguments and waits for it, and again, with
// the options files read again, while it exits with the restart code: its
// exit code, or the launcher's own when it could not start. gone: the file
// went away, and the search may go on.
int runJava(const JavaStart& how, const Text& path, const Text& javaVersion,
            const Text& firstArguments, const LaunchCommand& command, const Text& launcherPath,
            Text& seen, bool& gone) {
    const LaunchSettings& settings = command.settings;
    Text arguments(firstArguments);
    ULONGLONG restarts[5];
    for (size_t restartCount = 0;; ++restartCount) {
        Text commandLine(L"\"");
        commandLine.append(path).append(L'"').append(arguments);
        if (commandLine.length + 1 > maxCommandLine) {
            return fail(exitCouldNotStart, Text(L"The command line for Java is ")
                                               .appendNumber(commandLine.length)
                                               .append(L" characters long; Windows accepts at "
                                                       L"most 32766."));
        }
        if (settings.inProcess && restartCount == 0) {
            Text why(settings.restartCode ? L"restartcode is set" : L"");
            int exitCode = 0;
            if (why.empty() &&
                canRunInProcess(path, directoryOf(launcherPath), dllSearchRestricted, why)) {
                debugLine(Text(seen).append(L": taken, in this process"));
                debugLine(Text(L"command line: ").append(commandLine));
                if (!settings.singleInstance.empty()) publishJavaProcess(GetCurrentProcessId());
                // The C runtime that the runtime's DLLs use takes the standard
                // handles once, as it loads.
                const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
                const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
                if (logOutput) SetStdHandle(STD_OUTPUT_HANDLE, javaLog.append);
                if (logError) SetStdHandle(STD_ERROR_HANDLE, javaLog.append);
                if (!javaLog.path.empty()) boundJavaLogFromAThread(javaLog);
                // Where its standard error goes to the log, the library
                // writes its errors there rather than in boxes of its own.
                const bool ran =
                    runInProcess(path, commandLine, how.windowless && !logError, exitCode, why);
                SetStdHandle(STD_OUTPUT_HANDLE, output);
                SetStdHandle(STD_ERROR_HANDLE, error);
                if (ran) {
                    debugLine(Text(L"Java returned ").appendNumber(exitCode));
                    return finish(exitCode, settings);
                }
            }
            debugLine(Text(L"not in this process: ").append(why).append(L"; a child process then"));
            // The child-process mode loads system DLLs only.
            restrictDllSearch(/*addedFolders=*/false);
        }
        PROCESS_INFORMATION process;
        DWORD error = 0;
        const StartResult result = startJava(how, path, commandLine, process, error);
        gone = result == StartResult::gone && restartCount == 0;
        if (gone) {
            debugLine(seen.append(L": gone when started"));
            return exitJavaNotFound;
        }
        if (result != StartResult::started) {
            debugLine(Text(seen).append(L": could not be started, ").append(systemError(error)));
            return fail(exitCouldNotStart, Text(L"Java could not be started: ")
                                               .append(path)
                                               .append(L" (")
                                               .append(systemError(error))
                                               .append(L")"));
        }
        debugLine(Text(seen).append(restartCount ? L": started again" : L": taken"));
        debugLine(Text(L"command line: ").append(commandLine));
        if (!settings.singleInstance.empty()) publishJavaProcess(process.dwProcessId);
        const int exitCode = runAndWait(how, process, javaLog.path.empty() ? nullptr : boundLog);
        debugLine(Text(L"Java exited with code ").appendNumber(exitCode));
        if (!settings.restartCode || exitCode != settings.restartCode)
            return finish(exitCode, settings);
        // More than 5 restarts within a minute: a loop.
        const ULONGLONG now = GetTickCount64();
        if (restartCount >= 5 && now - restarts[restartCount % 5] < 60000) {
            const Text stop = Text(L"Java asked to be started again (exit code ")
                                  .appendNumber(exitCode)
                                  .append(
                                      L") more than 5 times within a minute; the launcher "
                                      L"does not start it again.");
            if (!javaLog.path.empty()) appendToJavaLog(javaLog, stop);
            return fail(exitCode, stop);
        }
        restarts[restartCount % 5] = now;
        if (!javaLog.path.empty())
            appendToJavaLog(javaLog, Text(L"Java exited with the restart code and starts again."));
        arguments = javaArgumentLine(command, launcherPath, javaVersion);
    }
}

int launch() {
    // Before any DLL loads. The in-process mode adds the runtime's bin
    // folder later, as java.exe has it.
    LaunchCommand command;
    const RoomState state = readOwnLaunchCommand(command);
    dllSearchRestricted = restrictDllSearch(/*addedFolders=*/state == RoomState::command &&
                                            command.settings.inProcess);
    openDebugLog();
    reporting.consoleSubsystem = isConsoleProgram();
    if (reporting.consoleSubsystem) reporting.ownsConsole = ownsItsConsole();

    if (state != RoomState::command) return reportRoom(state);
    reporting.windowless = command.windowless;
    const LaunchSettings& settings = command.settings;

    if (!settings.singleInstance.empty() && !claimSingleInstance(settings.singleInstance)) {
        if (reporting.consoleSubsystem && !command.windowless)
            fail(0, Text(settings.singleInstance).append(L" is already running."));
        return 0;
    }

    const Text launcherPath = ownPath();
    const Text exeDir = directoryOf(launcherPath);
    SetEnvironmentVariableW(L"EXEDIR", exeDir.c_str());
    SetEnvironmentVariableW(L"EXEPATH", launcherPath.c_str());
    // After the single-instance check: a second start leaves the first's log
    // alone.
    if (command.windowless && settings.javaLog) openLog(launcherPath);
    List<Argument> arguments;
    size_t jarAt = noJarStart;
    javaArguments(command, launcherPath, arguments, jarAt);

    List<Candidate> candidates;
    listCandidates(command.windowless ? L"javaw.exe" : L"java.exe", exeDir, candidates);
    List<Rejected> rejected;
    JavaStart how;
    how.consoleSubsystem = reporting.consoleSubsystem;
    how.windowless = command.windowless;
    if (logOutput) how.output = javaLog.append;
    if (logError) how.error = javaLog.append;
    for (size_t i = 0; i < candidates.count; ++i) {
        const Candidate& candidate = candidates[i];
        if (candidate.path.empty()) {
            debugLine(Text(L"looked at: ").append(candidate.origin));
            continue;
        }
        Text seen(L"candidate ");
        seen.append(candidate.path).append(L" (").append(candidate.origin).append(L")");
        if (!isAbsolute(candidate.path.c_str()) || !isFile(candidate.path)) {
            debugLine(seen.append(L": missing"));
            continue;
        }
        Rejected verdict = {candidate.path, candidate.origin, Text(), nullptr};
        verdict.reason = reasonToPass(candidate.path, settings, verdict.version);
        seen.append(L": Java ")
            .append(verdict.version.empty() ? L"of unknown version" : verdict.version.c_str());
        if (verdict.reason) {
            debugLine(seen.append(L", rejected: ").append(verdict.reason));
            rejected.add(verdict);
            continue;
        }
        bool gone = false;
        const Text line = argumentLine(arguments, jarAt, settings.jar, verdict.version);
        const int exitCode =
            runJava(how, candidate.path, verdict.version, line, command, launcherPath, seen, gone);
        if (!gone) return exitCode;
    }
    return failOffering(exitJavaNotFound, notFoundMessage(candidates, rejected, settings, exeDir),
                        settings.javaDownload);
}

}  // namespace

int wmain() {
    ExitProcess(static_cast<UINT>(launch()));
}
