// A kernel handle that is closed when its owner goes out of scope.
#ifndef TAVO_PRODUCTS_LAUNCHER_OWNEDHANDLE_H
#define TAVO_PRODUCTS_LAUNCHER_OWNEDHANDLE_H

#include <windows.h>

namespace launcher {

// Owns handle, which may be nullptr or INVALID_HANDLE_VALUE for none, as
// the function that made it returned it. Not copied.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : _handle(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (valid()) CloseHandle(_handle);
    }

    HANDLE get() const { return _handle; }
    bool valid() const { return _handle != nullptr && _handle != INVALID_HANDLE_VALUE; }
    // Gives the handle up to the caller, who closes it, or keeps it open on
    // purpose.
    HANDLE release() {
        const HANDLE handle = _handle;
        _handle = nullptr;
        return handle;
    }

private:
    HANDLE _handle;
};

}  // namespace launcher

#endif
