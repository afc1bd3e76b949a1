// Starts a launcher as Windows shells do, waits for it and prints its exit
// code:
//   console_driver [OPTION...] LAUNCHER [COMMANDLINE]
// By default the launcher gets a console of its own, as when a user
// double-clicks it. Options:
//   --detached   no console at all (DETACHED_PROCESS)
//   --show N     the show state N (STARTF_USESHOWWINDOW), as a shortcut gives
//   --probe      an inheritable semaphore (count 7) that the launcher
//                inherits; its handle value goes to FAKE_JAVA_PROBE_HANDLE
// COMMANDLINE, when given, is the launcher's whole command line, as written.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    DWORD flags = CREATE_NEW_CONSOLE;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    BOOL inherit = FALSE;
    int i = 1;
    for (; i < argc && argv[i][0] == L'-'; ++i) {
        if (std::wcscmp(argv[i], L"--detached") == 0) {
            flags = DETACHED_PROCESS;
        } else if (std::wcscmp(argv[i], L"--show") == 0 && i + 1 < argc) {
            startup.dwFlags |= STARTF_USESHOWWINDOW;
            startup.wShowWindow = static_cast<WORD>(_wtoi(argv[++i]));
        } else if (std::wcscmp(argv[i], L"--probe") == 0) {
            SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, TRUE};
            HANDLE probe = CreateSemaphoreW(&attributes, 7, 100, nullptr);
            SetEnvironmentVariableW(L"FAKE_JAVA_PROBE_HANDLE",
                                    std::to_wstring(reinterpret_cast<ULONG_PTR>(probe)).c_str());
            inherit = TRUE;
        }
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: console_driver [OPTION...] LAUNCHER [COMMANDLINE]\n");
        return 2;
    }
    const wchar_t* launcher = argv[i];
    std::wstring commandLine =
        i + 1 < argc ? std::wstring(argv[i + 1]) : L"\"" + std::wstring(launcher) + L"\"";
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(launcher, &commandLine[0], nullptr, nullptr, inherit, flags, nullptr,
                        nullptr, &startup, &process)) {
        std::fprintf(stderr, "CreateProcess failed: %lu\n", GetLastError());
        return 2;
    }
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 2);
        std::fprintf(stderr, "the launcher did not end\n");
        return 2;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("%lu\n", code);
    return 0;
}
