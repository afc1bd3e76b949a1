#include "products/launcher/InProcess.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "products/launcher/Expansion.h"
#include "products/launcher/JavaSearch.h"
#include "products/launcher/Messages.h"
#include "products/launcher/OwnedHandle.h"
#include "products/launcher/SystemLibrary.h"
#include "util/Coding.h"
#include "windows/pe/PeFormat.h"

namespace launcher {

namespace {

typedef unsigned char jboolean;

// The library's entry, unchanged in its 14 parameters since JDK 7.
typedef int (*JliLaunch)(int argc, char** argv, int jargc, const char** jargv, int appclassc,
                         const char** appclassv, const char* fullversion, const char* dotversion,
                         const char* pname, const char* lname, jboolean javaargs,
                         jboolean cpwildcard, jboolean javaw, int ergo);
// How java.exe turns its command line into arguments: @argfiles and
// JDK_JAVA_OPTIONS are expanded here.
typedef void (*JliInitArgProcessing)(jboolean hasJavaArgs, jboolean disableArgFile);
typedef void (*JliCmdToArgs)(char* commandLine);
typedef int (*JliGetStdArgc)();
struct StdArg {
    char* arg;
    jboolean hasWildcard;
};
typedef StdArg* (*JliGetStdArgs)();

const unsigned short machineAmd64 = 0x8664;

// The library looks for its runtime beside the program's parent folder
// before its own: a runtime there, other than the one found, would win.
bool anotherRuntimeWouldWin(const Text& exeDir, const Text& home) {
    const wchar_t* places[] = {L"..\\bin\\java.dll", L"..\\jre\\bin\\java.dll"};
    for (const wchar_t* place : places) {
        const Text dll = joinPath(exeDir, place);
        if (!isFile(dll)) continue;
        Text otherHome;
        // java.dll stands in bin like java.exe: the home is found the same way.
        if (!runtimeHome(dll, otherHome) || _wcsicmp(otherHome.c_str(), home.c_str()) != 0)
            return true;
    }
    return false;
}

// The C runtime that module imports its C functions from, where it is
// loaded: ucrtbase.dll for the api-ms-win-crt sets (Java 9 and later), or
// the msvcr*.dll it names (Java 8 bin's msvcr100.dll); nullptr for none.
HMODULE importedCRuntime(HMODULE module) {
    const char* base = reinterpret_cast<const char*>(module);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (const IMAGE_IMPORT_DESCRIPTOR* entry =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name; ++entry) {
        const char* name = base + entry->Name;
        if (_strnicmp(name, "api-ms-win-crt-", 15) == 0) return GetModuleHandleW(L"ucrtbase.dll");
        if (_strnicmp(name, "ucrtbase.", 9) == 0 || _strnicmp(name, "msvcr", 5) == 0)
            return GetModuleHandleA(name);
    }
    return nullptr;
}

// Descriptors 1 and 2 of a C runtime pointed at other handles for as long
// as this lives, then flushed and put back.
class CRuntimeOutput {
public:
    // output and error: for descriptors 1 and 2; nullptr leaves one as it
    // is. Does nothing where crt lacks the functions.
    CRuntimeOutput(HMODULE crt, HANDLE output, HANDLE error);
    CRuntimeOutput(const CRuntimeOutput&) = delete;
    CRuntimeOutput& operator=(const CRuntimeOutput&) = delete;
    ~CRuntimeOutput();

private:
    typedef int(__cdecl* OpenOsfhandle)(intptr_t, int);
    typedef int(__cdecl* Dup)(int);
    typedef int(__cdecl* Dup2)(int, int);
    typedef int(__cdecl* Close)(int);
    typedef int(__cdecl* Flush)(void*);
    Dup _dup = nullptr;
    Dup2 _dup2 = nullptr;
    Close _close = nullptr;
    Flush _flush = nullptr;
    bool _pointed[2] = {false, false};
    int _saved[2] = {-1, -1};  // the descriptors as they were, where open
};

CRuntimeOutput::CRuntimeOutput(HMODULE crt, HANDLE output, HANDLE error) {
    const auto open = exported<OpenOsfhandle>(crt, "_open_osfhandle");
    _dup = exported<Dup>(crt, "_dup");
    _dup2 = exported<Dup2>(crt, "_dup2");
    _close = exported<Close>(crt, "_close");
    _flush = exported<Flush>(crt, "fflush");
    if (!open || !_dup || !_dup2 || !_close || !_flush) return;
    const HANDLE targets[2] = {output, error};
    for (int i = 0; i < 2; ++i) {
        HANDLE copy = nullptr;
        if (!targets[i] || !DuplicateHandle(GetCurrentProcess(), targets[i], GetCurrentProcess(),
                                            &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
            continue;
        const int descriptor = open(reinterpret_cast<intptr_t>(copy), /*_O_TEXT=*/0x4000);
        if (descriptor < 0) {
            CloseHandle(copy);
            continue;
        }
        _saved[i] = _dup(i + 1);
        _pointed[i] = _dup2(descriptor, i + 1) == 0;
        _close(descriptor);
    }
}

CRuntimeOutput::~CRuntimeOutput() {
    if (!_flush) return;
    _flush(nullptr);
    for (int i = 0; i < 2; ++i) {
        // Closing the copy lets the pipe it writes to end.
        if (_pointed[i] && _saved[i] >= 0)
            _dup2(_saved[i], i + 1);
        else if (_pointed[i])
            _close(i + 1);
        if (_saved[i] >= 0) _close(_saved[i]);
    }
}

// The library takes its arguments in the ANSI code page, as java.exe's
// main does.
char* ansi(const Text& text) {
    return encodeCodePage(text, CP_ACP);
}

}  // namespace

unsigned short peMachine(const Text& path) {
    namespace format = windows::pe::format;
    const OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return 0;
    unsigned char header[4096];
    DWORD got = 0;
    if (!ReadFile(file.get(), header, sizeof header, &got, nullptr) ||
        got < format::dos::headerSize || memcmp(header, "MZ", 2) != 0)
        return 0;
    const uint32_t signature = util::coding::decodeFixed32(header + format::dos::newHeaderPointer);
    const size_t machine = format::signatureSize + format::file::machine;
    if (signature > got || got - signature < machine + 2 ||
        memcmp(header + signature, "PE\0\0", format::signatureSize) != 0)
        return 0;
    return util::coding::decodeFixed16(header + signature + machine);
}

bool canRunInProcess(const Text& runtimePath, const Text& exeDir, bool dllSearchRestricted,
                     Text& why) {
    if (!dllSearchRestricted) {
        why = Text(L"this Windows cannot keep the launcher's folder out of the DLL search");
        return false;
    }
    Text home;
    if (!runtimeHome(runtimePath, home)) {
        why = Text(L"its home cannot be found");
        return false;
    }
    const Text jli = joinPath(joinPath(home, L"bin"), L"jli.dll");
    if (!isFile(jli)) {
        why = Text(L"it has no bin\\jli.dll");
        return false;
    }
    if (peMachine(jli) != machineAmd64) {
        why = Text(L"its jli.dll is not x86-64");
        return false;
    }
    Text version;
    if (!readRuntimeVersion(runtimePath, version)) {
        why = Text(L"its release file cannot be read");
        return false;
    }
    if (parseJavaVersion(version.c_str()).parts[0] < 11) {
        why = Text(L"it is Java ").append(version).append(L", older than 11");
        return false;
    }
    if (anotherRuntimeWouldWin(exeDir, home)) {
        why = Text(L"a runtime beside the launcher's parent folder would be used instead");
        return false;
    }
    return true;
}

bool runInProcess(const Text& runtimePath, const Text& commandLine, bool windowless, HANDLE output,
                  HANDLE error, int& exitCode, Text& why) {
    Text home;
    runtimeHome(runtimePath, home);
    const Text bin = joinPath(home, L"bin");
    // The folders java.exe would search: its own (bin) and the system's.
    if (!addDllFolder(bin.c_str())) {
        why = Text(L"its bin folder cannot join the DLL search");
        return false;
    }
    HMODULE library =
        LoadLibraryExW(joinPath(bin, L"jli.dll").c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32 |
                           LOAD_LIBRARY_SEARCH_USER_DIRS);
    const JliLaunch launch = exported<JliLaunch>(library, "JLI_Launch");
    if (!launch) {
        why = Text(library ? L"its jli.dll has no JLI_Launch" : L"its jli.dll cannot be loaded");
        if (library) FreeLibrary(library);
        return false;
    }

    char* line = ansi(commandLine);
    const auto init = exported<JliInitArgProcessing>(library, "JLI_InitArgProcessing");
    const auto cmdToArgs = exported<JliCmdToArgs>(library, "JLI_CmdToArgs");
    const auto stdArgc = exported<JliGetStdArgc>(library, "JLI_GetStdArgc");
    const auto stdArgs = exported<JliGetStdArgs>(library, "JLI_GetStdArgs");
    int argc = 0;
    char** argv = nullptr;
    if (init && cmdToArgs && stdArgc && stdArgs) {
        init(/*hasJavaArgs=*/0, /*disableArgFile=*/0);
        cmdToArgs(line);
        argc = stdArgc();
        const StdArg* args = stdArgs();
        argv = static_cast<char**>(malloc((static_cast<size_t>(argc) + 1) * sizeof(char*)));
        if (!argv) outOfMemory();
        for (int i = 0; i < argc; ++i) argv[i] = args[i].arg;
    } else {
        // An older library: split as the C runtime does, as java.exe's own
        // start-up did.
        const wchar_t* cursor = commandLine.c_str();
        List<Text> arguments;
        Text argument;
        while (nextArgument(cursor, argument)) arguments.add(argument);
        argc = static_cast<int>(arguments.count);
        argv = static_cast<char**>(malloc((arguments.count + 1) * sizeof(char*)));
        if (!argv) outOfMemory();
        for (size_t i = 0; i < arguments.count; ++i) argv[i] = ansi(arguments[i]);
    }
    argv[argc] = nullptr;  // the library counts on the end marker
    // The runtime's C runtime took the standard handles when it loaded,
    // before they were pointed at the log.
    const CRuntimeOutput streams(importedCRuntime(library), output, error);
    // javaw makes the library show its own errors in boxes; not where the
    // machine says no dialogs.
    exitCode = launch(argc, argv, 0, nullptr, 0, nullptr, "", "0.0", "java", "java",
                      /*javaargs=*/0, /*cpwildcard=*/1,
                      /*javaw=*/windowless && !noDialogWanted() ? 1 : 0, /*ergo=*/0);
    return true;
}

}  // namespace launcher
