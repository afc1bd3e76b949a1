#include "products/launcher/SingleInstance.h"

#include <sddl.h>

#include "products/launcher/DebugLog.h"
#include "products/launcher/OwnedHandle.h"
#include "products/launcher/SystemLibrary.h"

namespace launcher {

namespace {

HANDLE published = nullptr;
Text objectPrefix;  // Local\tavo-SID-name-: per session, and per user within it

// What follows the prefix in the objects' names.
const wchar_t runningSuffix[] = L"running";
const wchar_t javaSuffix[] = L"java";

// The current user's SID as text, so that two users in one session (run as
// another user) do not share the name either.
Text userSid() {
    Text sid;
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return sid;
    const OwnedHandle token(opened);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    void* user = size ? LocalAlloc(LPTR, size) : nullptr;
    wchar_t* text = nullptr;
    if (user && GetTokenInformation(token.get(), TokenUser, user, size, &size) &&
        ConvertSidToStringSidW(static_cast<TOKEN_USER*>(user)->User.Sid, &text)) {
        sid = Text(text);
        LocalFree(text);
    }
    if (user) LocalFree(user);
    return sid;
}

struct WindowSearch {
    DWORD processId;
    HWND found;
    BOOL(WINAPI* isVisible)(HWND);
    DWORD(WINAPI* processOf)(HWND, LPDWORD);
};

BOOL CALLBACK findWindow(HWND window, LPARAM parameter) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    search->processOf(window, &owner);
    if (owner != search->processId || !search->isVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// The process id that publishJavaProcess wrote; 0 when it cannot be read or
// is not written yet. False when no launcher of this name has published one.
bool readPublishedJavaProcess(DWORD& processId) {
    const OwnedHandle mapping(
        OpenFileMappingW(FILE_MAP_READ, FALSE, Text(objectPrefix).append(javaSuffix).c_str()));
    if (!mapping.valid()) return false;
    const DWORD* view =
        static_cast<const DWORD*>(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 4));
    processId = view ? *view : 0;
    if (view) UnmapViewOfFile(view);
    return true;
}

void bringJavaToFront() {
    DWORD processId = 0;
    if (!readPublishedJavaProcess(processId)) return;
    debugLine(Text(L"its Java is process ").appendNumber(processId));
    HMODULE user32 = loadUser32();
    if (!processId || !user32) return;
    typedef BOOL(WINAPI * EnumWindowsFunction)(WNDENUMPROC, LPARAM);
    typedef BOOL(WINAPI * WindowFunction)(HWND);
    typedef BOOL(WINAPI * ShowFunction)(HWND, int);
    auto enumWindows = exported<EnumWindowsFunction>(user32, "EnumWindows");
    auto isIconic = exported<WindowFunction>(user32, "IsIconic");
    auto show = exported<ShowFunction>(user32, "ShowWindow");
    auto toFront = exported<WindowFunction>(user32, "SetForegroundWindow");
    WindowSearch search = {
        processId, nullptr, exported<BOOL(WINAPI*)(HWND)>(user32, "IsWindowVisible"),
        exported<DWORD(WINAPI*)(HWND, LPDWORD)>(user32, "GetWindowThreadProcessId")};
    if (!enumWindows || !isIconic || !show || !toFront || !search.isVisible || !search.processOf)
        return;
    enumWindows(findWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return;
    if (isIconic(search.found)) show(search.found, SW_RESTORE);
    toFront(search.found);
}

}  // namespace

Text singleInstancePrefix(const Text& sid, const Text& name, size_t longestSuffix) {
    Text prefix(L"Local\\tavo-");
    prefix.append(sid).append(L'-');
    if (prefix.length + name.length + 1 + longestSuffix < MAX_PATH) {
        prefix.append(name);
    } else {
        // FNV-1a over the name's characters.
        unsigned long long hash = 14695981039346656037ull;
        for (size_t i = 0; i < name.length; ++i) {
            hash ^= name.data[i];
            hash *= 1099511628211ull;
        }
        prefix.append(L'#').appendNumber(static_cast<long long>(hash >> 1));
    }
    return prefix.append(L'-');
}

bool claimSingleInstance(const Text& name) {
    objectPrefix = singleInstancePrefix(userSid(), name, wcslen(runningSuffix));
    // The mutex stays with the launcher until it ends.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, Text(objectPrefix).append(runningSuffix).c_str());
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        debugLine(Text(L"another launcher named ").append(name).append(L" runs"));
        bringJavaToFront();
        CloseHandle(mutex);
        return false;
    }
    return true;
}

void publishJavaProcess(DWORD processId) {
    published = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4,
                                   Text(objectPrefix).append(javaSuffix).c_str());
    if (!published) return;
    DWORD* view = static_cast<DWORD*>(MapViewOfFile(published, FILE_MAP_WRITE, 0, 0, 4));
    if (view) {
        *view = processId;
        UnmapViewOfFile(view);
    }
}

}  // namespace launcher
