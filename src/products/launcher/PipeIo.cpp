/*
 * Moves whole blocks over a pipe with overlapped calls, so that waits can be bounded. readFully
 * and writeFully loop over partial transfers; each round takes a cleared state from reset, starts
 * the call and hands its result to finish, which waits or cancels. One Overlapped serves a whole
 * loop, so an operation must have ended before the next reset.
 */
#include "products/launcher/PipeIo.h"

#include <string.h>

namespace launcher {

Overlapped::Overlapped() {
    memset(&_state, 0, sizeof _state);
    _state.hEvent = CreateEventW(nullptr, /*bManualReset=*/TRUE, FALSE, nullptr);
}

Overlapped::~Overlapped() {
    if (_state.hEvent) CloseHandle(_state.hEvent);
}

OVERLAPPED* Overlapped::reset() {
    // The event outlives the clearing; it is unsignalled again so that the last operation's signal
    // cannot end the next wait.
    const HANDLE event = _state.hEvent;
    memset(&_state, 0, sizeof _state);
    _state.hEvent = event;
    ResetEvent(event);
    return &_state;
}

bool Overlapped::finish(HANDLE pipe, BOOL started, DWORD timeout, DWORD& transferred,
                        HANDLE interrupt) {
    transferred = 0;
    // Must see the error of the ReadFile or WriteFile just made, so no other call may come
    // between.
    if (!started && GetLastError() != ERROR_IO_PENDING) return false;
    const HANDLE events[] = {_state.hEvent, interrupt};
    const DWORD woken = WaitForMultipleObjects(interrupt ? 2 : 1, events, FALSE, timeout);
    if (woken != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &_state);
        // Waits for the cancelled operation to end: until then Windows may still write to _state
        // and the caller's buffer.
        GetOverlappedResult(pipe, &_state, &transferred, /*bWait=*/TRUE);
        return false;
    }
    return GetOverlappedResult(pipe, &_state, &transferred, FALSE) != FALSE;
}

bool readFully(HANDLE pipe, void* buffer, DWORD n, DWORD timeout) {
    Overlapped io;
    char* at = static_cast<char*>(buffer);
    while (n && io.valid()) {
        DWORD read = 0;
        const BOOL started = ReadFile(pipe, at, n, nullptr, io.reset());
        if (!io.finish(pipe, started, timeout, read) || read == 0) return false;
        at += read;
        n -= read;
    }
    return n == 0;
}

bool writeFully(HANDLE pipe, const void* buffer, DWORD n, DWORD timeout, HANDLE interrupt) {
    Overlapped io;
    const ULONGLONG end = GetTickCount64() + timeout;
    const char* at = static_cast<const char*>(buffer);
    while (n && io.valid()) {
        // The limit covers the whole block: with 1000 ms and 400 gone, the next wait gets 600.
        const ULONGLONG now = GetTickCount64();
        if (timeout != INFINITE && now >= end) return false;
        DWORD written = 0;
        const BOOL started = WriteFile(pipe, at, n, nullptr, io.reset());
        if (!io.finish(pipe, started, timeout == INFINITE ? INFINITE : DWORD(end - now), written,
                       interrupt) ||
            written == 0)
            return false;
        at += written;
        n -= written;
    }
    return n == 0;
}

}  // namespace launcher
