// Java versions as tavo and the launcher read and compare them, shared by
// both: tavo checks minjava and maxjava strictly, the launcher reads the
// versions of installed runtimes leniently and holds them against the same
// range. Header only, and free of the C++ library's containers, so that the
// launcher can use it; text may be narrow or wide.
#ifndef TAVO_PRODUCTS_JAVAVERSION_H
#define TAVO_PRODUCTS_JAVAVERSION_H

#include <stddef.h>

namespace products {

// A version number by number; missing numbers are 0. Java 8 and older name
// their release in the second number ("1.8"): that leading 1 is dropped, so
// 1.8 is 8. Numbers past the fifth are not compared.
struct JavaVersion {
    static const size_t maxParts = 5;
    unsigned parts[maxParts] = {};
    size_t precision = 0;  // how many numbers were given, the dropped 1 not counted
};

namespace javaversion {

// Values stop growing here, so that a long run of digits cannot overflow.
const unsigned numberLimit = 100000000u;

inline JavaVersion fromNumbers(const unsigned* numbers, size_t count) {
    JavaVersion version;
    const size_t skip = (count >= 2 && numbers[0] == 1) ? 1 : 0;
    for (size_t i = skip; i < count && i - skip < JavaVersion::maxParts; ++i)
        version.parts[i - skip] = numbers[i];
    version.precision = count - skip;
    return version;
}

template <class Char>
bool isDigit(Char c) {
    return c >= Char('0') && c <= Char('9');
}

}  // namespace javaversion

// Every run of digits in text (zero-ended) is a number, whatever stands
// between: "17.0.2+8" is 17,0,2,8, "1.8.0_392" is 8,0,392, "zulu-11" is 11.
// For versions that runtimes and installers write.
template <class Char>
JavaVersion parseLenientJavaVersion(const Char* text) {
    unsigned numbers[JavaVersion::maxParts + 1] = {};
    size_t count = 0;
    for (const Char* p = text; *p && count < JavaVersion::maxParts + 1;) {
        if (!javaversion::isDigit(*p)) {
            ++p;
            continue;
        }
        unsigned value = 0;
        for (; javaversion::isDigit(*p); ++p)
            value = value > javaversion::numberLimit ? value
                                                     : value * 10 + static_cast<unsigned>(*p - '0');
        numbers[count++] = value;
    }
    return javaversion::fromNumbers(numbers, count);
}

// Only numbers of one to nine digits separated by single dots: "17",
// "11.0.2", "1.8". False for anything else. For versions that a user
// configures.
template <class Char>
bool parseStrictJavaVersion(const Char* text, size_t length, JavaVersion& version) {
    unsigned numbers[JavaVersion::maxParts + 1] = {};
    size_t count = 0;
    size_t digits = 0;
    unsigned value = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || text[i] == Char('.')) {
            if (digits == 0) return false;
            if (count < JavaVersion::maxParts + 1) numbers[count] = value;
            ++count;
            digits = 0;
            value = 0;
            continue;
        }
        if (!javaversion::isDigit(text[i]) || ++digits > 9) return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    const size_t kept = count < JavaVersion::maxParts + 1 ? count : JavaVersion::maxParts + 1;
    version = javaversion::fromNumbers(numbers, kept);
    version.precision = count - (count >= 2 && numbers[0] == 1 ? 1 : 0);
    return true;
}

// Negative, zero or positive as a is older than, the same as or newer than b.
inline int compareJavaVersions(const JavaVersion& a, const JavaVersion& b) {
    for (size_t i = 0; i < JavaVersion::maxParts; ++i) {
        if (a.parts[i] != b.parts[i]) return a.parts[i] < b.parts[i] ? -1 : 1;
    }
    return 0;
}

// -1 when version is older than minimum, 1 when newer than maximum, 0 when
// it fits. maximum holds at the precision given: 17 takes every 17.x. A null
// bound does not limit.
inline int versionAgainstRange(const JavaVersion& version, const JavaVersion* minimum,
                               const JavaVersion* maximum) {
    if (minimum && compareJavaVersions(version, *minimum) < 0) return -1;
    if (maximum) {
        JavaVersion cut = version;
        for (size_t i = maximum->precision; i < JavaVersion::maxParts; ++i) cut.parts[i] = 0;
        if (compareJavaVersions(cut, *maximum) > 0) return 1;
    }
    return 0;
}

}  // namespace products

#endif
