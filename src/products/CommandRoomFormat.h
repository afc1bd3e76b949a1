// The command room's format, shared by its writer (tavo) and its reader (the
// launcher). Both programs include this header and nothing else spells these
// bytes; cmake/CheckLauncherTemplate.cmake reads the marker and the room size
// from here.
//
// The room is a zero-filled array in the launcher template that starts with
// the marker. tavo overwrites it with
//
//   prefix  command  \0  [ tag \0  key=value \0 ... \0 ]
//
// where prefix is one of the two runtime prefixes, command is the Java
// arguments as UTF-8, and the bracketed settings follow only when some
// setting was given. Everything else in the room stays zero.
#ifndef TAVO_PRODUCTS_COMMANDROOMFORMAT_H
#define TAVO_PRODUCTS_COMMANDROOMFORMAT_H

#include <stddef.h>

namespace products {
namespace room {

// What an unconfigured template holds at the room's start.
constexpr char marker[] = "<START>";
constexpr size_t markerLength = sizeof marker - 1;

// The room's size in the template, marker included.
constexpr size_t roomSize = 32768;

// How a launch command starts: the runtime the launcher looks for, then a
// blank.
constexpr char consolePrefix[] = "java.exe ";
constexpr char windowlessPrefix[] = "javaw.exe ";
// The longer of the two, for the room a command needs.
constexpr size_t longestPrefixLength = sizeof windowlessPrefix - 1;

// The string after the command's zero that says settings follow; a later
// format would take a new tag.
constexpr char settingsTag[] = "TAVO1";

// The setting keys, each written as key=value. A reader passes over keys
// it does not know.
namespace key {
constexpr char minJava[] = "minjava";
constexpr char maxJava[] = "maxjava";
constexpr char javaDownload[] = "javadownload";
constexpr char singleInstance[] = "singleinstance";
constexpr char inProcess[] = "inprocess";  // written only as inprocess=true
// A launcher that carries the application's jar and starts it with -jar:
// the class to start instead, and what its manifest asks of -jar.
constexpr char mainClass[] = "mainclass";
constexpr char addOpens[] = "addopens";          // blank-separated module/package pairs
constexpr char addExports[] = "addexports";      // the same
constexpr char nativeAccess[] = "nativeaccess";  // written only as nativeaccess=true
// Where a second options file of the user's own stands, %NAME% expanded by
// the launcher.
constexpr char userOptions[] = "useroptions";
// The exit code with which Java asks to be started again: 1 to 255.
constexpr char restartCode[] = "restartcode";
constexpr char javaLog[] = "javalog";    // written only as javalog=false
constexpr char errorBox[] = "errorbox";  // written only as errorbox=false
}  // namespace key

// The key and value separator, and the value of a flag that is on.
constexpr char keyValueSeparator = '=';
constexpr char flagOn[] = "true";
// The value of a flag that is off, for the flags that are on by default.
constexpr char flagOff[] = "false";

}  // namespace room
}  // namespace products

#endif
