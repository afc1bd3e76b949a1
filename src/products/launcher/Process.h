// Starting Java as a child process and waiting for it: Java gets the
// launcher's standard handles and no other handle, the show state the
// launcher was given, and runs in a job that ends it when the launcher is
// killed.
#ifndef TAVO_PRODUCTS_LAUNCHER_PROCESS_H
#define TAVO_PRODUCTS_LAUNCHER_PROCESS_H

#include <windows.h>

#include "products/launcher/Text.h"

namespace launcher {

// Windows starts programs with at most this many characters of command
// line, the terminating zero included.
const size_t maxCommandLine = 32767;

struct JavaStart {
    bool consoleSubsystem = true;  // the launcher is a console program
    bool windowless = false;
    // Java's standard output and error where they are not the launcher's;
    // nullptr: the launcher's.
    HANDLE output = nullptr;
    HANDLE error = nullptr;
};

// Called about twice a second while the launcher waits for Java.
typedef void (*WhileWaiting)(void* context);

enum class StartResult {
    started,
    gone,    // the file is not there (any more): the search may go on
    failed,  // anything else: error tells why
};

// Starts runtime with commandLine (which it may change), suspended.
StartResult startJava(const JavaStart& how, const Text& runtime, Text& commandLine,
                      PROCESS_INFORMATION& process, DWORD& error);

// A job that ends its processes when its last handle closes, which the
// caller keeps open for as long as the launcher runs; nullptr when none can
// be made.
HANDLE createJob();

// Puts Java in job, which ends it with the launcher, lets it run and waits
// for it, calling whileWaiting with context when given. Returns Java's exit
// code. Where Java cannot join the job (the launcher already runs in a job
// that allows no other, as on Windows 7), the job is closed and job set to
// nullptr: Java then runs without one. At logoff and shutdown the launcher
// is ended after Java, so that its job does not end Java before Java has
// shut down.
int runAndWait(const JavaStart& how, PROCESS_INFORMATION& process, HANDLE& job,
               WhileWaiting whileWaiting = nullptr, void* context = nullptr);

// Makes every handle of this process not inheritable, except the count
// handles of keep: what a child started with inheritance on (and no list of
// handles) then gets.
void inheritOnly(const HANDLE* keep, size_t count);

// Whether the launcher's console was made for it alone, as when it is
// double-clicked. Only for console programs.
bool ownsItsConsole();

}  // namespace launcher

#endif
