// The running launcher's side of a single instance: the pipe that second
// starts send their directory and arguments to, and the pipe through which
// Java reads them (named in TAVO_INSTANCE_PIPE). Messages wait in a bounded
// queue until Java reads them. Two threads of the server's own do the work,
// so that the launcher's wait for Java and its exit code never wait on them.
#ifndef TAVO_PRODUCTS_LAUNCHER_INSTANCESERVER_H
#define TAVO_PRODUCTS_LAUNCHER_INSTANCESERVER_H

#include <windows.h>

#include "products/InstanceMessageFormat.h"
#include "products/launcher/Identity.h"
#include "products/launcher/InstanceQueue.h"
#include "products/launcher/Text.h"

namespace launcher {

// How long a sender may leave the launcher waiting for each part of its
// message: one idle client must not make honest senders time out.
const DWORD senderIdleTimeout = 1000;

// Why a second start's message (the n bytes after its length) does not go
// to Java; nullptr when it may.
const wchar_t* refusalOf(const unsigned char* message, size_t n);

// A new pipe name that nobody can guess: "\\.\pipe\tavo-" and 32 hex
// digits. False when Windows gave no random bytes.
bool randomPipeName(Text& name);

// Lives until the process ends: its threads use it.
class InstanceServer {
public:
    InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // Makes both pipes, which admit own's user alone, sets
    // TAVO_INSTANCE_PIPE to the one to Java and starts the threads: true,
    // with senderPipe the name that second starts send to. False, with
    // why, when that could not be done: nothing is handed on then, and
    // TAVO_INSTANCE_PIPE is not set. Without senders (the service), only
    // the pipe to Java is made.
    bool start(const Identity& own, Text& senderPipe, Text& why, bool senders = true);

    // Queues a message of kind with an empty body for Java.
    void sendToJava(products::instance::Kind kind);

    // Whether Java has the pipe open now.
    bool javaReads() const { return _javaReads != 0; }

    // The process that may read the pipe to Java: Java's, before it runs
    // (the launcher's own in the in-process mode).
    void expectJava(DWORD processId);

    // Takes no more messages: the pipe for second starts is closed, and a
    // message being taken now is not answered. Does not wait.
    void stop();

private:
    static DWORD WINAPI receiveThread(void* server);
    static DWORD WINAPI deliverThread(void* server);
    void receive();
    void takeOneMessage();
    void deliver();
    // Hands the queue to the connected Java until it closes the pipe.
    void deliverToJava();

    Identity _own;
    HANDLE _senders = INVALID_HANDLE_VALUE;  // the pipe second starts send to
    HANDLE _java = INVALID_HANDLE_VALUE;     // the pipe to Java
    HANDLE _stop = nullptr;                  // set by stop()
    HANDLE _receiving = nullptr;             // the receiving thread
    HANDLE _javaKnown = nullptr;             // set once Java's process id is
    HANDLE _queued = nullptr;                // set when a message was queued
    volatile LONG _javaProcess = 0;
    volatile LONG _javaReads = 0;
    CRITICAL_SECTION _lock;  // guards _queue
    InstanceQueue _queue;
};

}  // namespace launcher

#endif
