// A second start's side of a single instance: its message, and sending it
// to the running launcher's pipe.
#ifndef TAVO_PRODUCTS_LAUNCHER_INSTANCESENDER_H
#define TAVO_PRODUCTS_LAUNCHER_INSTANCESENDER_H

#include <windows.h>

#include "products/launcher/Identity.h"
#include "products/launcher/Text.h"

namespace launcher {

// A message's bytes, its length first.
struct Frame {
    List<unsigned char> bytes;
};

// The forwarded start of directory and of the launcher's own arguments
// (the command line after the program's name), split as the C runtime
// splits them.
void forwardedStart(const Text& directory, const wchar_t* ownArguments, Frame& frame);

enum class SendResult {
    taken,         // the running launcher answered that it took the message
    absent,        // no pipe of that name: the running launcher is gone, or not ready
    notAnswering,  // it did not answer before the deadline
    stranger,      // the pipe is held by a process of another user, session or level
};

// Sends frame to the pipe of the running launcher, whose process must run
// as own does, until deadline (as GetTickCount64 counts); retries while
// the pipe is busy with another sender. why: for the debug log.
SendResult sendToRunning(const Text& pipe, const Frame& frame, const Identity& own,
                         ULONGLONG deadline, Text& why);

}  // namespace launcher

#endif
