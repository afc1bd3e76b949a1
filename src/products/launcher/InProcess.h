// Running Java inside the launcher's own process, through the runtime's
// launcher library (bin\jli.dll), as java.exe itself does: one process, and
// it is the launcher. Opt-in (inprocess=true); whenever a precondition
// fails the launcher starts Java as a child process instead.
#ifndef TAVO_PRODUCTS_LAUNCHER_INPROCESS_H
#define TAVO_PRODUCTS_LAUNCHER_INPROCESS_H

#include "products/launcher/Text.h"

namespace launcher {

// The machine that the PE file at path was built for, from its file header
// (0x8664: x86-64); 0 when it cannot be read or is no PE file.
unsigned short peMachine(const Text& path);

// Whether the runtime at runtimePath (...\bin\java.exe or javaw.exe) can run
// in this process for a launcher in exeDir. dllSearchRestricted: the
// process's DLL search was restricted (restrictDllSearch(true) succeeded),
// without which a DLL beside the launcher could come into the JVM. When
// not, why says why.
bool canRunInProcess(const Text& runtimePath, const Text& exeDir, bool dllSearchRestricted,
                     Text& why);

// Loads the runtime's jli.dll from its bin folder, which joins the system
// folder as the only places DLLs load from, as they are for java.exe: the
// library, the JVM and their DLLs never come from the launcher's folder or
// the current directory. Then hands it the argument list java.exe would
// have built from commandLine (the whole command line, runtime first). Returns false, with
// why, when the library cannot be loaded or lacks JLI_Launch: nothing was
// started and the caller may start a child process. Otherwise it returns
// true and exitCode is Java's; once JLI_Launch is called there is no way
// back, and System.exit ends the process itself. output and error, where
// not nullptr: where the descriptors 1 and 2 of the C runtime that jli.dll
// imports (ucrtbase.dll, or a msvcr*.dll) write while Java runs, since that
// runtime took the standard handles as it loaded; they are put back after.
bool runInProcess(const Text& runtimePath, const Text& commandLine, bool windowless, HANDLE output,
                  HANDLE error, int& exitCode, Text& why);

}  // namespace launcher

#endif
