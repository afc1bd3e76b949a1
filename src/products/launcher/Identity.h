// Who a process runs as, for the single instance's pipes: its user, its
// session and its integrity level, and a security descriptor that admits
// only that user.
#ifndef TAVO_PRODUCTS_LAUNCHER_IDENTITY_H
#define TAVO_PRODUCTS_LAUNCHER_IDENTITY_H

#include <windows.h>

#include "products/launcher/Text.h"

namespace launcher {

struct Identity {
    Text user;       // the user's SID as text
    Text integrity;  // the integrity level's SID as text (S-1-16-...)
    DWORD session = 0;
};

bool operator==(const Identity& a, const Identity& b);

// The identity of this process. False when its token cannot be read.
bool ownIdentity(Identity& identity);

// The identity of the process processId. False when it cannot be read.
bool processIdentity(DWORD processId, Identity& identity);

// A security descriptor that grants identity's user all access and nobody
// else any, labelled with identity's integrity level, so that a process of
// a lower level cannot write to the object either. The caller frees it
// with LocalFree; nullptr when it could not be made.
PSECURITY_DESCRIPTOR userOnlyDescriptor(const Identity& identity);

// attributes for an object made with descriptor, not inherited.
SECURITY_ATTRIBUTES attributesFor(PSECURITY_DESCRIPTOR descriptor);

}  // namespace launcher

#endif
