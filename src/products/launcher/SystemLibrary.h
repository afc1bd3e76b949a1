// Functions of DLLs the launcher loads only when it needs them.
#ifndef TAVO_PRODUCTS_LAUNCHER_SYSTEMLIBRARY_H
#define TAVO_PRODUCTS_LAUNCHER_SYSTEMLIBRARY_H

#include <windows.h>

namespace launcher {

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
