// What the launcher's unit tests share: its text as a std::wstring, so that
// gtest can compare and print it.
#ifndef TAVO_TESTS_LAUNCHER_LAUNCHERTESTSUPPORT_H
#define TAVO_TESTS_LAUNCHER_LAUNCHERTESTSUPPORT_H

#include <string>

#include "products/launcher/Text.h"

inline std::wstring str(const launcher::Text& text) {
    return std::wstring(text.c_str(), text.length);
}

#endif
