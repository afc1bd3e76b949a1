// How the launcher tells its user why it stopped, and its own exit codes.
#ifndef TAVO_PRODUCTS_LAUNCHER_MESSAGES_H
#define TAVO_PRODUCTS_LAUNCHER_MESSAGES_H

#include <windows.h>

#include "products/launcher/Text.h"

namespace launcher {

enum ExitCode {
    exitInstanceNotAnswering = 124,  // the running single instance did not take the arguments
    exitNotConfigured = 125,         // a bare template, or a command that is not valid
    exitCouldNotStart = 126,         // Java was found but could not be started
    exitJavaNotFound = 127,          // no Java was found
};

// The description of a launcher that was not branded, which also titles
// the launcher's boxes.
extern const wchar_t defaultDescription[];

// What decides where a message goes.
struct Reporting {
    bool windowless = false;       // the launcher starts javaw.exe
    bool consoleSubsystem = true;  // the launcher is a console program
    bool ownsConsole = false;      // its console was made for it alone (double-clicked)
    // The service started by the service manager: its messages go to the
    // event log as this source, and nowhere else.
    const wchar_t* eventSource = nullptr;
};

extern Reporting reporting;

// Writes message to the standard handle which (STD_OUTPUT_HANDLE or
// STD_ERROR_HANDLE): to a console as its characters, else as UTF-8.
void writeToStandardHandle(DWORD which, const Text& message);

// Shows message where the user can see it and returns code:
//   - the console launcher writes it to standard error, and when its console
//     was made for it alone (it was double-clicked and the console will close)
//     also shows it in a message box;
//   - the windowless launcher shows a message box, or writes to standard
//     error when TAVO_LAUNCHER_NO_DIALOG=1 or standard error is redirected.
// A box is only shown where a user can see it (an interactive window
// station), and never with TAVO_LAUNCHER_NO_DIALOG=1; the message then goes
// to standard error.
int fail(int code, const Text& message);

// As fail, and where a box is shown, it offers to open address (an https
// address) in the browser.
int failOffering(int code, const Text& message, const Text& address);

// Whether TAVO_LAUNCHER_NO_DIALOG asks for no dialogs (set, and not "0").
bool noDialogWanted();

// Whether handle is a file or pipe that someone reads, rather than nothing
// or a console.
bool isRedirected(HANDLE handle);

// "error N: the system's text for N" - the text without its line end.
Text systemError(DWORD error);

}  // namespace launcher

#endif
