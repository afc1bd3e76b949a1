/*
 * Validates UTF-8 and converts it to UTF-16. firstInvalidUtf8 does the decoding checks, and
 * checkUtf8 turns its result into an exception that names the byte and its offset. utf16 repeats
 * none of these checks, so its input must have passed them before. The checks for a zero byte
 * stand apart, since a zero byte is valid UTF-8.
 */
#include "products/tavo/Utf8.h"

#include <cstdint>

#include "exceptions/IllegalArgumentException.h"

using std::string;

namespace tavo {

namespace {

string hexByte(char byte) {
    const char* const digits = "0123456789ABCDEF";
    const unsigned char value = static_cast<unsigned char>(byte);
    // The high four bits pick the first digit, the low four the second: 0xE9 gives "0xE9".
    return string("0x") + digits[value >> 4] + digits[value & 15];
}

}  // namespace

size_t firstInvalidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // A second byte below 0x90 would encode a value under 0x10000, which has a shorter
            // form.
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
        } else {
            // What is left cannot start a character: continuation bytes 0x80 to 0xBF, 0xC0 and
            // 0xC1, which could only start overlong forms, and 0xF5 and above.
            return i;
        }
        for (size_t k = 1; k < length; ++k) {
            // A character cut off by the end of the text is reported at its lead byte, as is one
            // with a wrong continuation byte.
            if (i + k >= text.size()) return i;
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return i;
        }
        i += length;
    }
    return string::npos;
}

void checkUtf8(const string& key, const string& value) {
    const size_t bad = firstInvalidUtf8(value);
    if (bad == string::npos) return;
    throw exceptions::IllegalArgumentException(
        "The value of " + key + " is not valid UTF-8: the byte " + hexByte(value[bad]) +
        " at offset " + std::to_string(bad) +
        " of the value cannot stand there. Save the configuration file as UTF-8.");
}

namespace {

void refuseZeroByte(const string& key, const string& value, const char* why) {
    const string::size_type zero = value.find('\0');
    if (zero == string::npos) return;
    throw exceptions::IllegalArgumentException("The value of " + key +
                                               " holds a zero byte at position " +
                                               std::to_string(zero) + "; " + why);
}

}  // namespace

void checkNoZeroByte(const string& key, const string& value) {
    refuseZeroByte(key, value, "the launchers would see it end there.");
}

void checkNoZeroByteInName(const string& key, const string& value) {
    refuseZeroByte(key, value, "a file name cannot hold one.");
}

std::u16string utf16(const string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three
        // and 0x07 for four.
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        // Values past 0xFFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper ten
        // bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
    return out;
}

}  // namespace tavo
