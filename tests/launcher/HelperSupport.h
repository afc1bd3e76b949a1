// What the launcher tests' helper programs share: JSON text of wide
// strings, the environment, and the record file they write what they saw to.
#ifndef TAVO_TESTS_LAUNCHER_HELPERSUPPORT_H
#define TAVO_TESTS_LAUNCHER_HELPERSUPPORT_H

#include <windows.h>

#include <string>

inline std::string utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr,
                        nullptr);
    return out;
}

inline std::string json(const std::wstring& text) {
    std::string out = "\"";
    for (unsigned char c : utf8(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            wsprintfA(escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The value of an environment variable; present tells whether it is set.
inline std::wstring variable(const wchar_t* name, bool& present) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    present = n > 0 && n < 32768;
    return present ? std::wstring(buffer, n) : std::wstring();
}

// Writes record into the file that the variable recordVariable names, if set.
inline void writeRecord(const wchar_t* recordVariable, const std::string& record) {
    bool present = false;
    const std::wstring target = variable(recordVariable, present);
    if (!present) return;
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
}

// Writes the lines of FAKE_JAVA_LINES (separated by |), each ended by a
// line end, to standard error, or with FAKE_JAVA_LINES_TO=out to standard
// output: as UTF-8, or in the code page FAKE_JAVA_LINES_CODEPAGE names.
inline void writeLines() {
    bool present = false;
    const std::wstring lines = variable(L"FAKE_JAVA_LINES", present);
    if (!present) return;
    bool toSet = false;
    const bool toOutput = variable(L"FAKE_JAVA_LINES_TO", toSet) == L"out";
    bool pageSet = false;
    const std::wstring page = variable(L"FAKE_JAVA_LINES_CODEPAGE", pageSet);
    const UINT codePage = pageSet ? static_cast<UINT>(_wtoi(page.c_str())) : CP_UTF8;
    std::wstring text;
    for (wchar_t c : lines) text += c == L'|' ? std::wstring(L"\r\n") : std::wstring(1, c);
    text += L"\r\n";
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n,
                        nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(toOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), bytes.data(),
              static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The file that handle writes to, as the system names it; empty when it is
// no file.
inline std::wstring filePath(HANDLE handle) {
    wchar_t path[32768];
    const DWORD n = GetFileType(handle) == FILE_TYPE_DISK
                        ? GetFinalPathNameByHandleW(handle, path, 32768, FILE_NAME_NORMALIZED)
                        : 0;
    const std::wstring found(path, n < 32768 ? n : 0);
    return found.compare(0, 4, L"\\\\?\\") == 0 ? found.substr(4) : found;
}

#endif
