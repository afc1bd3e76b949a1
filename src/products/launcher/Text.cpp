/*
 * Holds the launcher's growing wide string and converts it from and to bytes. All room comes from
 * reserve, which keeps the text zero-ended whenever it grows; append and setLength write the zero
 * again at the new end. The decoders and environmentVariable ask Windows for the size first, let
 * it write straight into data and then call setLength.
 */
#include "products/launcher/Text.h"

#include <stdlib.h>
#include <windows.h>

namespace launcher {

void outOfMemory() {
    ExitProcess(126);
}

Text& Text::operator=(const Text& other) {
    if (this != &other) {
        // Setting the length to zero keeps the buffer for reuse. Without the self-check above, a
        // text assigned to itself would lose its content here.
        length = 0;
        append(other.c_str(), other.length);
    }
    return *this;
}

Text::~Text() {
    free(data);
}

// capacity counts the terminating zero. It doubles from 64, so a new text asked for 63 characters
// gets 64 places, and one asked for 64 gets 128.
void Text::reserve(size_t wanted) {
    if (wanted + 1 <= capacity) return;
    size_t next = capacity ? capacity * 2 : 64;
    while (next < wanted + 1) next *= 2;
    wchar_t* grown = static_cast<wchar_t*>(realloc(data, next * sizeof(wchar_t)));
    if (!grown) outOfMemory();
    data = grown;
    capacity = next;
    // length is still the old one, so this makes a first buffer a valid empty string.
    data[length] = L'\0';
}

// s must not point into this text's own data, since reserve may move that before the copy.
Text& Text::append(const wchar_t* s, size_t n) {
    reserve(length + n);
    wmemcpy(data + length, s, n);
    length += n;
    data[length] = L'\0';
    return *this;
}

void Text::setLength(size_t n) {
    reserve(n);
    length = n;
    data[length] = L'\0';
}

Text& Text::appendNumber(long long value) {
    // The longest value, -9223372036854775808, takes 20 characters and the zero.
    wchar_t digits[24];
    _i64tow(value, digits, 10);
    return append(digits);
}

bool operator==(const Text& a, const wchar_t* b) {
    return wcscmp(a.c_str(), b) == 0;
}

namespace {

bool decode(const char* bytes, size_t length, UINT codePage, DWORD flags, Text& text) {
    text.setLength(0);
    if (length == 0) return true;
    // With MB_ERR_INVALID_CHARS a broken byte already makes this measuring call return 0, before
    // anything is written to text.
    const int n = MultiByteToWideChar(codePage, flags, bytes, static_cast<int>(length), nullptr, 0);
    if (n <= 0) return false;
    text.reserve(static_cast<size_t>(n));
    MultiByteToWideChar(codePage, flags, bytes, static_cast<int>(length), text.data, n);
    text.setLength(static_cast<size_t>(n));
    return true;
}

}  // namespace

bool decodeUtf8(const char* bytes, size_t length, Text& text) {
    return decode(bytes, length, CP_UTF8, MB_ERR_INVALID_CHARS, text);
}

void decodeCodePage(const char* bytes, size_t length, UINT codePage, Text& text) {
    decode(bytes, length, codePage, 0, text);
}

char* encodeCodePage(const Text& text, UINT codePage) {
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    // The length -1 makes Windows count and write the terminating zero too, so out needs none
    // added.
    int bytes =
        WideCharToMultiByte(codePage, flags, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        bytes =
            WideCharToMultiByte(codePage, flags, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    }
    // A failed conversion still gets one byte, so the caller receives an empty string to free, not
    // a null pointer.
    char* out = static_cast<char*>(malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1));
    if (!out) outOfMemory();
    out[0] = 0;
    if (bytes > 0)
        WideCharToMultiByte(codePage, flags, text.c_str(), -1, out, bytes, nullptr, nullptr);
    return out;
}

void writeUtf8(HANDLE handle, const Text& text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.length),
                                          nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return;
    char* buffer = static_cast<char*>(malloc(static_cast<size_t>(bytes)));
    if (!buffer) return;
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.length), buffer, bytes,
                        nullptr, nullptr);
    DWORD written = 0;
    WriteFile(handle, buffer, static_cast<DWORD>(bytes), &written, nullptr);
    free(buffer);
}

Text environmentVariable(const wchar_t* name, bool* set) {
    Text value;
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (set) *set = needed != 0;
    if (needed == 0) return value;
    value.reserve(needed);
    const DWORD n = GetEnvironmentVariableW(name, value.data, needed);
    // needed counts the zero, n on success does not: "abc" gives 4, then 3. If the variable grew
    // between the calls, n is the larger size now needed and the value stays empty.
    value.setLength(n < needed ? n : 0);
    return value;
}

}  // namespace launcher
