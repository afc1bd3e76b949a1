// Java's output for the windowless launcher, which has no console to show
// it: a log file in the user's local application data that Java writes to
// directly, started fresh at each start with the previous run kept once,
// emptied whenever it passes a size while Java runs, and read back for its
// last lines when Java fails.
#ifndef TAVO_PRODUCTS_LAUNCHER_JAVALOG_H
#define TAVO_PRODUCTS_LAUNCHER_JAVALOG_H

#include <windows.h>

#include "products/launcher/Text.h"

namespace launcher {

// The size past which the log is emptied.
const long long javaLogLimit = 10 * 1024 * 1024;

struct JavaLog {
    Text path;                // empty while there is no log
    HANDLE own = nullptr;     // the launcher's: to read and to empty the log
    HANDLE append = nullptr;  // Java's: it can only append; inheritable
    // Which of Java's standard output and error go to the log.
    bool takesOutput = false;
    bool takesError = false;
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
// (not its parents); the previous NAME.log is kept as NAME.1.log. A log
// that another running launcher still holds is left alone: this one is
// then NAME.PID.log, with the launcher's process id. False, with why, when
// no log can be opened.
bool openJavaLog(const Text& folder, const Text& name, JavaLog& log, Text& why);

// Empties the log when it has passed limit bytes; Java's appends go on at
// the new end.
void boundJavaLog(const JavaLog& log, long long limit);

// Bounds the log from a thread of its own for as long as the process runs:
// for the in-process mode, where the launcher does not wait for Java
// itself.
void boundJavaLogFromAThread(const JavaLog& log);

// The last count lines of length bytes of text, blank ones left out and
// each cut to 200 characters; the text is UTF-8, or else codePage. partial:
// the text starts inside a line, which is left out.
Text lastLines(const char* bytes, size_t length, size_t count, bool partial,
               UINT codePage = CP_ACP);

// What the user is told when Java ended with exitCode: the log's last
// lines, the exit code and where the whole log is.
Text javaFailure(const JavaLog& log, int exitCode);

// Appends text and a line end to the log, as UTF-8.
void appendToJavaLog(const JavaLog& log, const Text& text);

}  // namespace launcher

#endif
