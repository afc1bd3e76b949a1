/*
 * Runs the two pipes of a running launcher: one takes messages from later starts, the other hands
 * them to Java. The receiving thread serves one sender at a time and puts each message it accepts
 * in _queue; the delivering thread writes the queued frames, oldest first, to the process that
 * expectJava named. Both reach _queue only under _lock, and _queued wakes the delivering side.
 * start makes the pipes and events before the threads that use them, while stop ends only the
 * receiving side.
 */
#include "products/launcher/InstanceServer.h"

#include <ntsecapi.h>
#include <stdlib.h>
#include <string.h>

#include "products/InstanceMessageFormat.h"
#include "products/launcher/DebugLog.h"
#include "products/launcher/Messages.h"
#include "products/launcher/PipeIo.h"
#include "util/Coding.h"

namespace launcher {

namespace format = products::instance;

namespace {

// Room for what a second start sends and the launcher answers.
const DWORD senderBuffer = 64 * 1024;

// A pipe of one instance, made only if the name is new, that admits own's
// user alone and no client from another machine. outBuffer: the room for
// what the launcher writes.
HANDLE makePipe(const Text& name, const Identity& own, DWORD outBuffer, DWORD& error) {
    const PSECURITY_DESCRIPTOR descriptor = userOnlyDescriptor(own);
    if (!descriptor) {
        error = GetLastError();
        return INVALID_HANDLE_VALUE;
    }
    SECURITY_ATTRIBUTES attributes = attributesFor(descriptor);
    // With a single instance, a second client gets ERROR_PIPE_BUSY until the first is
    // disconnected, so clients are served one after another.
    const HANDLE pipe = CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        /*nMaxInstances=*/1, outBuffer, senderBuffer, 0, &attributes);
    // Read before LocalFree, which could change the last error.
    error = GetLastError();
    LocalFree(descriptor);
    return pipe;
}

// Waits until a client connects to pipe, or interrupt is signalled.
bool waitForClient(HANDLE pipe, HANDLE interrupt) {
    Overlapped io;
    if (!io.valid()) return false;
    const BOOL started = ConnectNamedPipe(pipe, io.reset());
    // A client may connect before ConnectNamedPipe is called. The call then fails with this error
    // although the client is there, and no operation is pending that could be waited for.
    if (!started && GetLastError() == ERROR_PIPE_CONNECTED) return true;
    DWORD transferred = 0;
    return io.finish(pipe, started, INFINITE, transferred, interrupt);
}

Text pipeNote(const wchar_t* what, DWORD error) {
    return Text(what).append(L" (").append(systemError(error)).append(L")");
}

}  // namespace

// Returns nullptr for a message that may be queued. The order matters: the kind is read only once
// n is known to cover it. The decoded text is thrown away, as only the success of decoding counts.
const wchar_t* refusalOf(const unsigned char* message, size_t n) {
    if (n < format::kindSize) return L"it is empty";
    if (message[0] != format::forwardedStart) return L"it is not a forwarded start";
    const unsigned char* body = message + format::kindSize;
    const size_t size = n - format::kindSize;
    if (!format::isFieldList(body, size)) return L"its last field is not ended by a zero byte";
    Text text;
    if (!decodeUtf8(reinterpret_cast<const char*>(body), size, text)) return L"it is not UTF-8";
    return nullptr;
}

bool randomPipeName(Text& name) {
    unsigned char bytes[16];
    if (!RtlGenRandom(bytes, sizeof bytes)) return false;
    name = Text(L"\\\\.\\pipe\\tavo-");
    const wchar_t digits[] = L"0123456789abcdef";
    // High half first: the byte 0xa7 adds "a7", so 16 bytes become 32 digits.
    for (unsigned char byte : bytes) name.append(digits[byte >> 4]).append(digits[byte & 15]);
    return true;
}

InstanceServer::InstanceServer() {
    InitializeCriticalSection(&_lock);
}

bool InstanceServer::start(const Identity& own, Text& senderPipe, Text& why, bool senders) {
    // Set again only at the end of a successful start, so that after a failure no value inherited
    // from the parent process remains.
    SetEnvironmentVariableW(format::pipeVariableWide, nullptr);
    _own = own;
    Text javaPipe;
    if (!randomPipeName(senderPipe) || !randomPipeName(javaPipe)) {
        why = pipeNote(L"no random name", GetLastError());
        return false;
    }
    DWORD error = 0;
    if (senders) _senders = makePipe(senderPipe, own, senderBuffer, error);
    if (senders && _senders == INVALID_HANDLE_VALUE) {
        why = pipeNote(L"the pipe for later starts could not be made", error);
        return false;
    }
    // No room: a write to Java ends only once Java has read it, so that
    // what Java did not read before it closed the pipe stays queued.
    _java = makePipe(javaPipe, own, /*outBuffer=*/0, error);
    if (_java == INVALID_HANDLE_VALUE) {
        why = pipeNote(L"the pipe to Java could not be made", error);
        stop();
        return false;
    }
    // _stop and _javaKnown are reset by hand and stay signalled, so later checks see them too.
    // _queued resets itself with each wait it ends; several signals may merge into one, which is
    // enough because deliverToJava empties the queue before it waits.
    _stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    _javaKnown = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    _queued = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const bool events = _stop && _javaKnown && _queued;
    if (events && senders) _receiving = CreateThread(nullptr, 0, receiveThread, this, 0, nullptr);
    const HANDLE delivering = events && (_receiving || !senders)
                                  ? CreateThread(nullptr, 0, deliverThread, this, 0, nullptr)
                                  : nullptr;
    if (!delivering) {
        // Nothing was handed to a thread that still runs: the receiving
        // one, if any, ends with the stop.
        why = pipeNote(L"no thread to hand messages on", GetLastError());
        stop();
        return false;
    }
    // Closing the handle does not end the thread. deliver never returns, so this object must live
    // as long as the process does.
    CloseHandle(delivering);
    // A child process gets its environment when it is created, so it must be started after this to
    // see the name.
    SetEnvironmentVariableW(format::pipeVariableWide, javaPipe.c_str());
    debugLine(Text(L"later starts send to ")
                  .append(senders ? senderPipe.c_str() : L"none")
                  .append(L", Java reads ")
                  .append(javaPipe));
    return true;
}

// Queues a message that is a kind without fields. It goes behind the messages already waiting and
// can be dropped like them when the queue is full.
void InstanceServer::sendToJava(format::Kind kind) {
    unsigned char frame[format::lengthSize + format::kindSize];
    util::coding::encodeFixed32(frame, format::kindSize);
    frame[format::lengthSize] = kind;
    EnterCriticalSection(&_lock);
    _queue.add(frame, sizeof frame);
    LeaveCriticalSection(&_lock);
    SetEvent(_queued);
}

void InstanceServer::expectJava(DWORD processId) {
    // The id is stored before the event is set, because deliver reads it as soon as its wait ends.
    InterlockedExchange(&_javaProcess, static_cast<LONG>(processId));
    if (_javaKnown) SetEvent(_javaKnown);
}

void InstanceServer::stop() {
    if (_receiving) {
        // The thread closes the pipe; a message it is taking now is not
        // answered, so that its sender tries again.
        SetEvent(_stop);
        CloseHandle(_receiving);
        _receiving = nullptr;
    } else if (_senders != INVALID_HANDLE_VALUE) {
        // No receiving thread was started, so nobody else would close the pipe.
        CloseHandle(_senders);
        _senders = INVALID_HANDLE_VALUE;
    }
}

DWORD WINAPI InstanceServer::receiveThread(void* server) {
    static_cast<InstanceServer*>(server)->receive();
    return 0;
}

DWORD WINAPI InstanceServer::deliverThread(void* server) {
    static_cast<InstanceServer*>(server)->deliver();
    return 0;
}

void InstanceServer::receive() {
    // waitForClient returns false both for a stop and for a failed wait; this condition tells them
    // apart, and the short sleep keeps repeated failures from spinning.
    while (WaitForSingleObject(_stop, 0) != WAIT_OBJECT_0) {
        // A client that came and went before the pipe listened leaves it
        // to be disconnected first.
        if (waitForClient(_senders, _stop))
            takeOneMessage();
        else
            Sleep(10);
        DisconnectNamedPipe(_senders);
    }
    CloseHandle(_senders);
    _senders = INVALID_HANDLE_VALUE;
}

void InstanceServer::takeOneMessage() {
    ULONG session = 0;
    if (GetNamedPipeClientSessionId(_senders, &session) && session != _own.session) {
        debugLine(Text(L"a start of session ").appendNumber(session).append(L" was refused"));
        return;
    }
    unsigned char length[format::lengthSize];
    if (!readFully(_senders, length, sizeof length, senderIdleTimeout)) {
        debugLine(Text(L"a later start sent no message within 1 s; it was disconnected"));
        return;
    }
    const size_t n = util::coding::decodeFixed32(length);
    // Checked before the length sizes an allocation, since four bytes can claim almost 4 GiB.
    if (n > format::maxMessage) {
        debugLine(Text(L"a later start's message of ")
                      .appendNumber(static_cast<long long>(n))
                      .append(L" bytes was dropped: longer than 256 KiB"));
        return;
    }
    // The length stays in front of the message, as Java is sent the same bytes that the sender
    // wrote.
    unsigned char* frame = static_cast<unsigned char*>(malloc(format::lengthSize + n));
    if (!frame) outOfMemory();
    memcpy(frame, length, sizeof length);
    const wchar_t* refusal = nullptr;
    if (!readFully(_senders, frame + format::lengthSize, static_cast<DWORD>(n), senderIdleTimeout))
        refusal = L"it was cut short";
    else
        refusal = refusalOf(frame + format::lengthSize, n);
    // stop may have been called during the reads. The message then gets no answer, so its sender
    // does not count it as taken.
    if (!refusal && WaitForSingleObject(_stop, 0) == WAIT_OBJECT_0) refusal = L"Java has ended";
    if (refusal) {
        debugLine(Text(L"a later start's message was dropped: ").append(refusal));
        free(frame);
        return;
    }
    EnterCriticalSection(&_lock);
    const size_t dropped = _queue.add(frame, format::lengthSize + n);
    // Counted under the same lock as the add, before the delivering thread can remove anything, so
    // this message is included.
    const size_t waiting = _queue.count();
    LeaveCriticalSection(&_lock);
    free(frame);
    SetEvent(_queued);
    debugLine(Text(L"a later start's arguments were taken; ")
                  .appendNumber(static_cast<long long>(waiting))
                  .append(L" wait for Java"));
    if (dropped)
        debugLine(Text(L"the oldest ")
                      .appendNumber(static_cast<long long>(dropped))
                      .append(L" of the messages Java has not read were dropped: at most 64 "
                              L"messages or 1 MiB wait"));
    // Sent only once the message is in the queue. After the early returns above the sender finds
    // the pipe disconnected instead and reports notAnswering.
    const unsigned char answer = format::taken;
    if (writeFully(_senders, &answer, 1, senderIdleTimeout)) {
        // Disconnecting throws away what the sender has not read yet: wait
        // until it closes its end.
        unsigned char rest = 0;
        readFully(_senders, &rest, 1, senderIdleTimeout);
    }
}

void InstanceServer::deliver() {
    for (;;) {
        if (!waitForClient(_java, nullptr)) {
            DisconnectNamedPipe(_java);
            Sleep(10);
            continue;
        }
        // A client can connect before the launcher knows Java's process id; it is held here until
        // expectJava is called. Later passes go straight through.
        WaitForSingleObject(_javaKnown, INFINITE);
        ULONG client = 0;
        const DWORD java = static_cast<DWORD>(_javaProcess);
        if (!GetNamedPipeClientProcessId(_java, &client) || client != java) {
            debugLine(Text(L"process ")
                          .appendNumber(client)
                          .append(L" opened the pipe to Java and was refused: it is not Java (")
                          .appendNumber(java)
                          .append(L")"));
        } else {
            debugLine(Text(L"Java opened its pipe"));
            InterlockedExchange(&_javaReads, 1);
            deliverToJava();
            InterlockedExchange(&_javaReads, 0);
            debugLine(Text(L"Java closed its pipe"));
        }
        // Frees the pipe for the next client, be it Java after a refused process or Java opening
        // it again. Frames not yet delivered are still queued for it.
        DisconnectNamedPipe(_java);
    }
}

// Sends frames until Java closes its end: copies the oldest under the lock, writes it without the
// lock, then removes it.
void InstanceServer::deliverToJava() {
    // A read that ends only when Java closes its end tells that it did,
    // also while no message waits.
    Overlapped watch;
    unsigned char ignored = 0;
    BOOL watchStarted = ReadFile(_java, &ignored, 1, nullptr, watch.reset());
    if (!watchStarted && GetLastError() != ERROR_IO_PENDING) return;
    for (;;) {
        EnterCriticalSection(&_lock);
        size_t n = 0;
        unsigned long long serial = 0;
        const unsigned char* oldest = _queue.oldest(n, serial);
        // The write needs its own copy: it can last as long as Java does not read, and meanwhile
        // add on another thread may drop and free the oldest frame.
        unsigned char* frame = oldest ? static_cast<unsigned char*>(malloc(n)) : nullptr;
        if (frame) memcpy(frame, oldest, n);
        LeaveCriticalSection(&_lock);
        if (oldest && !frame) outOfMemory();
        if (!frame) {
            const HANDLE events[] = {_queued, watch.event()};
            // A message added between the look at the queue and this wait leaves _queued
            // signalled, so it is not missed. A signal for a frame already sent only leads to one
            // more look at an empty queue.
            if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) continue;
            DWORD read = 0;
            // A failed read means that Java's end is gone; a successful one means that a byte
            // came, and the watch has to be started anew.
            if (!GetOverlappedResult(_java, watch.get(), &read, FALSE)) break;
            // Java wrote to the pipe; what it writes means nothing yet.
            watchStarted = ReadFile(_java, &ignored, 1, nullptr, watch.reset());
            if (!watchStarted && GetLastError() != ERROR_IO_PENDING) break;
            continue;
        }
        // There is no time limit, as Java may read late; the watch's event ends the wait when Java
        // closes its end.
        const bool written =
            writeFully(_java, frame, static_cast<DWORD>(n), INFINITE, watch.event());
        free(frame);
        // Leaving before the removal keeps the frame queued, so the next connection gets it whole.
        if (!written) break;
        EnterCriticalSection(&_lock);
        // The frame may have been dropped during the write. If 5 was being written and add dropped
        // it, the oldest is now 6, and removing 5 does nothing.
        _queue.removeOldest(serial);
        LeaveCriticalSection(&_lock);
    }
    DWORD read = 0;
    // The pending read writes to watch and ignored, which live on this stack, so it must be
    // cancelled and have ended before the method returns.
    CancelIoEx(_java, nullptr);
    GetOverlappedResult(_java, watch.get(), &read, TRUE);
}

}  // namespace launcher
