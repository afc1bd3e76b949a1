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
// Whether NAME.vmoptions beside the launcher is read; written only as
// localoptions=false, which tavo writes by default for a launcher that
// carries its jar.
constexpr char localOptions[] = "localoptions";
// The processor architectures of the runtimes the launcher may take, in
// order of preference: arch::x64, arch::arm64 and arch::x86 separated by
// commas, without blanks; written only when given (any runtime otherwise).
constexpr char arch[] = "arch";
// Only the service launcher's room holds these; service, the service's
// name, is what makes a launcher the service launcher. The account is
// written as one of the service::account names, the stop timeout in
// seconds, the dependencies as service names separated by commas (no
// blanks); the display name and the description as tavo decided them.
constexpr char service[] = "service";
constexpr char serviceAccount[] = "serviceaccount";
constexpr char serviceStopTimeout[] = "servicestoptimeout";
constexpr char serviceDependencies[] = "servicedependencies";
constexpr char serviceDisplayName[] = "servicedisplayname";
constexpr char serviceDescription[] = "servicedescription";
}  // namespace key

// The names of the architectures, as written.
namespace arch {
constexpr char x64[] = "x64";
constexpr char arm64[] = "arm64";
constexpr char x86[] = "x86";
}  // namespace arch

// What the service launcher's settings take, for the writer's checks and
// the reader's defaults.
namespace service {
// The service launcher's file, beside the other two; it starts java.exe.
constexpr char fileName[] = "using_service.exe";
// The accounts, as written and as tavo takes them in any case; the
// default is the service's own virtual account (NT SERVICE\NAME).
namespace account {
constexpr char localSystem[] = "LocalSystem";
constexpr char localService[] = "LocalService";
constexpr char networkService[] = "NetworkService";
constexpr char virtualAccount[] = "virtual";
}  // namespace account
constexpr unsigned defaultStopTimeout = 15;  // seconds
constexpr unsigned minStopTimeout = 1;
constexpr unsigned maxStopTimeout = 600;
// A service name: 1 to maxNameLength ASCII letters, digits, '-', '_' and
// '.', starting with a letter or digit, not ending in '.'.
constexpr size_t maxNameLength = 80;
}  // namespace service

// The key and value separator, and the values of a flag.
constexpr char keyValueSeparator = '=';
constexpr char flagOn[] = "true";
constexpr char flagOff[] = "false";

// An on/off setting and what the launcher does when the room does not name
// it. tavo writes a flag only where it differs from its default, so a flag
// is read as that other value or not at all.
struct Flag {
    const char* key;
    bool byDefault;
};
constexpr Flag inProcessFlag = {key::inProcess, false};
constexpr Flag javaLogFlag = {key::javaLog, true};
constexpr Flag errorBoxFlag = {key::errorBox, true};
constexpr Flag nativeAccessFlag = {key::nativeAccess, false};
constexpr Flag localOptionsFlag = {key::localOptions, true};

// The value that a flag is written with: the one that is not its default.
constexpr const char* writtenValue(const Flag& flag) {
    return flag.byDefault ? flagOff : flagOn;
}

// The variable that holds the launcher's own path: a command that names it
// as -jar's argument starts the jar inside the launcher.
#define TAVO_ROOM_EXEPATH "EXEPATH"
constexpr wchar_t exePathVariableWide[] = L"" TAVO_ROOM_EXEPATH;
constexpr char exePathReference[] = "%" TAVO_ROOM_EXEPATH "%";
#undef TAVO_ROOM_EXEPATH

// Appends to out the bytes that tavo writes at the room's start:
//
//   prefix  command  \0  [ tag \0  key=value \0 ... \0 ]
//
// with the bracketed part only when settings holds any. Out has
// append(const char*, size_t) (a std::string does); settings is a range of
// pairs whose first (the key) and second (the value) have data() and
// size(). The result's length is what the room must hold.
template <class Out, class Settings>
void appendRoom(Out& out, const char* prefix, const char* command, size_t commandLength,
                const Settings& settings) {
    const char zero = '\0';
    size_t prefixLength = 0;
    while (prefix[prefixLength]) ++prefixLength;
    out.append(prefix, prefixLength);
    out.append(command, commandLength);
    out.append(&zero, 1);
    bool any = false;
    for (const auto& setting : settings) {
        if (!any) out.append(settingsTag, sizeof settingsTag);  // with its zero
        any = true;
        out.append(setting.first.data(), setting.first.size());
        out.append(&keyValueSeparator, 1);
        out.append(setting.second.data(), setting.second.size());
        out.append(&zero, 1);
    }
    if (any) out.append(&zero, 1);
}

}  // namespace room
}  // namespace products

#endif
