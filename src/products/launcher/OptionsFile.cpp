/*
 * Finds a launcher's options file, splits it into separate Java arguments and tells where among
 * existing arguments they belong. readOptionsFile first asks markedZone, which hands the stream's
 * bytes to zoneOfMark; a zone of internetZone or above ends the work before the file's own content
 * is opened. Otherwise parseOptions decodes the bytes and gives each remaining line to addLine.
 * takesValue serves both addLine and optionsInsertPoint, so the two agree on which options own the
 * argument after them.
 */
#include "products/launcher/OptionsFile.h"

#include <stdlib.h>
#include <string.h>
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

// The file name at the end of path.
const wchar_t* fileName(const Text& path) {
    // The result points into path and is valid only while path lives unchanged. The same holds for
    // extensionStart, and callers subtract such pointers to get lengths.
    const wchar_t* slash = wcsrchr(path.c_str(), L'\\');
    return slash ? slash + 1 : path.c_str();
}

// Where the extension of path's file name starts (its last dot), or path's
// end when the name has none.
const wchar_t* extensionStart(const Text& path) {
    // Searching from the file name on keeps a dot in a folder from counting: C:\app.d\run has no
    // extension.
    const wchar_t* dot = wcsrchr(fileName(path), L'.');
    return dot ? dot : path.c_str() + path.length;
}

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

bool takesValue(const wchar_t* option, size_t length) {
    for (const wchar_t* known : optionsWithValue) {
        // option need not end in a null after length characters, so the lengths are compared
        // first. The whole word must match: --add-opens=x is not taken as --add-opens.
        if (wcslen(known) == length && wcsncmp(option, known, length) == 0) return true;
    }
    return false;
}

// The line from first to last (blanks dropped around it): one option, or an
// option that takes a value and the value.
void addLine(const wchar_t* first, const wchar_t* last, List<Text>& options) {
    const wchar_t* word = first;
    while (word < last && !isBlank(*word)) ++word;
    const wchar_t* value = word;
    while (value < last && isBlank(*value)) ++value;
    // Setting word to last makes the whole line one argument. -Dtitle=My App stays whole, as does
    // a lone -cp, while -cp C:\my libs becomes -cp and C:\my libs.
    if (value == last || !takesValue(first, static_cast<size_t>(word - first))) word = last;
    Text option;
    options.add(option.append(first, static_cast<size_t>(word - first)));
    if (word == last) return;
    // The length test keeps a lone quote from being dropped as both ends. A value of just two
    // quotes becomes an empty argument.
    if (last - value >= 2 && *value == L'"' && last[-1] == L'"') {
        ++value;
        --last;
    }
    Text separate;
    options.add(separate.append(value, static_cast<size_t>(last - value)));
}

}  // namespace

Text launcherName(const Text& launcherPath) {
    const wchar_t* name = fileName(launcherPath);
    Text stem;
    return stem.append(name, static_cast<size_t>(extensionStart(launcherPath) - name));
}

// Only the last extension is replaced: C:\Tools\my.app.exe gives C:\Tools\my.app.vmoptions.
Text optionsFilePath(const Text& launcherPath) {
    Text path;
    path.append(launcherPath.c_str(),
                static_cast<size_t>(extensionStart(launcherPath) - launcherPath.c_str()));
    return path.append(L".vmoptions");
}

bool parseOptions(const char* bytes, size_t length, List<Text>& options, UINT codePage) {
    if (length >= 3 && bytes[0] == '\xEF' && bytes[1] == '\xBB' && bytes[2] == '\xBF') {
        bytes += 3;
        length -= 3;
    }
    Text text;
    const bool utf8 = decodeUtf8(bytes, length, text);
    if (!utf8) decodeCodePage(bytes, length, codePage, text);
    const wchar_t* p = text.c_str();
    const wchar_t* end = p + text.length;
    while (p < end) {
        const wchar_t* lineEnd = p;
        while (lineEnd < end && *lineEnd != L'\n' && *lineEnd != L'\r') ++lineEnd;
        const wchar_t* first = p;
        const wchar_t* last = lineEnd;
        while (first < last && isBlank(*first)) ++first;
        while (last > first && isBlank(last[-1])) --last;
        if (first < last && *first != L'#') addLine(first, last, options);
        // One line-end character is skipped at a time, so \r\n yields an extra empty line, which
        // the test above ignores.
        p = lineEnd + 1;
    }
    return utf8;
}

int zoneOfMark(const char* bytes, size_t length) {
    // UTF-16 text of this section is ASCII with zero bytes between.
    char line[64];
    size_t used = 0;
    bool inSection = false;
    int zone = -1;
    // The pass at i == length supplies a line end, so a last line without one is still examined.
    for (size_t i = 0; i <= length; ++i) {
        const char c = i < length ? bytes[i] : '\n';
        if (c == '\0' || c == '\xFF' || c == '\xFE') continue;
        if (c != '\n' && c != '\r') {
            // One place stays free for the null written at line[used]. Characters beyond the first
            // 63 of a line are dropped.
            if (used < sizeof line - 1) line[used++] = c;
            continue;
        }
        size_t first = 0;
        while (first < used && (line[first] == ' ' || line[first] == '\t')) ++first;
        while (used > first && (line[used - 1] == ' ' || line[used - 1] == '\t')) --used;
        line[used] = '\0';
        const char* text = line + first;
        if (*text == '[') {
            inSection = _stricmp(text, "[ZoneTransfer]") == 0;
        } else if (inSection && _strnicmp(text, "ZoneId", 6) == 0) {
            const char* value = text + 6;
            while (*value == ' ' || *value == '\t') ++value;
            if (*value++ == '=') {
                while (*value == ' ' || *value == '\t') ++value;
                char* end = nullptr;
                const long number = strtol(value, &end, 10);
                // The number must fill the rest of the line: ZoneId=3 gives 3, while ZoneId=3x
                // leaves zone unchanged. Of several valid entries, the last one counts.
                if (end != value && *end == '\0' && number >= 0 && number < 1000)
                    zone = static_cast<int>(number);
            }
        }
        used = 0;
    }
    return zone;
}

int markedZone(const Text& path) {
    // The stream is opened by its name; Windows keeps it on the file itself.
    const OwnedHandle stream(CreateFileW(Text(path).append(L":Zone.Identifier").c_str(),
                                         GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!stream.valid()) return -1;
    char bytes[4096];
    DWORD got = 0;
    if (!ReadFile(stream.get(), bytes, sizeof bytes, &got, nullptr)) return -1;
    return zoneOfMark(bytes, got);
}

bool readOptionsFile(const Text& path, List<Text>& options, Text& note) {
    note.setLength(0);
    // A result of -1 and the zones 0 to 2 lie below internetZone, so reading goes on.
    const int zone = markedZone(path);
    if (zone >= internetZone) {
        note = Text(L"not read: it was downloaded (Zone.Identifier ZoneId=")
                   .appendNumber(zone)
                   .append(L")");
        return false;
    }
    const OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        // A missing file leaves note empty, which lets the caller tell it from one that exists but
        // cannot be opened.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            note = Text(L"it cannot be opened");
        return false;
    }
    LARGE_INTEGER size;
    // The size limit also keeps the casts to size_t and DWORD below from losing bits.
    bool read = GetFileSizeEx(file.get(), &size) && size.QuadPart < (1 << 20);
    char* bytes = nullptr;
    DWORD got = 0;
    if (read) {
        // The extra byte makes the request nonzero for an empty file, so a null result means that
        // memory ran out.
        bytes = static_cast<char*>(malloc(static_cast<size_t>(size.QuadPart) + 1));
        if (!bytes) outOfMemory();
        read = ReadFile(file.get(), bytes, static_cast<DWORD>(size.QuadPart), &got, nullptr) &&
               got == size.QuadPart;
    }
    if (!read) {
        note = Text(L"it cannot be read (1 MiB at most)");
    } else if (!parseOptions(bytes, got, options)) {
        // The fallback sets note but leaves read true: the options were taken, and the caller gets
        // both.
        note = Text(L"it is not UTF-8, so it was read in the ANSI code page (")
                   .appendNumber(GetACP())
                   .append(L")");
    }
    // bytes is still null when the size test failed, which free accepts.
    free(bytes);
    return read;
}

size_t optionsInsertPoint(const List<Argument>& arguments) {
    for (size_t i = 0; i < arguments.count; ++i) {
        const wchar_t* argument = arguments[i].text.c_str();
        if (argument[0] != L'-' || wcscmp(argument, L"-jar") == 0 || wcscmp(argument, L"-m") == 0 ||
            wcscmp(argument, L"--module") == 0 || wcsncmp(argument, L"--module=", 9) == 0)
            return i;
        // Without this skip, the value would look like the main class: for -Xmx1g, -cp, app.jar,
        // Main the answer is 3, not 2. If the value is missing at the end, the loop ends and count
        // is returned.
        if (takesValue(argument, arguments[i].text.length)) ++i;  // its value
    }
    return arguments.count;
}

}  // namespace launcher
