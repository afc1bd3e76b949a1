// The service launcher: the launcher whose room names a service. Started
// from a console it takes one verb (install, uninstall, start, stop,
// status); started by the service manager it runs Java as the service,
// with Java's output in %ProgramData%\NAME\NAME.log, and stops it cleanly
// when asked: the stop message on Java's pipe, then a console Ctrl+C, then
// the end of its job after servicestoptimeout seconds.
#ifndef TAVO_PRODUCTS_LAUNCHER_SERVICE_H
#define TAVO_PRODUCTS_LAUNCHER_SERVICE_H

#include "products/launcher/CommandRoom.h"
#include "products/launcher/Text.h"

namespace launcher {

// The exit code of a verb that failed, and of one the launcher does not
// know.
const int serviceVerbFailed = -1;
const int serviceUsage = 2;

// Runs the service launcher of command, at launcherPath in exeDir, with
// its own arguments: the verb's exit code, or the service's.
// dllSearchRestricted: as restrictDllSearch returned.
int runServiceLauncher(const LaunchCommand& command, const Text& launcherPath, const Text& exeDir,
                       bool dllSearchRestricted);

// Connects to the service manager and runs the service until it stopped:
// true, with exitCode. False when this process was not started by the
// service manager.
bool runAsService(const LaunchCommand& command, const Text& launcherPath, const Text& exeDir,
                  bool dllSearchRestricted, int& exitCode);

// The folder of the service's log: %ProgramData%\NAME.
Text serviceLogFolder(const Text& name);

// The account the service runs as, as the service manager takes it
// (nullptr: LocalSystem).
Text serviceAccountName(const LaunchSettings& settings);

}  // namespace launcher

#endif
