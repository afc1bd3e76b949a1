// The run of Java, from its first start to its last exit, owned by one
// object: the start settings, Java's arguments and command line, Java's
// log, the job a child Java runs in and the window of its restarts. Java
// runs in the launcher's own process where inprocess=true asks for it and
// the runtime allows it, else as a child process, which is started again
// while it exits with the restart code.
#ifndef TAVO_PRODUCTS_LAUNCHER_JAVARUN_H
#define TAVO_PRODUCTS_LAUNCHER_JAVARUN_H

#include <windows.h>

#include "products/launcher/CommandRoom.h"
#include "products/launcher/Expansion.h"
#include "products/launcher/JavaLog.h"
#include "products/launcher/Process.h"
#include "products/launcher/Text.h"

namespace launcher {

// Java may ask to be started again at most maxRestarts times within
// restartWindow milliseconds; asking once more is a loop, and the launcher
// stops.
const size_t maxRestarts = 5;
const ULONGLONG restartWindow = 60 * 1000;

// The times of the last restarts.
class Restarts {
public:
    // Whether Java may start again at now (milliseconds, as GetTickCount64
    // counts them): false when that would make more than maxRestarts
    // restarts within restartWindow. A restart allowed is counted.
    bool allow(ULONGLONG now);

private:
    ULONGLONG _times[maxRestarts] = {};
    size_t _count = 0;
};

// What a run tells the one who watches it (the service), on the launcher's
// own thread. Each may be nullptr.
struct RunWatch {
    void* context = nullptr;
    // Java was started as a child process, not yet running, in job
    // (nullptr: none).
    void (*started)(void* context, const PROCESS_INFORMATION& process, HANDLE job) = nullptr;
    // Every half second while a child Java runs.
    void (*waiting)(void* context) = nullptr;
    // Whether Java is being stopped: then it is not started again.
    bool (*stopping)(void* context) = nullptr;
};

class JavaRun {
public:
    // For command, which the launcher at launcherPath in exeDir read from
    // its room; the three outlive the run. dllSearchRestricted: as
    // restrictDllSearch returned. Takes the rest of what decides how Java
    // starts from reporting.
    JavaRun(const LaunchCommand& command, const Text& launcherPath, const Text& exeDir,
            bool dllSearchRestricted);
    JavaRun(const JavaRun&) = delete;
    JavaRun& operator=(const JavaRun&) = delete;

    // Opens Java's log, where the windowless launcher keeps one: those of
    // Java's standard output and error that need it then go to it, through
    // a pipe of each start's own.
    void openLog();

    // Opens Java's log as NAME.log in folder, for both Java's standard
    // output and error (the service's); the debug log says why when none
    // could be opened.
    void openLogIn(const Text& folder, const Text& name);

    // Who watches the run; watch outlives it.
    void setWatch(const RunWatch* watch) { _watch = watch; }

    // Reads Java's arguments: the configured ones expanded, with the user's
    // options files read into their place (again, for a restart), and the
    // jar inside the launcher started from its class path.
    void readArguments();

    // The command line for the Java at runtime, of javaVersion (empty:
    // unknown): runtime quoted, the arguments last read, with the options
    // the jar asks of -jar for that version, then the launcher's own
    // arguments exactly as given.
    Text commandLine(const Text& runtime, const Text& javaVersion) const;

    // Runs the Java at runtime, of javaVersion, which the debug log calls
    // seen, and waits for it; starts it again, with its arguments read
    // again, while it exits with the restart code. Returns Java's exit code,
    // or the launcher's own, with the user told, when it could not start.
    // gone: the file went away before its first start, and the search may
    // go on (nothing was told).
    int run(const Text& runtime, const Text& javaVersion, const Text& seen, bool& gone);

private:
    // Runs Java in this process where the settings and the runtime allow
    // it: true, with Java's exitCode, when it ran. False when a child
    // process is to be started instead; DLLs then load from the system
    // folder only.
    bool runInThisProcess(const Text& commandLine, int& exitCode);
    // A new pipe into Java's log for one start, whose write end the caller
    // hands to Java and closes; nullptr without a log, or when none could
    // be made (the debug log says why).
    HANDLE pipeToLog();
    // Starts Java as a child process: 0, with process, when it started;
    // else the launcher's exit code.
    int startChild(Text& commandLine, bool again, PROCESS_INFORMATION& process);
    // Lets the child Java run in the launcher's job and waits for it: its
    // exit code.
    int waitForChild(PROCESS_INFORMATION& process);
    // The launcher's exit code, after the user was told that commandLine is
    // longer than Windows accepts.
    int commandLineTooLong(const Text& commandLine);
    // Java's exit code, after the user was told, where Java failed and a box
    // is due (failureBoxIsDue), what it last wrote to the log; that is
    // appended to the log in any case.
    int finish(int exitCode);
    // Java's exitCode, after the user was told that Java asks to start
    // again too often.
    int stopLoop(int exitCode);
    void appendToLog(const Text& text);

    const LaunchCommand& _command;
    const Text& _launcherPath;
    const Text& _exeDir;
    const bool _dllSearchRestricted;
    JavaStart _how;
    JavaLog _log;
    List<Argument> _arguments;
    size_t _jarAt;  // where the jar's -cp stands in _arguments, or noJarStart
    // While run() runs: the Java being run, and what the debug log calls it.
    const Text* _runtime = nullptr;
    const Text* _seen = nullptr;
    // Made at Java's first start as a child, and kept open for as long as
    // the launcher runs: closing it would end Java.
    HANDLE _job = nullptr;
    bool _jobMade = false;
    Restarts _restarts;
    const RunWatch* _watch = nullptr;
    ULONGLONG _startedAt = 0;  // when Java last started, as GetTickCount64 counts
};

}  // namespace launcher

#endif
