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

// Appends text to the file at path.
inline void appendToFile(const std::wstring& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Reads n bytes from file; false when it ended first.
inline bool readAll(HANDLE file, void* buffer, DWORD n) {
    char* at = static_cast<char*>(buffer);
    while (n) {
        DWORD read = 0;
        if (!ReadFile(file, at, n, &read, nullptr) || read == 0) return false;
        at += read;
        n -= read;
    }
    return true;
}

// A reader of the pipe that TAVO_INSTANCE_PIPE names, as an app reads it:
// with FAKE_JAVA_INSTANCE_OUT set, a thread of its own waits
// FAKE_JAVA_INSTANCE_DELAY milliseconds, opens the pipe and appends one
// JSON line a message to that file: {"kind": K, "fields": [...]} (the
// fields as UTF-8 text). With FAKE_JAVA_INSTANCE_REOPEN=k it closes the
// pipe after k messages and opens it again, once. A pipe that cannot be
// opened gives the line {"openError": N}; the end of the pipe {"end": true}.
inline DWORD WINAPI readInstancePipe(void*) {
    bool present = false;
    const std::wstring out = variable(L"FAKE_JAVA_INSTANCE_OUT", present);
    const std::wstring pipe = variable(L"TAVO_INSTANCE_PIPE", present);
    if (!present) {
        appendToFile(out, "{\"openError\": -1}\n");
        return 0;
    }
    const std::wstring delay = variable(L"FAKE_JAVA_INSTANCE_DELAY", present);
    if (present) Sleep(static_cast<DWORD>(_wtoi(delay.c_str())));
    const std::wstring reopen = variable(L"FAKE_JAVA_INSTANCE_REOPEN", present);
    int reopenAfter = present ? _wtoi(reopen.c_str()) : -1;
    for (;;) {
        // The launcher may be between two readers for a moment.
        HANDLE file = INVALID_HANDLE_VALUE;
        for (int tries = 0; file == INVALID_HANDLE_VALUE && tries < 40; ++tries) {
            file = CreateFileW(pipe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (file == INVALID_HANDLE_VALUE) Sleep(50);
        }
        if (file == INVALID_HANDLE_VALUE) {
            appendToFile(out, "{\"openError\": " + std::to_string(GetLastError()) + "}\n");
            return 0;
        }
        int messages = 0;
        bool again = false;
        for (;;) {
            unsigned char length[4];
            if (!readAll(file, length, 4)) break;
            const DWORD n = length[0] | length[1] << 8 | length[2] << 16 | DWORD(length[3]) << 24;
            std::string message(n, '\0');
            if (n == 0 || !readAll(file, &message[0], n)) break;
            std::string line =
                "{\"kind\": " + std::to_string(static_cast<unsigned char>(message[0])) +
                ", \"fields\": [";
            size_t at = 1;
            for (bool first = true; at < message.size(); first = false) {
                const size_t end = message.find('\0', at);
                if (end == std::string::npos) break;
                const std::string field = message.substr(at, end - at);
                const int wide = MultiByteToWideChar(CP_UTF8, 0, field.data(),
                                                     static_cast<int>(field.size()), nullptr, 0);
                std::wstring text(static_cast<size_t>(wide), L'\0');
                if (wide)
                    MultiByteToWideChar(CP_UTF8, 0, field.data(), static_cast<int>(field.size()),
                                        &text[0], wide);
                line += (first ? "" : ", ") + json(text);
                at = end + 1;
            }
            appendToFile(out, line + "]}\n");
            if (++messages == reopenAfter) {
                reopenAfter = -1;
                again = true;
                break;
            }
        }
        CloseHandle(file);
        if (!again) break;
        appendToFile(out, "{\"reopened\": true}\n");
    }
    appendToFile(out, "{\"end\": true}\n");
    return 0;
}

inline void startInstanceReader() {
    bool present = false;
    variable(L"FAKE_JAVA_INSTANCE_OUT", present);
    if (present) CloseHandle(CreateThread(nullptr, 0, readInstancePipe, nullptr, 0, nullptr));
}

#endif
