/*
 * Keeps one process-wide handle for debug lines: openDebugLog sets it, and debugLine drops lines
 * while it is invalid, as before that call or after a failed open.
 */
#include "products/launcher/DebugLog.h"

#include <windows.h>

namespace launcher {

namespace {

HANDLE logHandle = INVALID_HANDLE_VALUE;

}  // namespace

void openDebugLog() {
    const Text target = environmentVariable(L"TAVO_LAUNCHER_DEBUG");
    // Nothing longer than MAX_PATH * 4 - 1 characters is taken for a path.
    if (target.empty() || target.length >= MAX_PATH * 4 || target == L"0") return;
    if (target == L"1") {
        logHandle = GetStdHandle(STD_ERROR_HANDLE);
        // A process without standard error gets null here, but debugLine tests only for
        // INVALID_HANDLE_VALUE.
        if (logHandle == nullptr) logHandle = INVALID_HANDLE_VALUE;
        return;
    }
    // Append access alone puts each write at the file's end.
    logHandle = CreateFileW(target.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void debugLine(const Text& line) {
    if (logHandle == INVALID_HANDLE_VALUE) return;
    writeUtf8(logHandle, Text(L"tavo launcher: ").append(line).append(L"\r\n"));
}

}  // namespace launcher
