// Reading and writing the single instance's pipes with a time limit, on
// handles opened for overlapped I/O, so that a peer that stops answering
// cannot hold a launcher.
#ifndef TAVO_PRODUCTS_LAUNCHER_PIPEIO_H
#define TAVO_PRODUCTS_LAUNCHER_PIPEIO_H

#include <windows.h>

namespace launcher {

// One overlapped operation's state and event. Not copied.
class Overlapped {
public:
    Overlapped();
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;
    ~Overlapped();

    // Clears the state for the next operation.
    OVERLAPPED* reset();
    OVERLAPPED* get() { return &_state; }
    HANDLE event() const { return _state.hEvent; }
    bool valid() const { return _state.hEvent != nullptr; }

    // Ends the operation on pipe that started returned (true: completed at
    // once): waits up to timeout milliseconds (INFINITE for ever), or until
    // interrupt (when not nullptr) is signalled. True, with transferred,
    // when it completed well. Otherwise it was cancelled and has ended.
    bool finish(HANDLE pipe, BOOL started, DWORD timeout, DWORD& transferred,
                HANDLE interrupt = nullptr);

private:
    OVERLAPPED _state;
};

// Reads n bytes into buffer; each read must bring something within
// timeout milliseconds. False when the pipe ended or broke first, or a
// read timed out.
bool readFully(HANDLE pipe, void* buffer, DWORD n, DWORD timeout);

// Writes n bytes from buffer within timeout milliseconds, or until
// interrupt (when not nullptr) is signalled.
bool writeFully(HANDLE pipe, const void* buffer, DWORD n, DWORD timeout,
                HANDLE interrupt = nullptr);

}  // namespace launcher

#endif
