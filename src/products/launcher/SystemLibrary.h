// Where the launcher's process finds DLLs, the DLLs it loads only when it
// needs them, always from the system folder, and the functions it takes
// from them.
#ifndef TAVO_PRODUCTS_LAUNCHER_SYSTEMLIBRARY_H
#define TAVO_PRODUCTS_LAUNCHER_SYSTEMLIBRARY_H

#include <windows.h>

namespace launcher {

// From here on, DLLs that the process loads by name come from the system
// folder and, with addedFolders, from folders given to addDllFolder; never
// from the launcher's folder, the current directory or PATH. Call before
// anything loads. False where Windows cannot do this (Windows 7 without
// its 2011 loader update, KB2533623): the current directory is then left
// out, but the launcher's folder is still searched first.
bool restrictDllSearch(bool addedFolders);

// Adds folder to the folders searched after restrictDllSearch(true); false
// when it cannot be added.
bool addDllFolder(const wchar_t* folder);

// The DLL name (such as L"shell32.dll") from the system folder, never from
// the launcher's folder or the current directory; nullptr when it cannot be
// loaded.
HMODULE loadSystemLibrary(const wchar_t* name);

// user32.dll from the system folder, loaded on first use; nullptr when it
// cannot be loaded.
HMODULE loadUser32();

// The function name exports from library, as a Function; nullptr when the
// library or the export is missing.
template <class Function>
Function exported(HMODULE library, const char* name) {
    return library
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)))
               : nullptr;
}

}  // namespace launcher

#endif
