// The choice of Java: the runtimes in search order, each passed over while
// it is missing or outside the configured version range, the first that
// fits run; when none fits, the message lists what was searched.
#ifndef TAVO_PRODUCTS_LAUNCHER_JAVACHOICE_H
#define TAVO_PRODUCTS_LAUNCHER_JAVACHOICE_H

#include "products/launcher/CommandRoom.h"
#include "products/launcher/JavaRun.h"
#include "products/launcher/Text.h"

namespace launcher {

// Runs the first Java of the search that fits: its exit code, or the
// launcher's own when none fits or it could not start.
int runFirstThatFits(JavaRun& run, const LaunchCommand& command, const Text& exeDir);

}  // namespace launcher

#endif
