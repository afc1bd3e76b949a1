#ifndef TAVO_UTIL_HELPERS_H
#define TAVO_UTIL_HELPERS_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "util/Assertion.h"

namespace util {

namespace detail {

template <class Integer>
std::string formatInteger(Integer value, const char* format) {
    ASSERT(format);
    if (format == nullptr) return std::string();
    char buffer[100];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace detail

// The value formatted with a printf format that takes exactly one 32-bit
// integer. A null format is reported and gives the empty string.
inline std::string toString(int32_t value, const char* format) {
    return detail::formatInteger(value, format);
}

inline std::string toString(uint32_t value, const char* format) {
    return detail::formatInteger(value, format);
}

// Decimal, with a leading minus sign for negative values.
inline std::string toString(int32_t value) {
    return toString(value, "%d");
}

// Decimal, no sign.
inline std::string toString(uint32_t value) {
    return toString(value, "%u");
}

}  // namespace util

#endif
