#include "products/launcher/Text.h"

#include <stdlib.h>
#include <windows.h>

namespace launcher {

void outOfMemory() {
    ExitProcess(126);
}

Text& Text::operator=(const Text& other) {
    if (this != &other) {
        length = 0;
        append(other.c_str(), other.length);
    }
    return *this;
}

Text::~Text() {
    free(data);
}

void Text::reserve(size_t wanted) {
    if (wanted + 1 <= capacity) return;
    size_t next = capacity ? capacity * 2 : 64;
    while (next < wanted + 1) next *= 2;
    wchar_t* grown = static_cast<wchar_t*>(realloc(data, next * sizeof(wchar_t)));
    if (!grown) outOfMemory();
    data = grown;
    capacity = next;
    data[length] = L'\0';
}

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

bool operator==(const Text& a, const wchar_t* b) {
    return wcscmp(a.c_str(), b) == 0;
}

}  // namespace launcher
