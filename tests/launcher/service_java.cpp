// A stand-in for java.exe under the service launcher, which the service
// manager starts without the test's environment: what it does comes from
// its arguments. It writes a record of how it was started into DIR (the
// argument after --dir): record.json with its working directory, its
// arguments and TAVO_INSTANCE_PIPE, and then a heartbeat, the file
// heartbeat, rewritten every 100 ms. It reads the pipe that
// TAVO_INSTANCE_PIPE names; on a stop message (kind 2) it writes the file
// stopped and exits 0, and on a console Ctrl+C it writes the file
// interrupted and ends as a console program does, unless --ignore-stop is
// given: then it goes on. With --exit N it exits with N after its first
// heartbeat; with --no-pipe it does not open the pipe.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <string>

#include "HelperSupport.h"

namespace {

std::wstring dir;
bool ignoreStop = false;
bool readsPipe = true;

void touch(const wchar_t* name, const std::string& text) {
    const std::wstring path = dir + L"\\" + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

DWORD WINAPI readPipe(void*) {
    bool present = false;
    const std::wstring pipe = variable(L"TAVO_INSTANCE_PIPE", present);
    if (!present) return 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int tries = 0; file == INVALID_HANDLE_VALUE && tries < 40; ++tries) {
        file = CreateFileW(pipe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) Sleep(50);
    }
    for (;;) {
        unsigned char length[4];
        if (!readAll(file, length, 4)) return 0;
        const DWORD n = length[0] | length[1] << 8 | length[2] << 16 | DWORD(length[3]) << 24;
        std::string message(n, '\0');
        if (n == 0 || !readAll(file, &message[0], n)) return 0;
        if (message[0] == 2 && !ignoreStop) {
            touch(L"stopped", "stop");
            ExitProcess(0);
        }
    }
}

// A console Ctrl+C: noted in the file interrupted; with --ignore-stop it
// is ignored too.
BOOL WINAPI onConsoleEvent(DWORD) {
    touch(L"interrupted", "ctrl+c");
    return ignoreStop ? TRUE : FALSE;
}

}  // namespace

int wmain() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    int exitCode = -1;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (argument == L"--dir" && i + 1 < argc) dir = argv[++i];
        if (argument == L"--exit" && i + 1 < argc) exitCode = _wtoi(argv[++i]);
        if (argument == L"--ignore-stop") ignoreStop = true;
        if (argument == L"--no-pipe") readsPipe = false;
    }
    if (dir.empty()) return 99;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    wchar_t cwd[32768];
    const DWORD n = GetCurrentDirectoryW(32768, cwd);
    bool present = false;
    std::string record = "{\"cwd\": " + json(std::wstring(cwd, n)) + ", \"argv\": [";
    for (int i = 0; i < argc; ++i) record += (i ? ", " : "") + json(argv[i]);
    record += "], \"pipe\": " + json(variable(L"TAVO_INSTANCE_PIPE", present)) + "}\n";
    touch(L"record.json", record);
    if (readsPipe) CloseHandle(CreateThread(nullptr, 0, readPipe, nullptr, 0, nullptr));
    for (int beat = 1;; ++beat) {
        touch(L"heartbeat", std::to_string(beat));
        if (exitCode >= 0) return exitCode;
        Sleep(100);
    }
}
