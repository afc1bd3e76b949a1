/*
 * Reads from a process's token whom it runs as (user SID, integrity SID and session), and builds a
 * security descriptor from the same strings. ownIdentity and processIdentity differ only in how
 * they get the process handle; both then go through processTokenIdentity to tokenIdentity. When
 * either returns false, the identity may be unchanged or partly filled and must not be used.
 */
#include "products/launcher/Identity.h"

#include <sddl.h>

#include "products/launcher/OwnedHandle.h"

namespace launcher {

namespace {

// The token information of kind, which the caller frees with LocalFree;
// nullptr when it cannot be read.
void* tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    // This call only asks for the size; when it leaves 0, nothing is allocated and the result is
    // null.
    GetTokenInformation(token, kind, nullptr, 0, &size);
    void* information = size ? LocalAlloc(LPTR, size) : nullptr;
    if (information && !GetTokenInformation(token, kind, information, size, &size)) {
        LocalFree(information);
        information = nullptr;
    }
    return information;
}

bool appendSid(PSID sid, Text& text) {
    wchar_t* written = nullptr;
    if (!ConvertSidToStringSidW(sid, &written)) return false;
    text.append(written);
    LocalFree(written);
    return true;
}

bool tokenIdentity(HANDLE token, Identity& identity) {
    identity = Identity();
    void* user = tokenInformation(token, TokenUser);
    void* label = tokenInformation(token, TokenIntegrityLevel);
    DWORD session = 0;
    DWORD size = sizeof session;
    // The SIDs point into the two buffers, so these are freed only after the strings are made. The
    // chain stops at the first failure, and the frees below run either way.
    const bool read =
        user && label && appendSid(static_cast<TOKEN_USER*>(user)->User.Sid, identity.user) &&
        appendSid(static_cast<TOKEN_MANDATORY_LABEL*>(label)->Label.Sid, identity.integrity) &&
        GetTokenInformation(token, TokenSessionId, &session, size, &size);
    identity.session = session;
    if (user) LocalFree(user);
    if (label) LocalFree(label);
    return read;
}

bool processTokenIdentity(HANDLE process, Identity& identity) {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &opened)) return false;
    const OwnedHandle token(opened);
    return tokenIdentity(token.get(), identity);
}

}  // namespace

// Meaningful only after both reads succeeded: two failed ones can both be empty, and so equal.
bool operator==(const Identity& a, const Identity& b) {
    return a.user == b.user.c_str() && a.integrity == b.integrity.c_str() && a.session == b.session;
}

bool ownIdentity(Identity& identity) {
    // GetCurrentProcess returns a pseudo handle that needs no closing, hence no OwnedHandle.
    return processTokenIdentity(GetCurrentProcess(), identity);
}

bool processIdentity(DWORD processId, Identity& identity) {
    const OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    return process.valid() && processTokenIdentity(process.get(), identity);
}

// The caller frees the result with LocalFree. Null means failure and must be tested before
// attributesFor, since null there asks for default security.
PSECURITY_DESCRIPTOR userOnlyDescriptor(const Identity& identity) {
    if (identity.user.empty() || identity.integrity.empty()) return nullptr;
    // P: no access comes from a parent; GA to the user alone; the label
    // refuses writes from lower levels.
    Text text(L"D:P(A;;GA;;;");
    text.append(identity.user).append(L")S:(ML;;NW;;;").append(identity.integrity).append(L')');
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return nullptr;
    return descriptor;
}

// Holds only the pointer, so the descriptor must outlive the use of the attributes.
SECURITY_ATTRIBUTES attributesFor(PSECURITY_DESCRIPTOR descriptor) {
    SECURITY_ATTRIBUTES attributes;
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor;
    attributes.bInheritHandle = FALSE;
    return attributes;
}

}  // namespace launcher
