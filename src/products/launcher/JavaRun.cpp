/*
 * Drives Java from its start settings to an exit code for the launcher. readArguments builds the
 * argument list and must come before run, which joins it into a command line, tries this process
 * first where the settings ask for it, and otherwise starts a child and waits for it. Each start
 * gets its own pipe into the shared log, and that pipe's write end has to be closed here before
 * the wait for the copy can end early. An exit with the restart code goes round the loop again,
 * with the arguments read afresh; other exits end in finish, which may quote the log's last lines
 * to the user or the event log.
 */
#include "products/launcher/JavaRun.h"

#include "products/launcher/DebugLog.h"
#include "products/launcher/InProcess.h"
#include "products/launcher/JarLaunch.h"
#include "products/launcher/JavaFailure.h"
#include "products/launcher/JavaSearch.h"
#include "products/launcher/Messages.h"
#include "products/launcher/OptionsFile.h"
#include "products/launcher/SingleInstance.h"
#include "products/launcher/SystemLibrary.h"

namespace launcher {

namespace {

// Reads the options file at path into options, and says so in the debug
// log.
void readOptions(const wchar_t* what, const Text& path, List<Text>& options) {
    // The note serves both outcomes: after a successful read it follows "read; ", after a failed
    // one it stands alone as the reason, and a failed read without a note is logged as "none".
    Text note;
    const bool read = readOptionsFile(path, options, note);
    Text seen(what);
    seen.append(path).append(L": ").append(read ? L"read" : note.empty() ? L"none" : L"");
    if (read && !note.empty()) seen.append(L"; ");
    debugLine(seen.append(note));
}

// The options files' options: the one beside the launcher, then the user's
// own, so that its options win.
void readOptionsFiles(const LaunchSettings& settings, const Text& launcherPath,
                      List<Text>& options) {
    const Text beside = optionsFilePath(launcherPath);
    if (settings.localOptions)
        readOptions(L"options file ", beside, options);
    else
        debugLine(Text(L"options file ").append(beside).append(L": not read (localoptions=false)"));
    // Variables are expanded before the test, so a setting that starts with a variable can still
    // give a full path. A relative result is only logged and never read; an empty one is passed
    // over silently.
    const Text userOptions = expandVariables(settings.userOptions);
    if (isAbsolute(userOptions.c_str()))
        readOptions(L"user options file ", userOptions, options);
    else if (!userOptions.empty())
        debugLine(Text(L"user options file ").append(userOptions).append(L": not a full path"));
}

}  // namespace

bool Restarts::allow(ULONGLONG now) {
    // The times form a ring, so once it is full this slot holds the oldest of the last five
    // restarts. With restarts at 0, 10, 20, 30 and 40 s, one at 50 s finds slot 0 and is refused
    // (50 - 0 < 60), while one at 60 s is allowed and overwrites it.
    ULONGLONG& oldest = _times[_count % maxRestarts];
    // The count is tested first because unused slots hold 0: soon after the system starts, now - 0
    // would itself be less than the window. A refusal changes neither the slot nor the count.
    if (_count >= maxRestarts && now - oldest < restartWindow) return false;
    oldest = now;
    ++_count;
    return true;
}

JavaRun::JavaRun(const LaunchCommand& command, const Text& launcherPath, const Text& exeDir,
                 bool dllSearchRestricted)
    : _command(command),
      _launcherPath(launcherPath),
      _exeDir(exeDir),
      _dllSearchRestricted(dllSearchRestricted),
      _jarAt(noJarStart) {
    // Copied once, so reporting has to be filled in before this object is made.
    _how.consoleSubsystem = reporting.consoleSubsystem;
    _how.windowless = command.windowless;
}

void JavaRun::openLog() {
    openLauncherLog(_launcherPath, _log);
}

void JavaRun::openLogIn(const Text& folder, const Text& name) {
    Text why;
    if (!openJavaLog(folder, name, _log, why)) {
        debugLine(Text(L"Java's log: none (").append(why).append(L")"));
        return;
    }
    // Both streams are taken whatever the launcher's own handles are, unlike in openLog, where
    // openLauncherLog decides for each one.
    _log.takesOutput = _log.takesError = true;
    debugLine(Text(L"Java's log: ").append(_log.path));
}

HANDLE JavaRun::pipeToLog() {
    if (_log.path.empty()) return nullptr;
    const HANDLE pipe = startCopyingToJavaLog(_log);
    if (!pipe) {
        debugLine(Text(L"Java's log: no pipe to it (")
                      .append(systemError(GetLastError()))
                      .append(L"), so Java writes where the launcher does"));
    }
    return pipe;
}

void JavaRun::readArguments() {
    List<Argument> configured;
    expandArguments(_command.arguments.c_str(), configured);
    // Before the options files' place is found: -jar becomes -cp and the
    // main class.
    _jarAt = startJarFromClassPath(configured, _launcherPath, _command.settings.jar);
    List<Text> options;
    readOptionsFiles(_command.settings, _launcherPath, options);
    // Where the class path is the launcher, as -jar or the command has it,
    // the options files go before its -cp and cannot replace it.
    const size_t classPathAt =
        _jarAt != noJarStart ? _jarAt : launcherClassPath(configured, _launcherPath);
    const bool jarInside = classPathAt != noJarStart;
    if (jarInside) {
        List<Text> dropped;
        dropClassPathOptions(options, dropped);
        for (size_t i = 0; i < dropped.count; ++i)
            debugLine(Text(L"  option ")
                          .append(dropped[i])
                          .append(L": dropped, the class path is the launcher's jar"));
    }
    const size_t at = jarInside ? classPathAt : optionsInsertPoint(configured);
    // Cleared because a restart runs this again on the same object; without it the arguments would
    // double.
    _arguments.clear();
    for (size_t i = 0; i < at; ++i) _arguments.add(configured[i]);
    for (size_t i = 0; i < options.count; ++i) {
        Argument& option = _arguments.add(Argument());
        option.text = expandVariables(options[i]);
        option.literal = true;
        debugLine(Text(L"  option ").append(option.text));
    }
    for (size_t i = at; i < configured.count; ++i) _arguments.add(configured[i]);
    // The options went in exactly at this index, so -cp moved up by their number: with _jarAt 1
    // and two options the list is c0, o0, o1, c1, and _jarAt becomes 3.
    if (_jarAt != noJarStart) _jarAt += options.count;
}

Text JavaRun::commandLine(const Text& runtime, const Text& javaVersion) const {
    List<Argument> all;
    for (size_t i = 0; i < _arguments.count; ++i) {
        // The jar's options are put in here rather than in readArguments because they depend on
        // the version of the Java being tried; _arguments stays unchanged, so the same list serves
        // for another runtime.
        if (i == _jarAt) jarOptions(_command.settings.jar, javaVersion, all);
        all.add(_arguments[i]);
    }
    Text line(L"\"");
    line.append(runtime).append(L'"');
    appendQuotedArguments(line, all);
    // Taken raw from the launcher's own command line and not split and quoted again, so that Java
    // sees the user's quoting unchanged.
    const wchar_t* own = skipProgramName(GetCommandLineW());
    if (*own) line.append(L' ').append(own);
    return line;
}

int JavaRun::run(const Text& runtime, const Text& javaVersion, const Text& seen, bool& gone) {
    _runtime = &runtime;
    _seen = &seen;
    gone = false;
    for (bool again = false;; again = true) {
        // Set anew for each start, so that finish measures how long the latest Java ran and not
        // the whole series of restarts.
        _startedAt = GetTickCount64();
        Text line = commandLine(runtime, javaVersion);
        // The 1 is for the terminating null, which counts towards the limit.
        if (line.length + 1 > maxCommandLine) return commandLineTooLong(line);
        int exitCode = 0;
        // Only the first start may be in this process; every later turn of the loop goes straight
        // to a child.
        if (!again && _command.settings.inProcess && runInThisProcess(line, exitCode))
            return finish(exitCode);
        PROCESS_INFORMATION process;
        const int failed = startChild(line, again, process);
        if (failed) {
            // Only this code lets the caller go on searching; after the other failures the user
            // has already been told.
            gone = failed == exitJavaNotFound;
            return failed;
        }
        exitCode = waitForChild(process);
        const int restartCode = _command.settings.restartCode;
        const bool stopping = _watch && _watch->stopping && _watch->stopping(_watch->context);
        // A restart code of 0 means that restarts are off. The stop is tested before allow, so a
        // Java that is being stopped neither starts again nor uses up a restart.
        if (!restartCode || exitCode != restartCode || stopping) return finish(exitCode);
        if (!_restarts.allow(GetTickCount64())) return stopLoop(exitCode);
        appendToLog(Text(L"Java exited with the restart code and starts again."));
        readArguments();
    }
}

bool JavaRun::runInThisProcess(const Text& commandLine, int& exitCode) {
    Text why(_command.settings.restartCode ? L"restartcode is set" : L"");
    // A reason already given skips canRunInProcess, so a launcher with a restart code always uses
    // a child, which can be started again.
    if (why.empty() && canRunInProcess(*_runtime, _exeDir, _dllSearchRestricted, why)) {
        debugLine(Text(*_seen).append(L": taken, in this process"));
        debugLine(Text(L"command line: ").append(commandLine));
        if (!_command.settings.singleInstance.empty()) publishJavaProcess(GetCurrentProcessId());
        // The C runtime that the runtime's DLLs use takes the standard
        // handles once, as it loads.
        const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
        const HANDLE pipe = pipeToLog();
        if (pipe && _log.takesOutput) SetStdHandle(STD_OUTPUT_HANDLE, pipe);
        if (pipe && _log.takesError) SetStdHandle(STD_ERROR_HANDLE, pipe);
        // Where its standard error goes to the log, the library writes its
        // errors there rather than in boxes of its own.
        const bool ran =
            runInProcess(*_runtime, commandLine, _how.windowless && !(pipe && _log.takesError),
                         pipe && _log.takesOutput ? pipe : nullptr,
                         pipe && _log.takesError ? pipe : nullptr, exitCode, why);
        SetStdHandle(STD_OUTPUT_HANDLE, output);
        SetStdHandle(STD_ERROR_HANDLE, error);
        if (pipe) {
            // Closed only after the standard handles no longer name it, and before the wait: while
            // this write end is open the copy cannot end, and the wait would last its full drain
            // time.
            CloseHandle(pipe);
            finishCopyingToJavaLog(_log);
        }
        if (ran) {
            debugLine(Text(L"Java returned ").appendNumber(exitCode));
            return true;
        }
    }
    debugLine(Text(L"not in this process: ").append(why).append(L"; a child process then"));
    restrictDllSearch(/*addedFolders=*/false);
    return false;
}

int JavaRun::startChild(Text& commandLine, bool again, PROCESS_INFORMATION& process) {
    DWORD error = 0;
    const HANDLE pipe = pipeToLog();
    // Set for every start, since the pipe of the previous one is closed; nullptr leaves that
    // stream out of the log.
    _how.output = pipe && _log.takesOutput ? pipe : nullptr;
    _how.error = pipe && _log.takesError ? pipe : nullptr;
    const StartResult result = startJava(_how, *_runtime, commandLine, process, error);
    // Java holds the pipe now, or nobody: the copy ends when Java and its
    // children close it.
    if (pipe) CloseHandle(pipe);
    // On a restart a missing runtime is reported as a failure to start instead, because Java has
    // already run and the search is over.
    if (result == StartResult::gone && !again) {
        debugLine(Text(*_seen).append(L": gone when started"));
        return exitJavaNotFound;
    }
    if (result != StartResult::started) {
        debugLine(Text(*_seen).append(L": could not be started, ").append(systemError(error)));
        return fail(exitCouldNotStart, Text(L"Java could not be started: ")
                                           .append(*_runtime)
                                           .append(L" (")
                                           .append(systemError(error))
                                           .append(L")"));
    }
    debugLine(Text(*_seen).append(again ? L": started again" : L": taken"));
    debugLine(Text(L"command line: ").append(commandLine));
    if (!_command.settings.singleInstance.empty()) publishJavaProcess(process.dwProcessId);
    return 0;
}

int JavaRun::waitForChild(PROCESS_INFORMATION& process) {
    if (!_jobMade) _job = createJob();
    // A flag of its own, since _job may be nullptr after a failed attempt, which is then not
    // repeated at each restart.
    _jobMade = true;
    if (_watch && _watch->started) _watch->started(_watch->context, process, _job);
    const int exitCode = runAndWait(_how, process, _job, _watch ? _watch->waiting : nullptr,
                                    _watch ? _watch->context : nullptr);
    // Comes before finish reads the log, so that Java's last lines are in it as far as the drain
    // time allows.
    finishCopyingToJavaLog(_log);
    debugLine(Text(L"Java exited with code ").appendNumber(exitCode));
    return exitCode;
}

int JavaRun::commandLineTooLong(const Text& commandLine) {
    return fail(exitCouldNotStart, Text(L"The command line for Java is ")
                                       .appendNumber(commandLine.length)
                                       .append(L" characters long; Windows accepts at most ")
                                       .appendNumber(maxCommandLine - 1)
                                       .append(L"."));
}

int JavaRun::finish(int exitCode) {
    releaseSingleInstance();
    if (reporting.eventSource) {
        // The service: Java's failure, with its last lines, goes to the
        // event log, unless Java was asked to stop.
        const bool stopping = _watch && _watch->stopping && _watch->stopping(_watch->context);
        if (exitCode == 0 || stopping) return exitCode;
        // Read before the message is appended, or the message would turn up among Java's own last
        // lines.
        const Text lines = lastLogLines(_log);
        const Text message = javaFailure(_log, exitCode, lines);
        appendToJavaLog(_log, message);
        return fail(exitCode, message);
    }
    if (exitCode == 0 || _log.path.empty() || !_command.settings.errorBox) return exitCode;
    const Text lines = lastLogLines(_log);
    const Text message = javaFailure(_log, exitCode, lines);
    appendToJavaLog(_log, message);
    // The box alone depends on this; the failure is already in the log, and the exit code returned
    // is Java's either way.
    if (!failureBoxIsDue(exitCode, GetTickCount64() - _startedAt, lines)) {
        debugLine(
            Text(L"no box: Java ran for 30 s or more and its last lines hold no stack trace"));
        return exitCode;
    }
    return fail(exitCode, message);
}

int JavaRun::stopLoop(int exitCode) {
    releaseSingleInstance();
    // "Within a minute" is fixed text while the count comes from maxRestarts, so a change to
    // restartWindow needs a change here too.
    const Text stop = Text(L"Java asked to be started again (exit code ")
                          .appendNumber(exitCode)
                          .append(L") more than ")
                          .appendNumber(maxRestarts)
                          .append(L" times within a minute; the launcher does not start it again.");
    appendToLog(stop);
    return fail(exitCode, stop);
}

void JavaRun::appendToLog(const Text& text) {
    if (!_log.path.empty()) appendToJavaLog(_log, text);
}

}  // namespace launcher
