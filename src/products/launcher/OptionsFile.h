// The user's own Java options: NAME.vmoptions beside a launcher named
// NAME.exe. UTF-8 (a byte order mark allowed), or else the ANSI code page,
// as Notepad writes it. One option per line and each line exactly one
// argument, except that a line whose first word is an option taking a
// separate value (-cp, --add-opens ...) is that option and its value;
// blanks around a line are dropped, blank lines and lines starting with #
// are ignored.
#ifndef TAVO_PRODUCTS_LAUNCHER_OPTIONSFILE_H
#define TAVO_PRODUCTS_LAUNCHER_OPTIONSFILE_H

#include "products/launcher/Expansion.h"
#include "products/launcher/Text.h"

namespace launcher {

// The launcher's name, NAME of NAME.exe: the file name of launcherPath
// without its extension.
Text launcherName(const Text& launcherPath);

// The options file's path for the launcher at launcherPath: its extension
// (or, without one, its end) becomes ".vmoptions".
Text optionsFilePath(const Text& launcherPath);

// The options in length bytes of file text, as written (not expanded). An
// option's value is written without quotes, or with one pair around it,
// which is dropped. True when the text was UTF-8; false when it was not,
// and was read in codePage.
bool parseOptions(const char* bytes, size_t length, List<Text>& options, UINT codePage = CP_ACP);

// The zone that length bytes of a Zone.Identifier stream give a file (the
// ZoneId of its [ZoneTransfer] section: 3 for the Internet, 4 for untrusted
// sites), or -1 where they give none. The text is ANSI or UTF-16.
int zoneOfMark(const char* bytes, size_t length);

// The zone of the file at path by its Zone.Identifier stream, the mark that
// browsers and mail programs give what they download; -1 without one.
int markedZone(const Text& path);

// From this zone on, a file came from another computer: an options file
// holds code (-javaagent, -agentpath) and one so marked is not read.
const int internetZone = 3;

// Reads the options file at path. False when there is none, it cannot be
// read or carries the mark of a download from the Internet; note then says
// why, empty for a missing file. When it was read, note is empty, or says
// that it was read in the ANSI code page.
bool readOptionsFile(const Text& path, List<Text>& options, Text& note);

// Where the options go among Java's arguments: before the first of the main
// class, -jar, -m/--module, a source file or an @argfile, so that they come
// after the configured Java options and never become the application's
// arguments. Options that take a separate value are read with it.
size_t optionsInsertPoint(const List<Argument>& arguments);

}  // namespace launcher

#endif
