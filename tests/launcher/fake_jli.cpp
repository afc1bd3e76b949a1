// A stand-in for a Java runtime's bin\jli.dll in the launcher tests. It
// exports JLI_Launch with the real 14 parameters and, when built with
// FAKE_JLI_ARG_PROCESSING, the argument processing java.exe uses
// (JLI_InitArgProcessing, JLI_CmdToArgs, JLI_GetStdArgc, JLI_GetStdArgs);
// built with FAKE_JLI_NO_LAUNCH it exports none of them. It imports a
// sibling DLL of the same folder (jlisibling.dll), as the real one imports
// the runtime's other DLLs.
//
// JLI_Launch loads server\jvm.dll beside it by its full path, where there is
// one, as the real library loads the JVM. It records, as JSON into the file
// FAKE_JLI_RECORD names, what it got: the arguments, the names and flags,
// the process's own module, its process id, EXEDIR, whether the arguments
// came through JLI_CmdToArgs, and the paths of the sibling DLL and of the
// JVM's dependency that were loaded, and writes the lines of FAKE_JAVA_LINES
// (see HelperSupport.h) to its standard handles as the launcher left them,
// and the line FAKE_JLI_STDERR through the C runtime's stderr (fprintf), as
// the runtime writes its own errors.
// With FAKE_JAVA_INSTANCE_OUT it reads the single instance's pipe as an app
// does (see HelperSupport.h). With FAKE_JLI_SLEEP (milliseconds) it then
// waits that long. Then it returns FAKE_JLI_EXIT, or
// with FAKE_JLI_CALL_EXIT ends the process through exit() with that code.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "HelperSupport.h"

extern "C" __declspec(dllimport) int jliSiblingAnswer();

namespace {

// The path of the loaded module name; empty when none is loaded.
[[maybe_unused]] std::wstring loadedPath(const wchar_t* name) {
    HMODULE module = GetModuleHandleW(name);
    wchar_t path[32768];
    const DWORD n = module ? GetModuleFileNameW(module, path, 32768) : 0;
    return std::wstring(path, n);
}

// Loads server\jvm.dll from this library's folder by its full path with no
// flags, as the real library does, and calls it; 0 when there is none.
[[maybe_unused]] int loadJvm() {
    HMODULE self = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&loadedPath), &self);
    wchar_t path[32768];
    std::wstring jvm(path, GetModuleFileNameW(self, path, 32768));
    jvm = jvm.substr(0, jvm.rfind(L'\\')) + L"\\server\\jvm.dll";
    if (GetFileAttributesW(jvm.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    HMODULE library = LoadLibraryW(jvm.c_str());
    typedef int (*Answer)();
    Answer answer = library ? reinterpret_cast<Answer>(
                                  reinterpret_cast<void*>(GetProcAddress(library, "jvmAnswer")))
                            : nullptr;
    return answer ? answer() : -1;
}

[[maybe_unused]] std::wstring fromAnsi(const char* text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
    return out;
}

[[maybe_unused]] bool usedCmdToArgs = false;

}  // namespace

#ifdef FAKE_JLI_ARG_PROCESSING

struct StdArg {
    char* arg;
    unsigned char hasWildcard;
};

namespace {
StdArg* stdArgs = nullptr;
int stdArgc = 0;
}  // namespace

extern "C" __declspec(dllexport) void JLI_InitArgProcessing(unsigned char, unsigned char) {}

extern "C" __declspec(dllexport) void JLI_CmdToArgs(char* commandLine) {
    usedCmdToArgs = true;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(fromAnsi(commandLine).c_str(), &count);
    stdArgs = static_cast<StdArg*>(calloc(static_cast<size_t>(count) + 1, sizeof(StdArg)));
    for (int i = 0; i < count; ++i) {
        const int n = WideCharToMultiByte(CP_ACP, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        stdArgs[i].arg = static_cast<char*>(malloc(static_cast<size_t>(n)));
        WideCharToMultiByte(CP_ACP, 0, wide[i], -1, stdArgs[i].arg, n, nullptr, nullptr);
    }
    stdArgc = count;
    LocalFree(wide);
}

extern "C" __declspec(dllexport) int JLI_GetStdArgc() {
    return stdArgc;
}

extern "C" __declspec(dllexport) StdArg* JLI_GetStdArgs() {
    return stdArgs;
}

#endif

#ifndef FAKE_JLI_NO_LAUNCH

extern "C" __declspec(dllexport) int JLI_Launch(
    int argc, char** argv, int jargc, const char** jargv, int appclassc, const char** appclassv,
    const char* fullversion, const char* dotversion, const char* pname, const char* lname,
    unsigned char javaargs, unsigned char cpwildcard, unsigned char javaw, int ergo) {
    const int jvm = loadJvm();
    std::string record = "{\"argv\": [";
    for (int i = 0; i < argc; ++i) record += (i ? ", " : "") + json(fromAnsi(argv[i]));
    wchar_t module[32768];
    const DWORD n = GetModuleFileNameW(nullptr, module, 32768);
    bool present = false;
    const std::wstring exeDir = variable(L"EXEDIR", present);
    record +=
        "], \"argvEndsInNull\": " + std::string(argv[argc] == nullptr ? "true" : "false") +
        ", \"jargc\": " + std::to_string(jargc) + ", \"jargv\": " + (jargv ? "\"set\"" : "null") +
        ", \"appclassc\": " + std::to_string(appclassc) +
        ", \"appclassv\": " + (appclassv ? "\"set\"" : "null") +
        ", \"fullversion\": " + json(fromAnsi(fullversion)) +
        ", \"dotversion\": " + json(fromAnsi(dotversion)) +
        ", \"pname\": " + json(fromAnsi(pname)) + ", \"lname\": " + json(fromAnsi(lname)) +
        ", \"javaargs\": " + std::to_string(javaargs) +
        ", \"cpwildcard\": " + std::to_string(cpwildcard) +
        ", \"javaw\": " + std::to_string(javaw) + ", \"ergo\": " + std::to_string(ergo) +
        ", \"module\": " + json(std::wstring(module, n)) +
        ", \"pid\": " + std::to_string(GetCurrentProcessId()) + ", \"exedir\": " + json(exeDir) +
        ", \"usedCmdToArgs\": " + (usedCmdToArgs ? "true" : "false") +
        ", \"sibling\": " + std::to_string(jliSiblingAnswer()) +
        ", \"siblingPath\": " + json(loadedPath(L"jlisibling.dll")) +
        ", \"jvm\": " + std::to_string(jvm) +
        ", \"jvmDependencyPath\": " + json(loadedPath(L"jvmdep.dll")) + "}\n";
    writeRecord(L"FAKE_JLI_RECORD", record);
    startInstanceReader();
    writeLines();
    // As the runtime reports a bad option: through its C runtime's stderr.
    const std::wstring crtError = variable(L"FAKE_JLI_STDERR", present);
    if (present) {
        fprintf(stderr, "%s\n", utf8(crtError).c_str());
        fflush(stderr);
    }
    const std::wstring sleep = variable(L"FAKE_JLI_SLEEP", present);
    if (present) Sleep(static_cast<DWORD>(_wtoi(sleep.c_str())));
    const std::wstring code = variable(L"FAKE_JLI_EXIT", present);
    const int exitCode = present ? _wtoi(code.c_str()) : 0;
    variable(L"FAKE_JLI_CALL_EXIT", present);
    if (present) exit(exitCode);
    return exitCode;
}

#else

extern "C" __declspec(dllexport) int JLI_Something() {
    return 0;
}

#endif
