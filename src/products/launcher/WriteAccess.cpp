/*
 * Reads the owner and access list of a file or folder and looks for an account outside the trusted
 * ones that could change it. othersMayWriteTo fetches the security descriptor and othersMayWrite
 * judges it, owner first, then entry by entry, stopping at the first hit. Accounts are compared as
 * SID text, because names differ between machines and languages; accountName serves only to tell
 * the user who it is.
 */
#include "products/launcher/WriteAccess.h"

#include <aclapi.h>
#include <sddl.h>

namespace launcher {

namespace {

// The rights that let an account replace a file, or put one into a folder,
// or give itself those.
const DWORD writeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE |
                          WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// SYSTEM, Administrators and TrustedInstaller.
const wchar_t* const alwaysTrusted[] = {
    L"S-1-5-18",
    L"S-1-5-32-544",
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
};

Text sidText(PSID sid) {
    Text text;
    wchar_t* written = nullptr;
    if (ConvertSidToStringSidW(sid, &written)) {
        text.append(written);
        LocalFree(written);
    }
    return text;
}

}  // namespace

Text accountName(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use;
    if (!LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return sidText(sid);
    Text text;
    if (domain[0]) text.append(domain).append(L'\\');
    return text.append(name);
}

bool isTrusted(PSID sid, const Text& trusted) {
    const Text text = sidText(sid);
    // A SID that cannot be written as text must not match an empty trusted, so it counts as not
    // trusted.
    if (text.empty()) return false;
    if (text == trusted.c_str()) return true;
    for (const wchar_t* known : alwaysTrusted)
        if (text == known) return true;
    return false;
}

bool othersMayWrite(PSECURITY_DESCRIPTOR descriptor, const Text& trusted, Text& who) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    // The owner is checked before the list, since an owner can normally rewrite the permissions
    // whatever the entries grant.
    if (GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner &&
        !isTrusted(owner, trusted)) {
        who = accountName(owner).append(L" (its owner)");
        return true;
    }
    BOOL present = FALSE;
    PACL list = nullptr;
    // A missing list grants everything, while a list with no entries grants nothing: that one
    // passes here, skips the loop and gives false.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted) || !present || !list) {
        who = Text(L"everyone (it has no access list)");
        return true;
    }
    for (DWORD i = 0; i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(list, i, &entry)) continue;
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        // Inherit-only entries concern what is created inside a folder, not the folder itself.
        // Deny entries are not weighed against grants, so an account that is granted writing
        // counts even if another entry denies it.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        // The SID lies inside the entry, starting at SidStart, so this pointer holds only as long
        // as the descriptor.
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        // One shared bit is enough: an entry for reading and executing alone gives 0 and is passed
        // over, one that adds DELETE is not.
        if ((allowed->Mask & writeRights) && !isTrusted(sid, trusted)) {
            who = accountName(sid);
            return true;
        }
    }
    return false;
}

bool othersMayWriteTo(const Text& path, const Text& trusted, Text& who, bool& readable) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetNamedSecurityInfoW(
        path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        nullptr, nullptr, nullptr, nullptr, &descriptor);
    readable = error == ERROR_SUCCESS;
    if (!readable) return false;
    // who gets its own copy of the name, so the descriptor, into which the owner and the list
    // point, can be freed right after.
    const bool others = othersMayWrite(descriptor, trusted, who);
    LocalFree(descriptor);
    return others;
}

}  // namespace launcher
