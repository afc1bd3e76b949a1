// UTF-8 as tavo takes it from the configuration: checks that name the bad
// byte, and the conversion to UTF-16 that Windows resources hold.
#ifndef TAVO_PRODUCTS_TAVO_UTF8_H
#define TAVO_PRODUCTS_TAVO_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace tavo {

// Where the first byte stands that breaks UTF-8 (overlong forms, surrogates
// and values past U+10FFFF included), or npos when text is valid UTF-8.
size_t firstInvalidUtf8(std::string_view text);

// Throws exceptions::IllegalArgumentException, naming the offset of the first
// bad byte, when the value of key is not valid UTF-8.
void checkUtf8(const std::string& key, const std::string& value);

// Throws exceptions::IllegalArgumentException when the value of key holds a
// zero byte: a launch command or file name would silently end there.
void checkNoZeroByte(const std::string& key, const std::string& value);

// The same for a key whose value names a file or folder.
void checkNoZeroByteInName(const std::string& key, const std::string& value);

// UTF-8 (already checked) as UTF-16.
std::u16string utf16(const std::string& utf8);

}  // namespace tavo

#endif
