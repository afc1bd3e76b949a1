// One running launcher of a name per user and session: a second start finds
// the first, brings a window of its Java to the front and does not start
// Java again.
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

// Claims name for this launcher for as long as it runs. False when a
// launcher of this name already runs for this user in this session; a
// window of its Java, where there is one, was then brought to the front.
bool claimSingleInstance(const Text& name);

// Tells a later start which process is Java (the launcher's own in the
// in-process mode), so that it can find Java's windows. Only after
// claimSingleInstance succeeded.
void publishJavaProcess(DWORD processId);

}  // namespace launcher

#endif
