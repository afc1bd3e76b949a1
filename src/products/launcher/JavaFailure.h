// What the user is told when Java fails: the last lines of its log as a
// box shows them, the text of the box, and when a box is due rather than
// the log alone.
#ifndef TAVO_PRODUCTS_LAUNCHER_JAVAFAILURE_H
#define TAVO_PRODUCTS_LAUNCHER_JAVAFAILURE_H

#include <windows.h>

#include "products/launcher/JavaLog.h"
#include "products/launcher/Text.h"

namespace launcher {

// The last count lines of length bytes of text, blank ones left out and
// each cut to 200 characters; the text is UTF-8, or else codePage. Control
// characters (but tabs and line ends) and those that turn the direction of
// text become U+FFFD. partial: the text starts inside a line, which is left
// out; where nothing else is there to show, that line's last 200
// characters are, after a "\x2026" (a last line longer than what was read).
Text lastLines(const char* bytes, size_t length, size_t count, bool partial,
               UINT codePage = CP_ACP);

// What the user is told when Java ended with exitCode: lines (the log's
// last), the exit code and where the whole log is.
Text javaFailure(const JavaLog& log, int exitCode, const Text& lines);

// Java's failure is shown in a box, not only in the log, when it exited
// with a code other than 0 within this many milliseconds of its start.
const ULONGLONG failureBoxWindow = 30 * 1000;

// Whether a box is due for Java's exit with exitCode after it ran for
// ranFor milliseconds, with lastLines the log's last lines: a code other
// than 0 within failureBoxWindow, or at any time with a Java stack trace in
// lastLines ("Exception in thread", "Caused by:"). A later exit without one
// (the application ended from Task Manager, which gives exit code 1) is
// left to the log.
bool failureBoxIsDue(int exitCode, ULONGLONG ranFor, const Text& lastLines);

}  // namespace launcher

#endif
