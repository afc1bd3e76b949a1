// The launcher's debug log, for "the launcher does nothing": with
// TAVO_LAUNCHER_DEBUG=1 it goes to standard error, where the launcher has
// one; with TAVO_LAUNCHER_DEBUG set to a file path it is appended to that
// file. Without the variable nothing is logged.
#ifndef TAVO_PRODUCTS_LAUNCHER_DEBUGLOG_H
#define TAVO_PRODUCTS_LAUNCHER_DEBUGLOG_H

#include "products/launcher/Text.h"

namespace launcher {

// Reads TAVO_LAUNCHER_DEBUG; call once, early.
void openDebugLog();

// Appends one line, "tavo launcher: " and line.
void debugLine(const Text& line);

}  // namespace launcher

#endif
