// Who besides the system and its administrators may change a file or a
// folder: a service that runs a file that any user can replace hands that
// user the service's account.
#ifndef TAVO_PRODUCTS_LAUNCHER_WRITEACCESS_H
#define TAVO_PRODUCTS_LAUNCHER_WRITEACCESS_H

#include <windows.h>

#include "products/launcher/Text.h"

namespace launcher {

// Whether sid is SYSTEM, Administrators, TrustedInstaller or trusted (a
// SID as text).
bool isTrusted(PSID sid, const Text& trusted);

// DOMAIN\name of sid, or its SID where Windows knows no name.
Text accountName(PSID sid);

// Whether the security descriptor of a file or folder lets anyone other
// than SYSTEM, Administrators, TrustedInstaller and the account trusted
// (a SID as text) change it: its owner, or an access-allowed entry that
// applies to it and grants writing, deleting, or changing its permissions
// or owner. who: the first such account, by name where Windows knows one.
// No access list at all lets everyone write.
bool othersMayWrite(PSECURITY_DESCRIPTOR descriptor, const Text& trusted, Text& who);

// As othersMayWrite for the file or folder at path; readable: whether its
// security could be read at all (false: the answer is false too).
bool othersMayWriteTo(const Text& path, const Text& trusted, Text& who, bool& readable);

}  // namespace launcher

#endif
