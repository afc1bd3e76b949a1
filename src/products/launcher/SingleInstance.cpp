#include "products/launcher/SingleInstance.h"

#include <stdlib.h>
#include <string.h>

#include "products/launcher/DebugLog.h"
#include "products/launcher/Expansion.h"
#include "products/launcher/Identity.h"
#include "products/launcher/InstanceSender.h"
#include "products/launcher/InstanceServer.h"
#include "products/launcher/Messages.h"
#include "products/launcher/OwnedHandle.h"
#include "products/launcher/SystemLibrary.h"

namespace launcher {

namespace {

Text objectPrefix;  // Local\tavo-SID-name-: per session, and per user within it
Identity own;
HANDLE mutex = nullptr;      // owned by the first launcher while it runs
HANDLE published = nullptr;  // the first launcher's Published
InstanceServer* server = nullptr;

// What follows the prefix in the objects' names.
const wchar_t runningSuffix[] = L"running";
const wchar_t javaSuffix[] = L"java";

// What the first launcher tells later starts. Java's process id comes
// first, where launchers before the pipe kept it alone.
struct Published {
    DWORD javaProcess;
    LONG ready;        // set last: the rest is written
    wchar_t pipe[64];  // empty: later starts' arguments are not taken
};

struct WindowSearch {
    DWORD processId;
    HWND found;
    BOOL(WINAPI* isVisible)(HWND);
    DWORD(WINAPI* processOf)(HWND, LPDWORD);
};

BOOL CALLBACK findWindow(HWND window, LPARAM parameter) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    search->processOf(window, &owner);
    if (owner != search->processId || !search->isVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// What the first launcher published; false when no launcher of this name
// has published it whole yet.
bool readPublished(Published& what) {
    const OwnedHandle mapping(
        OpenFileMappingW(FILE_MAP_READ, FALSE, Text(objectPrefix).append(javaSuffix).c_str()));
    if (!mapping.valid()) return false;
    memset(&what, 0, sizeof what);
    const Published* view = static_cast<const Published*>(
        MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, sizeof(Published)));
    if (!view) return false;
    const bool ready = *static_cast<const volatile LONG*>(&view->ready) != 0;
    if (ready) {
        what.javaProcess = view->javaProcess;
        memcpy(what.pipe, view->pipe, sizeof what.pipe);
        what.pipe[sizeof what.pipe / sizeof what.pipe[0] - 1] = L'\0';
    }
    UnmapViewOfFile(view);
    return ready;
}

// Lets Java's process take the foreground, which this start may give away
// because the user just started it.
void allowForeground(DWORD processId) {
    HMODULE user32 = processId ? loadUser32() : nullptr;
    typedef BOOL(WINAPI * AllowFunction)(DWORD);
    auto allow = user32 ? exported<AllowFunction>(user32, "AllowSetForegroundWindow") : nullptr;
    if (allow) allow(processId);
}

void bringJavaToFront(DWORD processId) {
    debugLine(Text(L"its Java is process ").appendNumber(processId));
    HMODULE user32 = processId ? loadUser32() : nullptr;
    if (!user32) return;
    typedef BOOL(WINAPI * EnumWindowsFunction)(WNDENUMPROC, LPARAM);
    typedef BOOL(WINAPI * WindowFunction)(HWND);
    typedef BOOL(WINAPI * ShowFunction)(HWND, int);
    auto enumWindows = exported<EnumWindowsFunction>(user32, "EnumWindows");
    auto isIconic = exported<WindowFunction>(user32, "IsIconic");
    auto show = exported<ShowFunction>(user32, "ShowWindow");
    auto toFront = exported<WindowFunction>(user32, "SetForegroundWindow");
    WindowSearch search = {
        processId, nullptr, exported<BOOL(WINAPI*)(HWND)>(user32, "IsWindowVisible"),
        exported<DWORD(WINAPI*)(HWND, LPDWORD)>(user32, "GetWindowThreadProcessId")};
    if (!enumWindows || !isIconic || !show || !toFront || !search.isVisible || !search.processOf)
        return;
    enumWindows(findWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return;
    if (isIconic(search.found)) show(search.found, SW_RESTORE);
    toFront(search.found);
}

}  // namespace

Text singleInstancePrefix(const Text& sid, const Text& name, size_t longestSuffix) {
    Text prefix(L"Local\\tavo-");
    prefix.append(sid).append(L'-');
    if (prefix.length + name.length + 1 + longestSuffix < MAX_PATH) {
        prefix.append(name);
    } else {
        // FNV-1a over the name's characters.
        unsigned long long hash = 14695981039346656037ull;
        for (size_t i = 0; i < name.length; ++i) {
            hash ^= name.data[i];
            hash *= 1099511628211ull;
        }
        prefix.append(L'#').appendNumber(static_cast<long long>(hash >> 1));
    }
    return prefix.append(L'-');
}

namespace {

void writePublished(DWORD javaProcess, const Text& pipe) {
    Published* view =
        static_cast<Published*>(MapViewOfFile(published, FILE_MAP_WRITE, 0, 0, sizeof(Published)));
    if (!view) return;
    view->javaProcess = javaProcess;
    memset(view->pipe, 0, sizeof view->pipe);
    if (pipe.length < sizeof view->pipe / sizeof view->pipe[0])
        memcpy(view->pipe, pipe.c_str(), pipe.length * sizeof(wchar_t));
    InterlockedExchange(&view->ready, 1);
    UnmapViewOfFile(view);
}

// This launcher holds the mutex: it starts taking later starts' messages
// and tells them where to send.
InstanceClaim becomeFirst() {
    const PSECURITY_DESCRIPTOR descriptor = userOnlyDescriptor(own);
    SECURITY_ATTRIBUTES attributes = attributesFor(descriptor);
    published =
        CreateFileMappingW(INVALID_HANDLE_VALUE, descriptor ? &attributes : nullptr, PAGE_READWRITE,
                           0, sizeof(Published), Text(objectPrefix).append(javaSuffix).c_str());
    if (descriptor) LocalFree(descriptor);
    Text pipe;
    Text why;
    // Kept to malloc, as all of the launcher's memory.
    void* room = malloc(sizeof(InstanceServer));
    if (!room) outOfMemory();
    server = new (room) InstanceServer();
    if (!published) {
        debugLine(Text(L"later starts cannot find this one: ").append(systemError(GetLastError())));
    } else if (!server->start(own, pipe, why)) {
        debugLine(Text(L"later starts' arguments are not handed on: ").append(why));
        pipe = Text();
    }
    if (published) writePublished(0, pipe);
    return InstanceClaim::first;
}

bool owned(DWORD waited) {
    return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

// Hands this start's directory and arguments to the launcher that holds
// the mutex, until it takes them or handOnTimeout has passed; becomes the
// first where that launcher ends meanwhile.
InstanceClaim handOn(const Text& name) {
    const ULONGLONG deadline = GetTickCount64() + handOnTimeout;
    Frame frame;
    Text directory;
    directory.reserve(MAX_PATH);
    DWORD size = GetCurrentDirectoryW(MAX_PATH + 1, directory.data);
    if (size > MAX_PATH) {
        directory.reserve(size);
        size = GetCurrentDirectoryW(size + 1, directory.data);
    }
    directory.setLength(size);
    forwardedStart(directory, skipProgramName(GetCommandLineW()), frame);
    Text lastWhy;
    for (;;) {
        Published what;
        if (readPublished(what)) {
            if (!what.pipe[0]) {
                debugLine(Text(L"another launcher named ")
                              .append(name)
                              .append(L" runs, and takes no arguments"));
                bringJavaToFront(what.javaProcess);
                return InstanceClaim::running;
            }
            allowForeground(what.javaProcess);
            Text why;
            const SendResult sent = sendToRunning(Text(what.pipe), frame, own, deadline, why);
            if (sent == SendResult::taken) {
                debugLine(Text(L"the arguments went to the running ").append(name));
                // Java may have started since.
                if (readPublished(what)) allowForeground(what.javaProcess);
                bringJavaToFront(what.javaProcess);
                return InstanceClaim::handedOn;
            }
            if (!(why == lastWhy.c_str())) debugLine(Text(L"the running launcher: ").append(why));
            lastWhy = why;
        }
        if (owned(WaitForSingleObject(mutex, 100))) {
            debugLine(Text(L"the running launcher named ")
                          .append(name)
                          .append(L" ended; this one runs Java"));
            return becomeFirst();
        }
        if (GetTickCount64() >= deadline) return InstanceClaim::notAnswering;
    }
}

}  // namespace

InstanceClaim claimSingleInstance(const Text& name) {
    if (!ownIdentity(own)) debugLine(Text(L"this process's user could not be read"));
    objectPrefix = singleInstancePrefix(own.user, name, wcslen(runningSuffix));
    const PSECURITY_DESCRIPTOR descriptor = userOnlyDescriptor(own);
    SECURITY_ATTRIBUTES attributes = attributesFor(descriptor);
    mutex = CreateMutexW(descriptor ? &attributes : nullptr, FALSE,
                         Text(objectPrefix).append(runningSuffix).c_str());
    if (descriptor) LocalFree(descriptor);
    if (!mutex) {
        debugLine(Text(L"no single instance: its mutex could not be made (")
                      .append(systemError(GetLastError()))
                      .append(L")"));
        return InstanceClaim::first;
    }
    // The mutex stays with the launcher until it ends or gives it up.
    if (owned(WaitForSingleObject(mutex, 0))) return becomeFirst();
    debugLine(Text(L"another launcher named ").append(name).append(L" runs"));
    return handOn(name);
}

void publishJavaProcess(DWORD processId) {
    if (server) server->expectJava(processId);
    if (!published) return;
    DWORD* view =
        static_cast<DWORD*>(MapViewOfFile(published, FILE_MAP_WRITE, 0, 0, sizeof(DWORD)));
    if (view) {
        InterlockedExchange(reinterpret_cast<volatile LONG*>(view), static_cast<LONG>(processId));
        UnmapViewOfFile(view);
    }
}

void releaseSingleInstance() {
    if (!mutex) return;
    if (server) server->stop();
    if (published) {
        CloseHandle(published);
        published = nullptr;
    }
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    mutex = nullptr;
}

}  // namespace launcher
