// A stand-in for a Java runtime's java.exe and javaw.exe that does what
// Probe.java does when a real runtime runs it: started as
// "[options] -cp DIR Probe REPORT EXIT [args...]", it writes its arguments,
// its Java home (the folder above its own bin folder), the JAVA_VERSION of
// that home's release file, the option -Dtavo.exedir and its own path as
// ASCII JSON into REPORT, and exits with EXIT. With it the runtime tests run
// where no Windows Java runtime is installed, as under Wine.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string quote(const std::wstring& text) {
    std::string quoted = "\"";
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7e) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

std::wstring folderOf(const std::wstring& path) {
    const size_t at = path.find_last_of(L'\\');
    return at == std::wstring::npos ? std::wstring() : path.substr(0, at);
}

// The value of JAVA_VERSION="..." in the home's release file, or empty.
std::wstring releaseVersion(const std::wstring& home) {
    HANDLE file = CreateFileW((home + L"\\release").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::wstring();
    char buffer[4096];
    DWORD read = 0;
    ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(file);
    const std::string text(buffer, read);
    const std::string key = "JAVA_VERSION=\"";
    const size_t start = text.find(key);
    if (start == std::string::npos) return std::wstring();
    const size_t end = text.find('"', start + key.size());
    const std::string version = text.substr(start + key.size(), end - start - key.size());
    return std::wstring(version.begin(), version.end());
}

}  // namespace

int wmain() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring exedir;
    bool hasExedir = false;
    int at = 1;
    for (; at < argc && argv[at][0] == L'-'; ++at) {
        const std::wstring option = argv[at];
        const std::wstring property = L"-Dtavo.exedir=";
        if (option.compare(0, property.size(), property) == 0) {
            exedir = option.substr(property.size());
            hasExedir = true;
        }
        if (option == L"-cp" || option == L"-classpath") ++at;
    }
    if (argc - at < 3 || std::wstring(argv[at]) != L"Probe") return 1;
    const std::wstring report = argv[at + 1];
    const int exitCode = _wtoi(argv[at + 2]);

    wchar_t module[32768];
    const DWORD n = GetModuleFileNameW(nullptr, module, 32768);
    const std::wstring self(module, n);
    const std::wstring home = folderOf(folderOf(self));
    std::string json = "{\"args\": [";
    for (int i = at + 3; i < argc; ++i) json += (i > at + 3 ? ", " : "") + quote(argv[i]);
    json += "], \"javaHome\": " + quote(home) + ", \"javaVersion\": " +
            quote(releaseVersion(home)) + ", \"exedir\": " + (hasExedir ? quote(exedir) : "null") +
            ", \"command\": " + quote(self) + "}\n";
    HANDLE file = CreateFileW(report.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, json.data(), static_cast<DWORD>(json.size()), &written, nullptr);
    CloseHandle(file);
    return exitCode;
}
