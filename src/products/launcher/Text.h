// Plain data of the launcher: a growing wide string and a growing list,
// and the few ways text comes in and goes out: UTF-8, environment
// variables, decimal numbers. The launcher runs for moments, so they keep
// to what it needs: no exceptions, and running out of memory ends the
// process.
#ifndef TAVO_PRODUCTS_LAUNCHER_TEXT_H
#define TAVO_PRODUCTS_LAUNCHER_TEXT_H

#include <stddef.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

#include <new>

namespace launcher {

// Ends the process when memory runs out; the launcher cannot go on.
void outOfMemory();

struct Text {
    wchar_t* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    Text() {}
    Text(const wchar_t* s) { append(s); }
    Text(const Text& other) { append(other.c_str(), other.length); }
    Text& operator=(const Text& other);
    ~Text();

    // Room for wanted characters and the terminating zero.
    void reserve(size_t wanted);
    Text& append(const wchar_t* s, size_t n);
    Text& append(const wchar_t* s) { return append(s, wcslen(s)); }
    Text& append(const Text& t) { return append(t.c_str(), t.length); }
    Text& append(wchar_t c) { return append(&c, 1); }
    // Appends value in decimal, with a minus sign when it is negative.
    Text& appendNumber(long long value);
    // Sets the length after the characters were written into data.
    void setLength(size_t n);
    const wchar_t* c_str() const { return data ? data : L""; }
    bool empty() const { return length == 0; }
    wchar_t last() const { return length ? data[length - 1] : L'\0'; }
};

bool operator==(const Text& a, const wchar_t* b);

// Decodes length bytes of UTF-8 into text. False, with text empty, on any
// byte that breaks UTF-8.
bool decodeUtf8(const char* bytes, size_t length, Text& text);

// Decodes length bytes in codePage (CP_ACP: what Notepad writes as ANSI)
// into text, as Windows reads that code page.
void decodeCodePage(const char* bytes, size_t length, UINT codePage, Text& text);

// text in codePage as a zero-ended string, which the caller frees;
// characters the code page lacks become its default character, never a
// look-alike. Code pages that take no such flag (UTF-8 among them, which
// Windows may use as the ANSI code page) are written plainly.
char* encodeCodePage(const Text& text, UINT codePage);

// Writes text to handle (a file or a pipe) as UTF-8, whatever the machine's
// code pages are. Writes nothing when the text cannot be converted or no
// memory is left for it.
void writeUtf8(HANDLE handle, const Text& text);

// The value of the environment variable name; empty when it is not set.
// set, when given, tells whether it is set, empty or not.
Text environmentVariable(const wchar_t* name, bool* set = nullptr);

// A list of copies of T, where T is copy-constructible. Kept to malloc, so
// that no C++ allocation (and no exception support) comes into the program.
template <class T>
struct List {
    T* items = nullptr;
    size_t count = 0;
    size_t capacity = 0;

    List() {}
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() {
        for (size_t i = 0; i < count; ++i) items[i].~T();
        free(items);
    }

    T& add(const T& item) {
        if (count == capacity) {
            const size_t next = capacity ? capacity * 2 : 8;
            T* grown = static_cast<T*>(malloc(next * sizeof(T)));
            if (!grown) outOfMemory();
            for (size_t i = 0; i < count; ++i) {
                new (&grown[i]) T(items[i]);
                items[i].~T();
            }
            free(items);
            items = grown;
            capacity = next;
        }
        new (&items[count]) T(item);
        return items[count++];
    }
    // Empties the list; its room stays for what is added next.
    void clear() { keepFirst(0); }
    // Drops the items from n on.
    void keepFirst(size_t n) {
        for (size_t i = n; i < count; ++i) items[i].~T();
        if (n < count) count = n;
    }
    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }
};

}  // namespace launcher

#endif
