#include "products/launcher/OptionsFile.h"

#include <stdlib.h>
#include <windows.h>

#include "products/launcher/OwnedHandle.h"

namespace launcher {

namespace {

// The options of java that take their value as the next argument.
const wchar_t* const optionsWithValue[] = {
    L"-cp",
    L"-classpath",
    L"--class-path",
    L"-p",
    L"--module-path",
    L"--upgrade-module-path",
    L"--add-modules",
    L"--enable-native-access",
    L"--add-reads",
    L"--add-exports",
    L"--add-opens",
    L"--limit-modules",
    L"--patch-module",
    L"--source",
    L"--describe-module",
    L"-d",
    L"--add-enable-native-access",
};

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

}  // namespace

Text optionsFilePath(const Text& launcherPath) {
    const wchar_t* slash = wcsrchr(launcherPath.c_str(), L'\\');
    const wchar_t* dot = wcsrchr(launcherPath.c_str(), L'.');
    Text path;
    if (dot && (!slash || dot > slash))
        path.append(launcherPath.c_str(), static_cast<size_t>(dot - launcherPath.c_str()));
    else
        path = launcherPath;
    return path.append(L".vmoptions");
}

bool parseOptions(const char* bytes, size_t length, List<Text>& options) {
    if (length >= 3 && bytes[0] == '\xEF' && bytes[1] == '\xBB' && bytes[2] == '\xBF') {
        bytes += 3;
        length -= 3;
    }
    Text text;
    if (!decodeUtf8(bytes, length, text)) return false;
    const wchar_t* p = text.c_str();
    const wchar_t* end = p + text.length;
    while (p < end) {
        const wchar_t* lineEnd = p;
        while (lineEnd < end && *lineEnd != L'\n' && *lineEnd != L'\r') ++lineEnd;
        const wchar_t* first = p;
        const wchar_t* last = lineEnd;
        while (first < last && isBlank(*first)) ++first;
        while (last > first && isBlank(last[-1])) --last;
        if (first < last && *first != L'#') {
            Text option;
            option.append(first, static_cast<size_t>(last - first));
            options.add(option);
        }
        p = lineEnd + 1;
    }
    return true;
}

bool readOptionsFile(const Text& path, List<Text>& options, Text& problem) {
    problem.setLength(0);
    const OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            problem = Text(L"it cannot be opened");
        return false;
    }
    LARGE_INTEGER size;
    bool read = GetFileSizeEx(file.get(), &size) && size.QuadPart < (1 << 20);
    char* bytes = nullptr;
    DWORD got = 0;
    if (read) {
        bytes = static_cast<char*>(malloc(static_cast<size_t>(size.QuadPart) + 1));
        if (!bytes) outOfMemory();
        read = ReadFile(file.get(), bytes, static_cast<DWORD>(size.QuadPart), &got, nullptr) &&
               got == size.QuadPart;
    }
    if (!read) {
        problem = Text(L"it cannot be read (1 MiB at most)");
    } else if (!parseOptions(bytes, got, options)) {
        problem = Text(L"it is not UTF-8 text");
        read = false;
    }
    free(bytes);
    return read;
}

size_t optionsInsertPoint(const List<Text>& arguments) {
    for (size_t i = 0; i < arguments.count; ++i) {
        const wchar_t* argument = arguments[i].c_str();
        if (argument[0] != L'-' || wcscmp(argument, L"-jar") == 0 || wcscmp(argument, L"-m") == 0 ||
            wcscmp(argument, L"--module") == 0 || wcsncmp(argument, L"--module=", 9) == 0)
            return i;
        for (const wchar_t* option : optionsWithValue) {
            if (wcscmp(argument, option) == 0) {
                ++i;  // its value
                break;
            }
        }
    }
    return arguments.count;
}

}  // namespace launcher
