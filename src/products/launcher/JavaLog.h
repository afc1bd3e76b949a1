// Java's output for the windowless launcher, which has no console to show
// it: a log file in the user's local application data, started fresh at
// each start with the previous run kept once. Java writes into a pipe that
// a thread of the launcher copies into the file, so that the file stays
// within its limit whatever Java and its children write, and whatever they
// write after the launcher is gone goes nowhere. Read back for its last
// lines when Java fails.
#ifndef TAVO_PRODUCTS_LAUNCHER_JAVALOG_H
#define TAVO_PRODUCTS_LAUNCHER_JAVALOG_H

#include <windows.h>

#include "products/launcher/Text.h"

namespace launcher {

// The size the log never passes: when what is written would take it past,
// only the log's last half is kept before it.
const long long javaLogLimit = 10 * 1024 * 1024;

// How long the launcher waits, after Java exits, for the rest of what Java
// and its children write (milliseconds).
const DWORD javaLogDrainTime = 2000;

struct JavaLog {
    Text path;             // empty while there is no log
    HANDLE own = nullptr;  // the only handle on the file: Java writes to a pipe
    // Which of Java's standard output and error go to the log.
    bool takesOutput = false;
    bool takesError = false;
    long long limit = javaLogLimit;
    // The log's length. One thread at a time writes or reads the file and
    // this, holding the lock.
    long long length = 0;
    SRWLOCK lock = SRWLOCK_INIT;
    // The thread that copies the output of Java's latest start; nullptr:
    // none.
    HANDLE copier = nullptr;
};

// The ProductName of module's version information (nullptr: the launcher's
// own), read as Windows reads it; empty when it has none.
Text productName(HMODULE module = nullptr);

// The name of the log's folder: productName, the product the launcher was
// branded with, or else - without one, or with the template's own, the
// default description - launcherName; any character that Windows does not
// take in a name becomes _.
Text javaLogFolderName(const Text& launcherName, const Text& productName = launcher::productName());

// Opens the log of the launcher at launcherPath, in its folder under
// LOCALAPPDATA, for each of Java's standard output and error that the
// launcher's own does not already send to a file or pipe; says so, or why
// there is none, in the debug log. False, with log empty and taking
// neither, when there is none.
bool openLauncherLog(const Text& launcherPath, JavaLog& log);

// Opens a fresh log, NAME.log in folder, which is made when it is missing
// (not its parents); the previous NAME.log is kept as NAME.1.log, renamed
// through a handle on it. A log that another running launcher still holds
// (or that another start made meanwhile) is left alone: this one is then
// NAME.PID.log, with the launcher's process id. The log is always a file
// made new, never one that was there. The NAME.PID.log files of launchers
// that ended are removed. False, with why, when no log can be opened, or
// the folder or NAME.log is a link (a junction, a symbolic link, a mount
// point), which could lead anywhere.
bool openJavaLog(const Text& folder, const Text& name, JavaLog& log, Text& why);

// Writes length bytes at the log's end. Where they would take it past its
// limit, the log first keeps only its last half (the part of them that fits
// half the limit, when they are longer); so the log never passes its limit.
void writeToJavaLog(JavaLog& log, const char* bytes, size_t length);

// Starts a thread that copies into the log what is written to a new pipe,
// for one start of Java, and returns the pipe's write end (not
// inheritable): the caller hands it to Java and closes its own. nullptr,
// with the system's error, when no pipe or thread could be made.
HANDLE startCopyingToJavaLog(JavaLog& log);

// Waits until the copy of Java's latest start has ended - every write end
// of its pipe closed and all of it in the log - for at most drainTime
// milliseconds. A copy that goes on (a child of Java holds the pipe) goes
// on writing within the log's limit for as long as the launcher runs.
void finishCopyingToJavaLog(JavaLog& log, DWORD drainTime = javaLogDrainTime);

// Writes into the log what the latest copy read from its pipe and did not
// write yet, and what is still in the pipe: for the end of the process,
// after every other thread has ended, as when Java in this process calls
// System.exit. The system calls it then, as it calls a DLL at the end of
// the process.
void finishCopyAtProcessEnd();

// The last lines (lastLines) of the log's last 16 KiB, read at their
// offset while no copy writes.
Text lastLogLines(JavaLog& log);

// Appends text and a line end to the log, as UTF-8.
void appendToJavaLog(JavaLog& log, const Text& text);

}  // namespace launcher

#endif
