// What the launcher is told besides its command: the Java choice, single
// instance, in-process, user options, restart and log keys, checked and
// encoded for the command room.
#ifndef TAVO_PRODUCTS_TAVO_LAUNCHERSETTINGS_H
#define TAVO_PRODUCTS_TAVO_LAUNCHERSETTINGS_H

#include <string>
#include <utility>
#include <vector>

#include "util/config/Config.h"

namespace tavo {

struct EmbeddedJar;

// What the launcher is told besides its command, from the optional keys
// minjava, maxjava, javadownload, singleinstance, useroptions, restartcode,
// inprocess, javalog, errorbox, localoptions and arch, in that order; only the
// keys given, and the flags only where they differ from what the launcher
// does anyway (inprocess only when true, javalog and errorbox only when
// false). localoptions is false by default where jarInside (the launcher
// carries its jar) and true otherwise, and written only as false. arch is
// written as its architectures in lower case, joined by commas.
typedef std::vector<std::pair<std::string, std::string>> LauncherSettings;

// Reads and checks the keys. Throws exceptions::IllegalArgumentException for
// a bad value: a version that is not numbers and dots, minjava above
// maxjava, an address that is not https, a name holding a backslash, a
// useroptions value that is not a full file path (a %NAME% variable may
// start it), a restartcode that is not a number from 1 to 255, a flag
// (inprocess, javalog, errorbox, localoptions) other than true or false, an
// arch list (x64, arm64 and x86 in any case, separated by commas, blanks
// around them allowed) with an empty entry, another name or a name twice.
LauncherSettings readLauncherSettings(util::config::Config& config, bool jarInside = false);

// Adds what the launcher needs to start jar, carried inside it: its main
// class and the options its manifest asks of -jar.
void addJarSettings(const EmbeddedJar& jar, LauncherSettings& settings);

// The bytes that tavo writes at the start of the command room
// (products/CommandRoomFormat.h): prefix, commandLine and its zero, then,
// only when there are settings, the settings tag, each setting as
// key=value, each ended by a zero, and the zero that ends the list.
std::string encodeRoom(const char* prefix, const std::string& commandLine,
                       const LauncherSettings& settings);

}  // namespace tavo

#endif
