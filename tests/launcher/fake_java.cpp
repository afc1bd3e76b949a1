// A stand-in for java.exe and javaw.exe in the launcher tests. It records how
// it was started - its full command line as GetCommandLineW gives it, its
// argument vector, its own path, its working directory and a few
// environment variables - as JSON into the file named by FAKE_JAVA_RECORD,
// writes one line to standard output, and exits with the code in
// FAKE_JAVA_EXIT (0 when unset). With FAKE_JAVA_SLEEP (milliseconds) it
// waits that long before exiting and then creates the file named by
// FAKE_JAVA_DONE, so a test can tell whether it was ended early. The record
// also says how many processes share its console (0: none) and whether the
// process that started it has a console, whether it has a console window,
// the show state it was given (-1: none), and whether the semaphore whose
// handle value FAKE_JAVA_PROBE_HANDLE names reached it by inheritance, and
// which arguments hold a * or ? outside quotes in its command line: those
// that Java's own launcher on Windows would expand against the current
// directory.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdlib>
#include <string>

#include "HelperSupport.h"

namespace {

// For each argument of commandLine, split by the C runtime's rules, whether
// a * or ? stands in it outside quotes.
std::string bareWildcards(const wchar_t* p) {
    std::string flags;
    for (;;) {
        while (*p == L' ' || *p == L'\t') ++p;
        if (!*p) break;
        bool quoted = false;
        bool wildcard = false;
        size_t backslashes = 0;
        for (; *p && (quoted || (*p != L' ' && *p != L'\t')); ++p) {
            if (*p == L'"' && backslashes % 2 == 0) quoted = !quoted;
            if ((*p == L'*' || *p == L'?') && !quoted) wildcard = true;
            backslashes = *p == L'\\' ? backslashes + 1 : 0;
        }
        flags += flags.empty() ? "" : ", ";
        flags += wildcard ? "true" : "false";
    }
    return "[" + flags + "]";
}

}  // namespace

int wmain() {
    std::string record = "{\"commandLine\": " + json(GetCommandLineW()) + ", \"argv\": [";
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 0; i < argc; ++i) record += (i ? ", " : "") + json(argv[i]);
    wchar_t path[32768];
    DWORD n = GetModuleFileNameW(nullptr, path, 32768);
    record += "], \"module\": " + json(std::wstring(path, n));
    n = GetCurrentDirectoryW(32768, path);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const int showWindow =
        (startup.dwFlags & STARTF_USESHOWWINDOW) ? static_cast<int>(startup.wShowWindow) : -1;
    bool probeInherited = false;
    bool probeSet = false;
    const std::wstring probe = variable(L"FAKE_JAVA_PROBE_HANDLE", probeSet);
    if (probeSet) {
        // Only the driver's semaphore, made with a count of 7, answers so.
        LONG previous = 0;
        HANDLE handle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(_wtoi64(probe.c_str())));
        probeInherited = ReleaseSemaphore(handle, 1, &previous) && previous == 7;
    }
    DWORD consoleProcesses[4];
    const DWORD sharing = GetConsoleProcessList(consoleProcesses, 4);
    bool parentHasConsole = sharing > 0;
    if (!parentHasConsole && AttachConsole(ATTACH_PARENT_PROCESS)) {
        parentHasConsole = true;
        FreeConsole();
    }
    record += ", \"cwd\": " + json(std::wstring(path, n)) +
              ", \"consoleProcesses\": " + std::to_string(sharing) +
              ", \"parentHasConsole\": " + (parentHasConsole ? "true" : "false") +
              ", \"consoleWindow\": " + (GetConsoleWindow() != nullptr ? "true" : "false") +
              ", \"showWindow\": " + std::to_string(showWindow) +
              ", \"probeHandleInherited\": " + (probeInherited ? "true" : "false") +
              ", \"bareWildcards\": " + bareWildcards(GetCommandLineW()) + ", \"env\": {";
    const wchar_t* names[] = {L"EXEDIR", L"JAVA_HOME", L"TAVO_TEST_VAR"};
    bool first = true;
    for (const wchar_t* name : names) {
        bool present = false;
        std::wstring value = variable(name, present);
        if (!present) continue;
        record += (first ? "" : ", ") + json(name) + ": " + json(value);
        first = false;
    }
    record += "}}\n";

    writeRecord(L"FAKE_JAVA_RECORD", record);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    const char line[] = "fake java ran\n";
    if (out && out != INVALID_HANDLE_VALUE)
        WriteFile(out, line, sizeof line - 1, &written, nullptr);

    bool present = false;
    std::wstring sleep = variable(L"FAKE_JAVA_SLEEP", present);
    if (present) {
        Sleep(static_cast<DWORD>(_wtoi(sleep.c_str())));
        std::wstring done = variable(L"FAKE_JAVA_DONE", present);
        if (present) {
            CloseHandle(CreateFileW(done.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        }
    }

    std::wstring code = variable(L"FAKE_JAVA_EXIT", present);
    return present ? _wtoi(code.c_str()) : 0;
}
