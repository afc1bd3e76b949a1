#include "products/launcher/DebugLog.h"

#include <stdlib.h>
#include <windows.h>

namespace launcher {

namespace {

HANDLE logHandle = INVALID_HANDLE_VALUE;

}  // namespace

void openDebugLog() {
    wchar_t target[MAX_PATH * 4];
    const DWORD n = GetEnvironmentVariableW(L"TAVO_LAUNCHER_DEBUG", target, MAX_PATH * 4);
    if (n == 0 || n >= MAX_PATH * 4 || wcscmp(target, L"0") == 0) return;
    if (wcscmp(target, L"1") == 0) {
        logHandle = GetStdHandle(STD_ERROR_HANDLE);
        if (logHandle == nullptr) logHandle = INVALID_HANDLE_VALUE;
        return;
    }
    logHandle = CreateFileW(target, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool debugging() {
    return logHandle != INVALID_HANDLE_VALUE;
}

void debugLine(const Text& line) {
    if (!debugging()) return;
    Text full(L"tavo launcher: ");
    full.append(line).append(L"\r\n");
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, full.c_str(), static_cast<int>(full.length),
                                          nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return;
    char* buffer = static_cast<char*>(malloc(static_cast<size_t>(bytes)));
    if (!buffer) return;
    WideCharToMultiByte(CP_UTF8, 0, full.c_str(), static_cast<int>(full.length), buffer, bytes,
                        nullptr, nullptr);
    DWORD written = 0;
    WriteFile(logHandle, buffer, static_cast<DWORD>(bytes), &written, nullptr);
    free(buffer);
}

}  // namespace launcher
