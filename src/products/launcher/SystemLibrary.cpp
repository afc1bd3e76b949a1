#include "products/launcher/SystemLibrary.h"

#include <wchar.h>

namespace launcher {

HMODULE loadSystemLibrary(const wchar_t* name) {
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
    if (!user32) user32 = loadSystemLibrary(L"user32.dll");
    return user32;
}

}  // namespace launcher
