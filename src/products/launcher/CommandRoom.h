// The command room: where tavo writes the launch command into the launcher,
// read back here. Its format is products/CommandRoomFormat.h.
#ifndef TAVO_PRODUCTS_LAUNCHER_COMMANDROOM_H
#define TAVO_PRODUCTS_LAUNCHER_COMMANDROOM_H

#include <stddef.h>

#include "products/CommandRoomFormat.h"
#include "products/launcher/JarLaunch.h"
#include "products/launcher/Text.h"

namespace launcher {

// The settings tavo writes behind the command's zero. Those not given are
// empty.
struct LaunchSettings {
    Text minJava;         // the oldest Java the application accepts
    Text maxJava;         // the newest, at the precision given
    Text javaDownload;    // an https address to offer when no Java fits
    Text singleInstance;  // a name: one running launcher of that name at a time
    bool inProcess = products::room::inProcessFlag
                         .byDefault;  // run Java in this process where the runtime allows it
    Text userOptions;                 // a second options file, %NAME% not yet expanded
    int restartCode = 0;              // the exit code with which Java asks to start again; 0: none
    bool javaLog = products::room::javaLogFlag
                       .byDefault;  // the windowless launcher keeps Java's output in a log
    bool errorBox =
        products::room::errorBoxFlag.byDefault;  // and shows its last lines when Java fails
    bool localOptions =
        products::room::localOptionsFlag.byDefault;  // NAME.vmoptions beside the launcher is read
    JarStart jar;  // the application's jar inside the launcher, started from it
    Text arch;     // the runtimes' architectures in order of preference; empty: any
    // The service launcher's alone; service empty: not the service launcher.
    Text service;         // the service's name
    Text serviceAccount;  // as written: LocalSystem, LocalService, NetworkService or virtual
    unsigned serviceStopTimeout = products::room::service::defaultStopTimeout;  // seconds
    Text serviceDependencies;  // names separated by commas
    Text serviceDisplayName;
    Text serviceDescription;
};

struct LaunchCommand {
    bool windowless = false;  // javaw.exe rather than java.exe
    Text arguments;           // the Java arguments as configured, not yet expanded
    LaunchSettings settings;
};

enum class RoomState {
    command,         // a launch command was read
    notConfigured,   // the marker is still there
    notUtf8,         // the bytes are not UTF-8
    noEnd,           // no zero byte ends the command inside the room
    unknownRuntime,  // the command starts with neither java.exe nor javaw.exe
};

// Reads the launch command, and the settings behind it, from size bytes of
// room. Settings of an unknown name are passed over.
RoomState readLaunchCommand(const volatile char* room, size_t size, LaunchCommand& command);

// The launcher's own room.
RoomState readOwnLaunchCommand(LaunchCommand& command);

}  // namespace launcher

#endif
