// The user's own Java options: NAME.vmoptions beside a launcher named
// NAME.exe. UTF-8, a byte order mark allowed, one option per line and each
// line exactly one argument; blanks around a line are dropped, blank lines
// and lines starting with # are ignored.
#ifndef TAVO_PRODUCTS_LAUNCHER_OPTIONSFILE_H
#define TAVO_PRODUCTS_LAUNCHER_OPTIONSFILE_H

#include "products/launcher/Text.h"

namespace launcher {

// The options file's path for the launcher at launcherPath: its extension
// (or, without one, its end) becomes ".vmoptions".
Text optionsFilePath(const Text& launcherPath);

// The options in length bytes of file text, as written (not expanded).
// False when the text is not UTF-8.
bool parseOptions(const char* bytes, size_t length, List<Text>& options);

// Reads the options file at path. False when there is none or it cannot be
// read; problem then says why, empty for a missing file.
bool readOptionsFile(const Text& path, List<Text>& options, Text& problem);

// Where the options go among Java's arguments: before the first of the main
// class, -jar, -m/--module, a source file or an @argfile, so that they come
// after the configured Java options and never become the application's
// arguments. Options that take a separate value are read with it.
size_t optionsInsertPoint(const List<Text>& arguments);

}  // namespace launcher

#endif
