// DLLs the launcher loads only when it needs them, always from the system
// folder, and the functions it takes from them.
#ifndef TAVO_PRODUCTS_LAUNCHER_SYSTEMLIBRARY_H
#define TAVO_PRODUCTS_LAUNCHER_SYSTEMLIBRARY_H

#include <windows.h>

namespace launcher {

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
