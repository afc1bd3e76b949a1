// The launcher template: a small Windows program that starts a Java runtime
// with the command that tavo wrote into its command room.
//
// The room starts with the marker "<START>", which tavo overwrites with
// "java.exe " or "javaw.exe ", the Java arguments and a zero byte. At run
// time the launcher:
//   - sets EXEDIR to its own directory and expands %NAME% references in the
//     Java arguments from the environment (unknown ones stay as written);
//   - finds the runtime by full path: EXEDIR\jre\bin, EXEDIR\runtime\bin,
//     JAVA_HOME\bin, the Java homes recorded in the registry, then the
//     absolute directories of PATH - never the current directory;
//   - appends its own arguments, exactly as it was given them;
//   - starts Java with its standard handles in a job that ends Java when the
//     launcher is killed, waits, and exits with Java's exit code.
//
// Exit codes of its own (documented in the README):
//   125  the launcher has not been configured, or its command is not valid
//   126  Java was found but could not be started
//   127  Java was not found
//
// Written against the Windows API and the C runtime only, so that it stays
// small and needs no DLL beside it.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define COMMAND_ROOM_SIZE 32768

enum ExitCode {
    exitNotConfigured = 125,
    exitCouldNotStart = 126,
    exitJavaNotFound = 127,
};

// The command room. The marker must stand in the built file exactly once,
// followed by zeros: the build checks it. volatile keeps the compiler from
// assuming the contents it sees here.
extern "C" {
__attribute__((used, section(".tavocmd"), aligned(16)))
volatile char tavoCommandRoom[COMMAND_ROOM_SIZE] = "<START>";
}

namespace {

// A growing wide string. The process is short-lived; memory is given back
// where it is easy to.
struct Text {
    wchar_t* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    Text() {}
    Text(const wchar_t* s) { append(s); }
    Text(const Text& other) { append(other.data ? other.data : L"", other.length); }
    Text& operator=(const Text& other) {
        if (this != &other) {
            length = 0;
            append(other.data ? other.data : L"", other.length);
        }
        return *this;
    }
    ~Text() { free(data); }

    void reserve(size_t wanted) {
        if (wanted + 1 <= capacity) return;
        size_t next = capacity ? capacity * 2 : 64;
        while (next < wanted + 1) next *= 2;
        wchar_t* grown = static_cast<wchar_t*>(realloc(data, next * sizeof(wchar_t)));
        if (!grown) ExitProcess(exitCouldNotStart);
        data = grown;
        capacity = next;
        data[length] = L'\0';
    }
    Text& append(const wchar_t* s, size_t n) {
        reserve(length + n);
        wmemcpy(data + length, s, n);
        length += n;
        data[length] = L'\0';
        return *this;
    }
    Text& append(const wchar_t* s) { return append(s, wcslen(s)); }
    Text& append(const Text& t) { return append(t.c_str(), t.length); }
    const wchar_t* c_str() const { return data ? data : L""; }
    bool empty() const { return length == 0; }
};

bool isConsoleKind = true;

// --- Output --------------------------------------------------------------

void writeToStandardError(const Text& message) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(err, &mode)) {
        WriteConsoleW(err, message.c_str(), static_cast<DWORD>(message.length), &written, nullptr);
        return;
    }
    UINT codePage = GetConsoleOutputCP();
    if (codePage == 0) codePage = CP_ACP;
    int bytes = WideCharToMultiByte(codePage, 0, message.c_str(), static_cast<int>(message.length),
                                    nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return;
    char* buffer = static_cast<char*>(malloc(static_cast<size_t>(bytes)));
    if (!buffer) return;
    WideCharToMultiByte(codePage, 0, message.c_str(), static_cast<int>(message.length), buffer,
                        bytes, nullptr, nullptr);
    WriteFile(err, buffer, static_cast<DWORD>(bytes), &written, nullptr);
    free(buffer);
}

// Machines without anyone at the screen set TAVO_LAUNCHER_NO_DIALOG to get
// the windowless launcher's messages on standard error instead of a dialog.
bool dialogsAllowed() {
    wchar_t value[8];
    DWORD n = GetEnvironmentVariableW(L"TAVO_LAUNCHER_NO_DIALOG", value, 8);
    if (n == 0) return true;
    return n < 8 && wcscmp(value, L"0") == 0;
}

int fail(int code, const Text& message) {
    if (!isConsoleKind && dialogsAllowed()) {
        MessageBoxW(nullptr, message.c_str(), L"Java application launcher",
                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    } else {
        Text line(message);
        line.append(L"\r\n");
        writeToStandardError(line);
    }
    return code;
}

// --- Paths ---------------------------------------------------------------

Text ownDirectory() {
    DWORD size = MAX_PATH;
    for (;;) {
        wchar_t* buffer = static_cast<wchar_t*>(malloc(size * sizeof(wchar_t)));
        if (!buffer) ExitProcess(exitCouldNotStart);
        DWORD n = GetModuleFileNameW(nullptr, buffer, size);
        if (n > 0 && n < size) {
            wchar_t* slash = wcsrchr(buffer, L'\\');
            Text dir;
            if (slash) dir.append(buffer, static_cast<size_t>(slash - buffer));
            free(buffer);
            return dir;
        }
        free(buffer);
        if (n == 0 || size >= 32768) return Text();
        size *= 2;
    }
}

bool isAbsolute(const wchar_t* path) {
    if (path[0] == L'\\' && path[1] == L'\\') return true;
    return ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
           path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

bool isFile(const Text& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

Text joinPath(const Text& directory, const wchar_t* rest) {
    Text path(directory);
    if (!path.empty() && path.data[path.length - 1] != L'\\' && path.data[path.length - 1] != L'/')
        path.append(L"\\");
    path.append(rest);
    return path;
}

Text environmentVariable(const wchar_t* name) {
    DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    Text value;
    if (needed == 0) return value;
    value.reserve(needed);
    DWORD n = GetEnvironmentVariableW(name, value.data, needed);
    value.length = (n < needed) ? n : 0;
    value.data[value.length] = L'\0';
    return value;
}

Text expandEnvironment(const Text& text) {
    DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0) return text;
    Text expanded;
    expanded.reserve(needed);
    DWORD n = ExpandEnvironmentStringsW(text.c_str(), expanded.data, needed);
    if (n == 0 || n > needed) return text;
    expanded.length = wcslen(expanded.data);
    return expanded;
}

// --- Finding Java --------------------------------------------------------

struct Search {
    const wchar_t* runtime;  // "java.exe" or "javaw.exe"
    Text searched;           // what was looked at, one line each
    Text found;

    // Takes home\bin\runtime when it is a file; records it either way.
    bool tryHome(const Text& home, const wchar_t* origin) {
        Text binary = joinPath(joinPath(home, L"bin"), runtime);
        return tryFile(binary, origin);
    }
    bool tryFile(const Text& path, const wchar_t* origin) {
        searched.append(L"  ").append(path);
        if (origin) searched.append(L"  (").append(origin).append(L")");
        searched.append(L"\r\n");
        if (!isAbsolute(path.c_str()) || !isFile(path)) return false;
        found = path;
        return true;
    }
};

Text registryString(HKEY key, const wchar_t* subkey, const wchar_t* name) {
    Text value;
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegGetValueW(key, subkey, name, RRF_RT_REG_SZ, &type, nullptr,
                     &bytes) != ERROR_SUCCESS ||
        bytes == 0)
        return value;
    value.reserve(bytes / sizeof(wchar_t) + 1);
    if (RegGetValueW(key, subkey, name, RRF_RT_REG_SZ, &type, value.data,
                     &bytes) != ERROR_SUCCESS)
        return Text();
    value.length = wcslen(value.data);
    return value;
}

// Installers record Java homes in version subkeys of these keys; the value
// names where a home stands differ by vendor.
struct RegistryLayout {
    const wchar_t* key;
    const wchar_t* versionSubkey;  // appended to each version's key, or empty
    const wchar_t* homeValue;
    bool hasCurrentVersion;
};

const RegistryLayout registryLayouts[] = {
    {L"SOFTWARE\\JavaSoft\\JDK", L"", L"JavaHome", true},
    {L"SOFTWARE\\JavaSoft\\Java Runtime Environment", L"", L"JavaHome", true},
    {L"SOFTWARE\\JavaSoft\\Java Development Kit", L"", L"JavaHome", true},
    {L"SOFTWARE\\Eclipse Adoptium\\JDK", L"\\hotspot\\MSI", L"Path", false},
    {L"SOFTWARE\\Eclipse Adoptium\\JRE", L"\\hotspot\\MSI", L"Path", false},
    {L"SOFTWARE\\Eclipse Foundation\\JDK", L"\\hotspot\\MSI", L"Path", false},
    {L"SOFTWARE\\Microsoft\\JDK", L"\\hotspot\\MSI", L"Path", false},
    {L"SOFTWARE\\Azul Systems\\Zulu", L"", L"InstallationPath", false},
    {L"SOFTWARE\\BellSoft\\Liberica", L"", L"InstallationPath", false},
};

bool tryRegistryVersion(Search& search, HKEY root, const RegistryLayout& layout,
                        const wchar_t* version) {
    Text subkey(layout.key);
    subkey.append(L"\\").append(version).append(layout.versionSubkey);
    Text home = registryString(root, subkey.c_str(), layout.homeValue);
    if (home.empty()) return false;
    Text origin(root == HKEY_LOCAL_MACHINE ? L"HKLM\\" : L"HKCU\\");
    origin.append(subkey);
    return search.tryHome(home, origin.c_str());
}

bool searchRegistry(Search& search) {
    const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    for (HKEY root : roots) {
        for (const RegistryLayout& layout : registryLayouts) {
            HKEY key;
            if (RegOpenKeyExW(root, layout.key, 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
                ERROR_SUCCESS)
                continue;
            Text current;
            if (layout.hasCurrentVersion) {
                current = registryString(key, nullptr, L"CurrentVersion");
                if (!current.empty() && tryRegistryVersion(search, root, layout, current.c_str())) {
                    RegCloseKey(key);
                    return true;
                }
            }
            // Then every version, the last listed (usually the newest) first.
            DWORD count = 0;
            RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr);
            for (DWORD i = count; i-- > 0;) {
                wchar_t name[256];
                DWORD nameLength = 256;
                if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr,
                                  nullptr) != ERROR_SUCCESS)
                    continue;
                if (!current.empty() && wcscmp(name, current.c_str()) == 0) continue;
                if (tryRegistryVersion(search, root, layout, name)) {
                    RegCloseKey(key);
                    return true;
                }
            }
            RegCloseKey(key);
        }
    }
    return false;
}

bool searchPath(Search& search) {
    Text path = environmentVariable(L"PATH");
    const wchar_t* p = path.c_str();
    while (*p) {
        const wchar_t* end = wcschr(p, L';');
        size_t n = end ? static_cast<size_t>(end - p) : wcslen(p);
        Text directory;
        for (size_t i = 0; i < n; ++i)
            if (p[i] != L'"') directory.append(&p[i], 1);
        // Relative entries would resolve against the current directory.
        if (!directory.empty() && isAbsolute(directory.c_str()) &&
            search.tryFile(joinPath(directory, search.runtime), L"PATH"))
            return true;
        p += n;
        if (*p == L';') ++p;
    }
    return false;
}

bool findJava(Search& search, const Text& exeDir) {
    if (search.tryHome(joinPath(exeDir, L"jre"), L"bundled runtime")) return true;
    if (search.tryHome(joinPath(exeDir, L"runtime"), L"bundled runtime")) return true;
    Text javaHome = environmentVariable(L"JAVA_HOME");
    if (!javaHome.empty()) {
        if (search.tryHome(javaHome, L"JAVA_HOME")) return true;
    } else {
        search.searched.append(L"  JAVA_HOME is not set\r\n");
    }
    if (searchRegistry(search)) return true;
    search.searched.append(L"  the Java homes recorded in the registry\r\n");
    return searchPath(search);
}

// --- The command ---------------------------------------------------------

// The command as tavo wrote it: the bytes of the room up to the first zero,
// in the ANSI code page.
Text readCommand() {
    size_t length = 0;
    while (length < COMMAND_ROOM_SIZE && tavoCommandRoom[length] != 0) ++length;
    char* bytes = static_cast<char*>(malloc(length + 1));
    if (!bytes) ExitProcess(exitCouldNotStart);
    for (size_t i = 0; i < length; ++i) bytes[i] = tavoCommandRoom[i];
    Text command;
    if (length > 0) {
        int n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), nullptr, 0);
        command.reserve(static_cast<size_t>(n));
        MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), command.data, n);
        command.length = static_cast<size_t>(n);
        command.data[command.length] = L'\0';
    }
    free(bytes);
    return command;
}

// The launcher's own arguments: its command line after its program name,
// exactly as given, without the blanks that separate them from the name.
const wchar_t* ownArguments() {
    const wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p) ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

HANDLE javaProcess = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
    // Java gets the same event and decides what it means; the launcher stays
    // to pass its exit code on.
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // The console is going away: give Java the time Windows gives it to shut
    // down before the launcher ends and its job takes Java with it.
    if (javaProcess != nullptr) WaitForSingleObject(javaProcess, 10000);
    return FALSE;
}

bool ownsItsConsole() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

void makeInheritable(HANDLE handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

HANDLE createJob() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    memset(&limits, 0, sizeof limits);
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

int launch() {
    Text command = readCommand();
    if (command.length >= 1 && command.data[0] == L'<') {
        isConsoleKind = true;
        return fail(exitNotConfigured, L"This launcher has not been configured.");
    }

    // The first word names the runtime; the rest are the Java arguments.
    const wchar_t* space = wcschr(command.c_str(), L' ');
    Text runtime;
    runtime.append(command.c_str(), space ? static_cast<size_t>(space - command.c_str())
                                          : command.length);
    const wchar_t* javaArguments = space ? space + 1 : L"";
    if (_wcsicmp(runtime.c_str(), L"javaw.exe") == 0) {
        isConsoleKind = false;
    } else if (_wcsicmp(runtime.c_str(), L"java.exe") != 0) {
        return fail(exitNotConfigured,
                    Text(L"This launcher's command does not start with java.exe or javaw.exe: ")
                        .append(command));
    }

    if (isConsoleKind) {
        SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    } else if (ownsItsConsole()) {
        // Double-clicked: the console was made for this launcher alone.
        FreeConsole();
    }

    Text exeDir = ownDirectory();
    SetEnvironmentVariableW(L"EXEDIR", exeDir.c_str());
    Text expanded = expandEnvironment(Text(javaArguments));

    Search search;
    search.runtime = runtime.c_str();
    if (!findJava(search, exeDir)) {
        Text message(L"Java was not found. Searched, in this order:\r\n");
        message.append(search.searched);
        message.append(L"Install Java, set JAVA_HOME, or put a Java runtime in ");
        message.append(joinPath(exeDir, L"jre"));
        message.append(L".");
        return fail(exitJavaNotFound, message);
    }

    Text commandLine(L"\"");
    commandLine.append(search.found).append(L"\"");
    if (!expanded.empty()) commandLine.append(L" ").append(expanded);
    const wchar_t* own = ownArguments();
    if (*own) commandLine.append(L" ").append(own);

    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    makeInheritable(startup.hStdInput);
    makeInheritable(startup.hStdOutput);
    makeInheritable(startup.hStdError);

    PROCESS_INFORMATION process;
    memset(&process, 0, sizeof process);
    if (!CreateProcessW(search.found.c_str(), commandLine.data, nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED, nullptr, nullptr, &startup, &process)) {
        DWORD error = GetLastError();
        wchar_t code[16];
        _ultow(error, code, 10);
        return fail(exitCouldNotStart, Text(L"Java could not be started: ")
                                           .append(search.found)
                                           .append(L" (error ")
                                           .append(code)
                                           .append(L")"));
    }

    // Java ends with the launcher; where the launcher already runs in a job
    // that allows no other, Java simply runs without one.
    HANDLE job = createJob();
    if (job && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    javaProcess = process.hProcess;
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.hProcess, &exitCode)) exitCode = exitCouldNotStart;
    // The process handle stays open: a console event handler may still be
    // waiting on it. Ending the launcher closes it, and the job.
    return static_cast<int>(exitCode);
}

}  // namespace

int wmain() {
    ExitProcess(static_cast<UINT>(launch()));
}
