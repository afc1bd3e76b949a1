#include "products/launcher/JavaFailure.h"

#include <string.h>
#include <wchar.h>

namespace launcher {

namespace {

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// Whether the box shows another character in place of c: a control
// character (but a tab or a line end), which could cut or garble the text,
// or one that turns the direction of the text around it.
bool isHidden(wchar_t c) {
    return (c < 0x20 && c != L'\t' && c != L'\r' && c != L'\n') || (c >= 0x7F && c <= 0x9F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

// Decodes length bytes of UTF-8, or else of codePage, into text, with the
// characters that isHidden names replaced by U+FFFD.
void decodeShown(const char* bytes, size_t length, UINT codePage, Text& text) {
    if (!decodeUtf8(bytes, length, text)) decodeCodePage(bytes, length, codePage, text);
    for (size_t i = 0; i < text.length; ++i) {
        if (isHidden(text.data[i])) text.data[i] = L'\xFFFD';
    }
}

}  // namespace

Text lastLines(const char* bytes, size_t length, size_t count, bool partial, UINT codePage) {
    const char* end = bytes + length;
    const char* cut = partial ? static_cast<const char*>(memchr(bytes, '\n', length)) : nullptr;
    Text text;
    if (partial) {
        const char* from = cut ? cut + 1 : end;
        decodeShown(from, static_cast<size_t>(end - from), codePage, text);
    } else {
        decodeShown(bytes, length, codePage, text);
    }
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
    if (found == 0 && partial) {
        // All there is is the end of a line longer than what was read: its
        // last characters are shown. It may start inside a UTF-8 sequence.
        const char* start = bytes;
        const char* stop = cut ? cut : end;
        while (start < stop && (*start & 0xC0) == 0x80) ++start;
        Text line;
        decodeShown(start, static_cast<size_t>(stop - start), codePage, line);
        size_t n = line.length;
        while (n > 0 && (isBlank(line.data[n - 1]) || line.data[n - 1] == L'\r')) --n;
        if (n == 0) return lines;
        const size_t shown = n < 200 ? n : 200;
        return lines.append(L"\x2026").append(line.c_str() + n - shown, shown);
    }
    while (found-- > 0) {
        const size_t n = static_cast<size_t>(ends[found] - starts[found]);
        lines.append(starts[found], n < 200 ? n : 200).append(n < 200 ? L"" : L"\x2026");
        if (found) lines.append(L"\r\n");
    }
    return lines;
}

bool failureBoxIsDue(int exitCode, ULONGLONG ranFor, const Text& lastLines) {
    if (exitCode == 0) return false;
    return ranFor < failureBoxWindow || wcsstr(lastLines.c_str(), L"Exception in thread") ||
           wcsstr(lastLines.c_str(), L"Caused by:");
}

Text javaFailure(const JavaLog& log, int exitCode, const Text& lines) {
    Text message(L"The application ended with exit code ");
    message.appendNumber(exitCode).append(L'.');
    if (lines.empty())
        message.append(L" It wrote nothing.");
    else
        message.append(L" Its last output:\r\n\r\n").append(lines);
    return message.append(L"\r\n\r\nAll its output is in ").append(log.path);
}

}  // namespace launcher
