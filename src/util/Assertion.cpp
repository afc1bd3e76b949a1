#include "util/Assertion.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "platform/Kernel32.h"

// Where reports are appended. A build that must not keep them (the fuzz
// targets, which break preconditions on purpose millions of times) sets it
// to the empty name, and nothing is written.
#ifndef TAVO_ASSERTION_FILE
#define TAVO_ASSERTION_FILE "assertion.txt"
#endif

namespace util {

std::string formatAssertionTime(const std::tm& when) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* day = (when.tm_wday >= 0 && when.tm_wday < 7) ? days[when.tm_wday] : "???";
    const char* month = (when.tm_mon >= 0 && when.tm_mon < 12) ? months[when.tm_mon] : "???";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %s%3d %.2d:%.2d:%.2d %d", day, month, when.tm_mday,
                  when.tm_hour, when.tm_min, when.tm_sec, 1900 + when.tm_year);
    return buffer;
}

}  // namespace util

namespace {

std::tm localNow() {
    std::time_t now = std::time(nullptr);
    std::tm result{};
#ifdef _WIN32
    localtime_s(&result, &now);
#else
    localtime_r(&now, &result);
#endif
    return result;
}

}  // namespace

void assertionFailed(const char* message, const char* file, int line) {
    const std::string rule(40, '-');
    const std::string lines[] = {
        rule,
        std::string("Assertion failed. Message: ") + (message ? message : ""),
        std::string("File: ") + (file ? file : ""),
        "Line: " + std::to_string(line),
        "Occurred: " + util::formatAssertionTime(localNow()),
        rule,
    };
    std::string report;
    std::string onDisk;
    for (const std::string& text : lines) {
        report += text + "\n";
        onDisk += text + "\r\n";
    }
    std::cout << report;

    // Written in binary with the CR LF ends already in place, so the file is
    // the same on every system.
    const char* const reportFile = TAVO_ASSERTION_FILE;
    if (!*reportFile) return;
    std::ofstream diskFile;
    platform::openFile(diskFile, reportFile, std::ios::out | std::ios::app | std::ios::binary);
    if (diskFile) diskFile.write(onDisk.data(), static_cast<std::streamsize>(onDisk.size()));
}
