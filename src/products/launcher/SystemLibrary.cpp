/*
 * Decides where the process finds DLLs and loads the system's own by full path. Newer loader
 * functions are looked up at run time, so the launcher still starts where kernel32.dll lacks them.
 * restrictDllSearch has to come before addDllFolder and any other load.
 */
#include "products/launcher/SystemLibrary.h"

#include <wchar.h>

namespace launcher {

namespace {

// Windows 7 without its loader update lacks both, so they are looked up by
// name.
HMODULE kernel32() {
    return GetModuleHandleW(L"kernel32.dll");
}

}  // namespace

bool restrictDllSearch(bool addedFolders) {
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFunction)(DWORD);
    auto setDefault =
        exported<SetDefaultDllDirectoriesFunction>(kernel32(), "SetDefaultDllDirectories");
    const DWORD folders =
        LOAD_LIBRARY_SEARCH_SYSTEM32 | (addedFolders ? LOAD_LIBRARY_SEARCH_USER_DIRS : 0);
    if (setDefault && setDefault(folders)) return true;
    SetDllDirectoryW(L"");
    return false;
}

bool addDllFolder(const wchar_t* folder) {
    typedef void*(WINAPI * AddDllDirectoryFunction)(PCWSTR);
    auto add = exported<AddDllDirectoryFunction>(kernel32(), "AddDllDirectory");
    return add && add(folder) != nullptr;
}

HMODULE loadSystemLibrary(const wchar_t* name) {
    // GetSystemDirectoryW leaves n at most 259, so the backslash lands at index 259 at the latest
    // and name has the 32 places from 260 on: at most 31 characters and the zero.
    wchar_t path[MAX_PATH + 32];
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    path[n] = L'\\';
    wcscpy(path + n + 1, name);
    return LoadLibraryW(path);
}

HMODULE loadUser32() {
    // Loaded once; the launcher has one thread.
    static HMODULE user32 = nullptr;
    // A failed load leaves the pointer null, so the next call tries again.
    if (!user32) user32 = loadSystemLibrary(L"user32.dll");
    return user32;
}

}  // namespace launcher
