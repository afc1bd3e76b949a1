// Reads a program's icon and version information as Windows does, and
// prints them as JSON on standard output:
//   resource_reader PROGRAM
// {"version": "a.b.c.d", "strings": {name: value, ...}, "icons": n, "icon": true}
// "icons" is how many icon groups ExtractIconExW counts; "icon" whether it
// made the first one.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HelperSupport.h"

// The version block is read once into a single buffer and its values are looked up there by path;
// the icons come from separate calls on the program itself. The JSON grows in one string and is
// printed at the end, so a program without version information still yields an object, with just
// the icon members. Exit code 2 means a wrong argument count; a failed lookup only leaves members
// out.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: resource_reader PROGRAM\n");
        return 2;
    }
    std::string out = "{";
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    std::vector<char> data(size ? size : 1);
    if (size && GetFileVersionInfoW(argv[1], 0, size, data.data())) {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The lookup copies nothing: fixed, like value below, points into data, so data has to
        // outlive both.
        if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) {
            char version[64];
            // Each 32-bit half packs two 16-bit parts, high word first: 0x00010002 followed by
            // 0x00030004 prints as 1.2.3.4.
            std::snprintf(
                version, sizeof version, "%u.%u.%u.%u", unsigned(HIWORD(fixed->dwFileVersionMS)),
                unsigned(LOWORD(fixed->dwFileVersionMS)), unsigned(HIWORD(fixed->dwFileVersionLS)),
                unsigned(LOWORD(fixed->dwFileVersionLS)));
            out += "\"version\": \"" + std::string(version) + "\", ";
            std::snprintf(version, sizeof version, "%u.%u.%u.%u",
                          unsigned(HIWORD(fixed->dwProductVersionMS)),
                          unsigned(LOWORD(fixed->dwProductVersionMS)),
                          unsigned(HIWORD(fixed->dwProductVersionLS)),
                          unsigned(LOWORD(fixed->dwProductVersionLS)));
            out += "\"productVersion\": \"" + std::string(version) + "\", ";
        }
        out += "\"strings\": {";
        const wchar_t* names[] = {L"CompanyName",  L"FileDescription", L"FileVersion",
                                  L"InternalName", L"LegalCopyright",  L"OriginalFilename",
                                  L"ProductName",  L"ProductVersion"};
        bool first = true;
        for (const wchar_t* name : names) {
            // 040904B0 selects the US English, Unicode string table. Strings stored only under
            // another language or code page are not found and are skipped.
            std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
            wchar_t* value = nullptr;
            if (!VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value),
                                &length) ||
                !value)
                continue;
            out += (first ? "" : ", ") + json(name) + ": " + json(value);
            first = false;
        }
        // The trailing comma is valid because the icons member follows in every case.
        out += "}, ";
    }
    // Index -1 with null arrays asks for the count and extracts nothing.
    const UINT icons = ExtractIconExW(argv[1], -1, nullptr, nullptr, 0);
    HICON large = nullptr;
    const bool made = icons > 0 && ExtractIconExW(argv[1], 0, &large, nullptr, 1) == 1 && large;
    out += "\"icons\": " + std::to_string(icons) + ", \"icon\": " + (made ? "true" : "false") + "}";
    std::printf("%s\n", out.c_str());
    return 0;
}
