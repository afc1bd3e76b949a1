// One running launcher of a name per user and session: a second start hands
// its directory and arguments to the first, which hands them to Java (see
// InstanceMessageFormat.h), brings a window of its Java to the front and
// does not start Java again.
#ifndef TAVO_PRODUCTS_LAUNCHER_SINGLEINSTANCE_H
#define TAVO_PRODUCTS_LAUNCHER_SINGLEINSTANCE_H

#include <windows.h>

#include "products/launcher/Text.h"

namespace launcher {

// The prefix of the names of the objects that stand for the single-instance
// name of the user whose SID is sid: "Local\tavo-SID-name-", so that it holds
// in one session for one user. A name that would make an object's name
// longer than Windows allows (MAX_PATH) stands as a number computed from
// it instead. longestSuffix: the longest part that follows the prefix.
Text singleInstancePrefix(const Text& sid, const Text& name, size_t longestSuffix);

// What a start of a single-instance launcher does.
enum class InstanceClaim {
    first,         // no launcher of the name runs: this one runs Java
    handedOn,      // the running launcher took this start's directory and arguments
    running,       // a launcher of the name runs that takes no arguments
    notAnswering,  // a launcher of the name runs but did not answer in time
};

// How long a second start tries to hand its arguments on.
const DWORD handOnTimeout = 5000;

// Claims name for this launcher for as long as it runs, by owning a mutex
// of the name (one left by a launcher that died counts): this launcher is
// the first, and later starts hand it their directory and arguments, which
// it hands to Java. Otherwise sends this start's own to the launcher that
// holds it, lets its Java take the foreground and brings a window of it to
// the front. Where the running launcher ends meanwhile, this one becomes
// the first.
InstanceClaim claimSingleInstance(const Text& name);

// Tells later starts, and the pipe to Java, which process is Java (the
// launcher's own in the in-process mode). Only after claimSingleInstance
// made this launcher the first.
void publishJavaProcess(DWORD processId);

// Gives the name up once Java has ended for good: a later start becomes
// the first rather than handing its arguments to nobody.
void releaseSingleInstance();

}  // namespace launcher

#endif
