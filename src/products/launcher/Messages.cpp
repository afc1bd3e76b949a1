#include "products/launcher/Messages.h"

#include <stdlib.h>

namespace launcher {

Reporting reporting;

namespace {

const wchar_t* const boxTitle = L"Java application launcher";

void writeToStandardError(const Text& message) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    DWORD mode = 0;
    if (reporting.consoleSubsystem && GetConsoleMode(err, &mode)) {
        WriteConsoleW(err, message.c_str(), static_cast<DWORD>(message.length), &written, nullptr);
        return;
    }
    // Redirected output is UTF-8, whatever the machine's code pages are.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, message.c_str(),
                                          static_cast<int>(message.length), nullptr, 0, nullptr,
                                          nullptr);
    if (bytes <= 0) return;
    char* buffer = static_cast<char*>(malloc(static_cast<size_t>(bytes)));
    if (!buffer) return;
    WideCharToMultiByte(CP_UTF8, 0, message.c_str(), static_cast<int>(message.length), buffer,
                        bytes, nullptr, nullptr);
    WriteFile(err, buffer, static_cast<DWORD>(bytes), &written, nullptr);
    free(buffer);
}

bool noDialogWanted() {
    wchar_t value[8];
    const DWORD n = GetEnvironmentVariableW(L"TAVO_LAUNCHER_NO_DIALOG", value, 8);
    return n > 0 && !(n < 8 && wcscmp(value, L"0") == 0);
}

// user32 is loaded only here, from the system folder, when a box is due.
typedef HWINSTA(WINAPI* GetProcessWindowStationFunction)();
typedef BOOL(WINAPI* GetUserObjectInformationFunction)(HANDLE, int, PVOID, DWORD, LPDWORD);
typedef int(WINAPI* MessageBoxFunction)(HWND, LPCWSTR, LPCWSTR, UINT);

HMODULE loadUser32() {
    wchar_t path[MAX_PATH + 16];
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    wcscpy(path + n, L"\\user32.dll");
    return LoadLibraryW(path);
}

// Shows the box where a user can see it; false when nobody could.
bool showBox(const Text& message) {
    HMODULE user32 = loadUser32();
    if (!user32) return false;
    auto station = reinterpret_cast<GetProcessWindowStationFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetProcessWindowStation")));
    auto information = reinterpret_cast<GetUserObjectInformationFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetUserObjectInformationW")));
    auto box = reinterpret_cast<MessageBoxFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxW")));
    if (!station || !information || !box) return false;
    USEROBJECTFLAGS flags;
    DWORD needed = 0;
    HWINSTA current = station();
    // A service or a scheduled task has no visible window station: a box
    // there would wait for ever.
    if (!current || !information(current, UOI_FLAGS, &flags, sizeof flags, &needed) ||
        !(flags.dwFlags & WSF_VISIBLE))
        return false;
    return box(nullptr, message.c_str(), boxTitle,
               MB_OK | MB_ICONERROR | MB_SETFOREGROUND) != 0;
}

}  // namespace

bool isRedirected(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

int fail(int code, const Text& message) {
    Text line(message);
    line.append(L"\r\n");
    const bool boxAllowed = !noDialogWanted();
    if (!reporting.windowless) {
        writeToStandardError(line);
        if (reporting.ownsConsole && boxAllowed) showBox(message);
        return code;
    }
    if (boxAllowed && !isRedirected(GetStdHandle(STD_ERROR_HANDLE)) && showBox(message))
        return code;
    writeToStandardError(line);
    return code;
}

Text systemError(DWORD error) {
    wchar_t number[16];
    _ultow(error, number, 10);
    Text text(L"error ");
    text.append(number);
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n > 0 && buffer) {
        size_t length = n;
        while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                              buffer[length - 1] == L' '))
            --length;
        text.append(L": ").append(buffer, length);
    }
    if (buffer) LocalFree(buffer);
    return text;
}

}  // namespace launcher
