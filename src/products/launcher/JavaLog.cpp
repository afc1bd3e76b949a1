#include "products/launcher/JavaLog.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "products/launcher/DebugLog.h"
#include "products/launcher/JavaSearch.h"
#include "products/launcher/Messages.h"
#include "products/launcher/OptionsFile.h"
#include "products/launcher/SystemLibrary.h"

namespace launcher {

namespace {

DWORD WINAPI boundForEver(void* log) {
    for (;;) {
        Sleep(500);
        boundJavaLog(*static_cast<const JavaLog*>(log), javaLogLimit);
    }
}

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

}  // namespace

Text productName(HMODULE module) {
    typedef BOOL(WINAPI * VerQueryValueFunction)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    Text product;
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* block = loaded ? LockResource(loaded) : nullptr;
    const auto query = exported<VerQueryValueFunction>(
        block ? loadSystemLibrary(L"version.dll") : nullptr, "VerQueryValueW");
    if (!query) return product;
    // The function may write into the block it reads, which the resource's
    // own pages do not allow.
    const DWORD size = SizeofResource(module, found);
    void* copy = malloc(size);
    if (!copy) outOfMemory();
    memcpy(copy, block, size);
    // tavo, like the template, writes US English text in UTF-16.
    wchar_t* value = nullptr;
    UINT length = 0;
    if (query(copy, L"\\StringFileInfo\\040904B0\\ProductName", reinterpret_cast<void**>(&value),
              &length)) {
        for (UINT i = 0; value && i < length && value[i]; ++i) product.append(value[i]);
    }
    free(copy);
    return product;
}

Text javaLogFolderName(const Text& launcherName, const Text& productName) {
    Text name = productName;
    if (name.empty() || name == defaultDescription) name = launcherName;
    for (size_t i = 0; i < name.length; ++i) {
        if (name.data[i] < 0x20 || wcschr(L"\\/:*?\"<>|", name.data[i])) name.data[i] = L'_';
    }
    return name;
}

bool openLauncherLog(const Text& launcherPath, JavaLog& log) {
    log.takesOutput = !isRedirected(GetStdHandle(STD_OUTPUT_HANDLE));
    log.takesError = !isRedirected(GetStdHandle(STD_ERROR_HANDLE));
    const Text local = environmentVariable(L"LOCALAPPDATA");
    Text why(!log.takesOutput && !log.takesError ? L"the launcher's output goes to a file or pipe"
             : local.empty()                     ? L"LOCALAPPDATA is not set"
                                                 : L"");
    const Text name = launcherName(launcherPath);
    if (why.empty()) openJavaLog(joinPath(local, javaLogFolderName(name).c_str()), name, log, why);
    if (!why.empty()) log.takesOutput = log.takesError = false;
    debugLine(Text(L"Java's log: ").append(why.empty() ? log.path : why.append(L", none")));
    return why.empty();
}

bool openJavaLog(const Text& folder, const Text& name, JavaLog& log, Text& why) {
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        why = Text(L"its folder ").append(folder).append(L" cannot be made (");
        why.append(systemError(GetLastError())).append(L')');
        return false;
    }
    const Text base = Text(folder).append(L'\\').append(name);
    log.path = Text(base).append(L".log");
    // A log that is still open was opened without leave to be renamed.
    if (!MoveFileExW(log.path.c_str(), Text(base).append(L".1.log").c_str(),
                     MOVEFILE_REPLACE_EXISTING) &&
        GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
        log.path = Text(base).append(L'.').appendNumber(GetCurrentProcessId()).append(L".log");
    }
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    log.own = CreateFileW(log.path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    log.append =
        log.own == INVALID_HANDLE_VALUE
            ? INVALID_HANDLE_VALUE
            : CreateFileW(log.path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                          share, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log.append == INVALID_HANDLE_VALUE) {
        why = Text(log.path).append(L" cannot be opened (");
        why.append(systemError(GetLastError())).append(L')');
        if (log.own != INVALID_HANDLE_VALUE) CloseHandle(log.own);
        log = JavaLog();
        return false;
    }
    return true;
}

void boundJavaLog(const JavaLog& log, long long limit) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(log.own, &size) || size.QuadPart <= limit) return;
    LARGE_INTEGER start = {};
    if (SetFilePointerEx(log.own, start, nullptr, FILE_BEGIN)) SetEndOfFile(log.own);
}

void boundJavaLogFromAThread(const JavaLog& log) {
    HANDLE thread = CreateThread(nullptr, 0, boundForEver, const_cast<JavaLog*>(&log), 0, nullptr);
    if (thread) CloseHandle(thread);
}

Text lastLines(const char* bytes, size_t length, size_t count, bool partial, UINT codePage) {
    const char* end = bytes + length;
    while (partial && bytes < end && *bytes++ != '\n') {
    }
    Text text;
    const size_t size = static_cast<size_t>(end - bytes);
    if (!decodeUtf8(bytes, size, text)) decodeCodePage(bytes, size, codePage, text);
    // The lines from the end, each from its first character to its end.
    const wchar_t* starts[32];
    const wchar_t* ends[32];
    size_t found = 0;
    const wchar_t* p = text.c_str() + text.length;
    while (p > text.c_str() && found < count && found < 32) {
        const wchar_t* lineEnd = p;
        while (p > text.c_str() && p[-1] != L'\n' && p[-1] != L'\r') --p;
        const wchar_t* first = p;
        while (first < lineEnd && isBlank(*first)) ++first;
        if (first < lineEnd) {
            starts[found] = p;
            ends[found++] = lineEnd;
        }
        if (p > text.c_str()) --p;
    }
    Text lines;
    while (found-- > 0) {
        const size_t n = static_cast<size_t>(ends[found] - starts[found]);
        lines.append(starts[found], n < 200 ? n : 200).append(n < 200 ? L"" : L"\x2026");
        if (found) lines.append(L"\r\n");
    }
    return lines;
}

Text javaFailure(const JavaLog& log, int exitCode) {
    Text message(L"The application ended with exit code ");
    message.appendNumber(exitCode).append(L'.');
    LARGE_INTEGER size = {};
    GetFileSizeEx(log.own, &size);
    const long long tail = size.QuadPart < 16384 ? size.QuadPart : 16384;
    char bytes[16384];
    DWORD got = 0;
    LARGE_INTEGER from;
    from.QuadPart = size.QuadPart - tail;
    if (!SetFilePointerEx(log.own, from, nullptr, FILE_BEGIN) ||
        !ReadFile(log.own, bytes, static_cast<DWORD>(tail), &got, nullptr))
        got = 0;
    const Text lines = lastLines(bytes, got, 20, from.QuadPart > 0);
    if (lines.empty())
        message.append(L" It wrote nothing.");
    else
        message.append(L" Its last output:\r\n\r\n").append(lines);
    return message.append(L"\r\n\r\nAll its output is in ").append(log.path);
}

void appendToJavaLog(const JavaLog& log, const Text& text) {
    writeUtf8(log.append, Text(text).append(L"\r\n"));
}

}  // namespace launcher
