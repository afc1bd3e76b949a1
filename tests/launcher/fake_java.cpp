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
// directory, and the files its standard output and error write to.
//
// For the log of the windowless launcher it also writes the lines of
// FAKE_JAVA_LINES (see HelperSupport.h); with FAKE_JAVA_FILL_MIB it first
// writes that many MiB to standard output and then, where that is a file,
// waits until it has been emptied (logEmptied). The record says what kind
// each of its standard output and error is (stdoutType, stderrType: file,
// pipe, char or none). With FAKE_JAVA_GRANDCHILD_MIB it starts a copy of
// itself that outlives it, holding its standard output and error: the copy
// waits until the file FAKE_JAVA_GO exists, then writes that many MiB to
// standard output (as far as it can) and writes the number of bytes it
// wrote into the file FAKE_JAVA_LATE_DONE. To be
// started again: with FAKE_JAVA_HISTORY it also appends its record to that
// file, one line a start; FAKE_JAVA_EXITS gives the exit code of each start
// in turn (comma-separated, the last for every later one), and with
// FAKE_JAVA_OPTIONS_FILE it appends the line FAKE_JAVA_ADD_OPTION to that
// file before it exits. With FAKE_JAVA_INSTANCE_OUT it reads the single
// instance's pipe as an app does (see HelperSupport.h).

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

// Writes mib MiB to standard output, then waits (a minute at most) until
// the file it writes to is smaller than that: whether it was emptied.
// Writes mib MiB of lines to standard output, as far as it can: the bytes
// written.
long long fill(int mib) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const std::string line = std::string(1023, 'f') + "\n";
    long long total = 0;
    for (int i = 0; i < mib * 1024; ++i) {
        DWORD written = 0;
        if (!WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) break;
        total += written;
    }
    return total;
}

std::string handleType(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return "none";
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK:
            return "file";
        case FILE_TYPE_PIPE:
            return "pipe";
        case FILE_TYPE_CHAR:
            return "char";
        default:
            return "none";
    }
}

// The copy that FAKE_JAVA_GRANDCHILD_MIB starts.
int writeLate(int mib) {
    bool present = false;
    const std::wstring go = variable(L"FAKE_JAVA_GO", present);
    for (int waited = 0; waited < 1200 && GetFileAttributesW(go.c_str()) == INVALID_FILE_ATTRIBUTES;
         ++waited)
        Sleep(100);
    const std::string written = std::to_string(fill(mib));
    const std::wstring done = variable(L"FAKE_JAVA_LATE_DONE", present);
    HANDLE file = CreateFileW(done.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD n = 0;
    WriteFile(file, written.data(), static_cast<DWORD>(written.size()), &n, nullptr);
    CloseHandle(file);
    return 0;
}

// Starts the copy that writes late, with this process's standard handles.
void startGrandchild(const std::wstring& mib) {
    SetEnvironmentVariableW(L"FAKE_JAVA_LATE_MIB", mib.c_str());
    SetEnvironmentVariableW(L"FAKE_JAVA_GRANDCHILD_MIB", nullptr);
    wchar_t path[32768];
    GetModuleFileNameW(nullptr, path, 32768);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    std::wstring commandLine = L"\"" + std::wstring(path) + L"\"";
    if (CreateProcessW(path, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

bool fillAndWaitForEmptying(int mib) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    fill(mib);
    // A pipe has no size to watch.
    if (GetFileType(out) != FILE_TYPE_DISK) return false;
    for (int waited = 0; waited < 600; ++waited) {
        LARGE_INTEGER size = {};
        if (GetFileSizeEx(out, &size) && size.QuadPart < mib * 1024LL * 1024) return true;
        Sleep(100);
    }
    return false;
}

// The number of lines in the file at path.
int linesIn(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    int lines = 0;
    char buffer[4096];
    DWORD got = 0;
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &got, nullptr) &&
           got > 0) {
        for (DWORD i = 0; i < got; ++i) lines += buffer[i] == '\n';
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return lines;
}

}  // namespace

int wmain() {
    bool late = false;
    const std::wstring lateMib = variable(L"FAKE_JAVA_LATE_MIB", late);
    if (late) return writeLate(_wtoi(lateMib.c_str()));
    startInstanceReader();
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
              ", \"bareWildcards\": " + bareWildcards(GetCommandLineW()) +
              ", \"stdoutPath\": " + json(filePath(GetStdHandle(STD_OUTPUT_HANDLE))) +
              ", \"stderrPath\": " + json(filePath(GetStdHandle(STD_ERROR_HANDLE))) +
              ", \"stdoutType\": " + "\"" + handleType(GetStdHandle(STD_OUTPUT_HANDLE)) + "\"" +
              ", \"stderrType\": " + "\"" + handleType(GetStdHandle(STD_ERROR_HANDLE)) + "\"";
    bool filling = false;
    const std::wstring fill = variable(L"FAKE_JAVA_FILL_MIB", filling);
    if (filling) {
        const bool emptied = fillAndWaitForEmptying(_wtoi(fill.c_str()));
        record += std::string(", \"logEmptied\": ") + (emptied ? "true" : "false");
    }
    record += ", \"env\": {";
    const wchar_t* names[] = {L"EXEDIR",       L"JAVA_HOME", L"TAVO_TEST_VAR",
                              L"LOCALAPPDATA", L"APPDATA",   L"TAVO_INSTANCE_PIPE"};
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
    writeLines();
    bool grandchild = false;
    const std::wstring grandchildMib = variable(L"FAKE_JAVA_GRANDCHILD_MIB", grandchild);
    if (grandchild) startGrandchild(grandchildMib);

    bool present = false;
    const std::wstring history = variable(L"FAKE_JAVA_HISTORY", present);
    int start = 0;
    if (present) {
        start = linesIn(history);
        appendToFile(history, record);
    }
    const std::wstring optionsFile = variable(L"FAKE_JAVA_OPTIONS_FILE", present);
    if (present) {
        bool optionSet = false;
        appendToFile(optionsFile, utf8(variable(L"FAKE_JAVA_ADD_OPTION", optionSet)) + "\r\n");
    }
    std::wstring sleep = variable(L"FAKE_JAVA_SLEEP", present);
    if (present) {
        Sleep(static_cast<DWORD>(_wtoi(sleep.c_str())));
        std::wstring done = variable(L"FAKE_JAVA_DONE", present);
        if (present) {
            CloseHandle(CreateFileW(done.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        }
    }

    const std::wstring exits = variable(L"FAKE_JAVA_EXITS", present);
    if (present) {
        size_t at = 0;
        for (int i = 0; i < start && exits.find(L',', at) != std::wstring::npos; ++i)
            at = exits.find(L',', at) + 1;
        return _wtoi(exits.c_str() + at);
    }
    std::wstring code = variable(L"FAKE_JAVA_EXIT", present);
    return present ? _wtoi(code.c_str()) : 0;
}
