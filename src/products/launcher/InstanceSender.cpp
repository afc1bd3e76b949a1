/*
 * Builds the message of a second start and hands it to the running launcher over a named pipe.
 * forwardedStart fills a Frame; sendToRunning opens the pipe, checks which process serves it,
 * writes the frame and reads a one-byte answer. Opening, writing and reading share one deadline,
 * so a later step gets only the time that the earlier ones left.
 */
#include "products/launcher/InstanceSender.h"

#include "products/CommandLineWords.h"
#include "products/InstanceMessageFormat.h"
#include "products/launcher/Messages.h"
#include "products/launcher/OwnedHandle.h"
#include "products/launcher/PipeIo.h"
#include "util/Coding.h"

namespace launcher {

namespace format = products::instance;

namespace {

// Appends text as UTF-8 and a zero byte; a lone surrogate becomes U+FFFD.
void appendField(const Text& text, Frame& frame) {
    // WideCharToMultiByte fails for a length of 0, so empty text skips it and becomes the zero
    // byte alone.
    const int size =
        text.empty() ? 0
                     : WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.length),
                                           nullptr, 0, nullptr, nullptr);
    char* bytes = static_cast<char*>(malloc(size > 0 ? size : 1));
    if (!bytes) outOfMemory();
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.length), bytes, size,
                            nullptr, nullptr);
    for (int i = 0; i < size; ++i) frame.bytes.add(static_cast<unsigned char>(bytes[i]));
    frame.bytes.add(0);
    free(bytes);
}

ULONGLONG remaining(ULONGLONG deadline) {
    // The subtraction is unsigned: past the deadline it would wrap to a huge wait.
    const ULONGLONG now = GetTickCount64();
    return now < deadline ? deadline - now : 0;
}

// Opens pipe, waiting while it is busy, until deadline.
HANDLE openPipe(const Text& pipe, ULONGLONG deadline, SendResult& result) {
    for (;;) {
        const HANDLE opened = CreateFileW(
            pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
            SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION | FILE_FLAG_OVERLAPPED, nullptr);
        if (opened != INVALID_HANDLE_VALUE) return opened;
        if (GetLastError() != ERROR_PIPE_BUSY) {
            result = SendResult::absent;
            return opened;
        }
        const ULONGLONG left = remaining(deadline);
        if (!left) {
            result = SendResult::notAnswering;
            return INVALID_HANDLE_VALUE;
        }
        // Another sender may take the pipe first, so the loop tries to open it again whatever this
        // wait returns. left is not 0 here, which WaitNamedPipeW would take as the pipe's default
        // timeout.
        WaitNamedPipeW(pipe.c_str(), static_cast<DWORD>(left < 250 ? left : 250));
    }
}

}  // namespace

void forwardedStart(const Text& directory, const wchar_t* ownArguments, Frame& frame) {
    frame.bytes.clear();
    // Holds the place of the length, which is known only once all fields are in.
    for (size_t i = 0; i < format::lengthSize; ++i) frame.bytes.add(0);
    frame.bytes.add(format::forwardedStart);
    appendField(directory, frame);
    const wchar_t* cursor = ownArguments;
    for (;;) {
        Text argument;
        if (!products::commandline::nextArgument(cursor, argument)) break;
        appendField(argument, frame);
    }
    // The length leaves itself out: directory C:\a and argument x give 1 byte of kind, 5 and 2 of
    // fields, so 8.
    util::coding::encodeFixed32(frame.bytes.items,
                                static_cast<uint32_t>(frame.bytes.count - format::lengthSize));
}

SendResult sendToRunning(const Text& pipe, const Frame& frame, const Identity& own,
                         ULONGLONG deadline, Text& why) {
    SendResult result = SendResult::taken;
    const OwnedHandle opened(openPipe(pipe, deadline, result));
    if (!opened.valid()) {
        why = Text(L"its pipe could not be opened: ").append(systemError(GetLastError()));
        return result;
    }
    ULONG server = 0;
    Identity identity;
    // Checked before anything is written, so the directory and arguments do not reach a process
    // that runs as someone else. An identity that cannot be read counts as a stranger too.
    if (!GetNamedPipeServerProcessId(opened.get(), &server) || !processIdentity(server, identity) ||
        !(identity == own)) {
        why = Text(L"its pipe is held by process ")
                  .appendNumber(server)
                  .append(L", which runs as another user, session or level");
        return SendResult::stranger;
    }
    unsigned char answer = 0;
    const DWORD left = static_cast<DWORD>(remaining(deadline));
    // The time left is worked out again for the read, since the write has used some of it.
    if (!writeFully(opened.get(), frame.bytes.items, static_cast<DWORD>(frame.bytes.count), left) ||
        !readFully(opened.get(), &answer, 1, static_cast<DWORD>(remaining(deadline))) ||
        answer != format::taken) {
        why = Text(L"it did not take the message in time");
        return SendResult::notAnswering;
    }
    return SendResult::taken;
}

}  // namespace launcher
