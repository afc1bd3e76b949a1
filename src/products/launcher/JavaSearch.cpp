/*
 * Builds the ordered list of Java runtimes to try, and works out the Java home and release-file
 * values that belong to a given runtime. listCandidates visits the places in priority order and
 * hands each path to addCandidate, which keeps the first of equal paths; registry homes are
 * collected and sorted before they join the list. Candidates are added without a check that they
 * exist. For a given runtime, runtimeHomes opens it and derives homes from its path, and
 * readRuntimeRelease searches their release files in that order. Results go into the caller's Text
 * and List arguments.
 */
#include "products/launcher/JavaSearch.h"

#include <string.h>
#include <windows.h>

#include "products/launcher/OwnedHandle.h"

namespace launcher {

int versionAgainstRange(const Text& version, const Text& minimum, const Text& maximum) {
    // Both bounds are parsed even when empty, but an empty one is passed on as a null pointer, so
    // whatever an empty text parses to does not act as a limit.
    const JavaVersion low = parseJavaVersion(minimum.c_str());
    const JavaVersion high = parseJavaVersion(maximum.c_str());
    return products::versionAgainstRange(parseJavaVersion(version.c_str()),
                                         minimum.empty() ? nullptr : &low,
                                         maximum.empty() ? nullptr : &high);
}

namespace {

// The path of the open file, links resolved; empty when the system cannot
// tell (some network shares and RAM disks).
Text finalPath(HANDLE file) {
    Text resolved;
    resolved.reserve(32768);
    const DWORD n = GetFinalPathNameByHandleW(file, resolved.data, 32768, FILE_NAME_NORMALIZED);
    // A return of 32768 or more is the size needed, not a length written, so it counts as failure
    // just as 0 does.
    resolved.setLength(n > 0 && n < 32768 ? n : 0);
    // \\?\C:\... and \\?\UNC\server\... back to the usual forms.
    Text usual;
    // The UNC prefix is tested first because it also begins with the shorter one.
    // \\?\UNC\server\share becomes \\server\share; the shorter test would leave UNC\server\share.
    if (wcsncmp(resolved.c_str(), L"\\\\?\\UNC\\", 8) == 0)
        usual.append(L"\\\\").append(resolved.c_str() + 8);
    else if (wcsncmp(resolved.c_str(), L"\\\\?\\", 4) == 0)
        usual.append(resolved.c_str() + 4);
    else
        usual = resolved;
    return usual;
}

// The full path that the system opens for path; empty when it has none.
Text fullPath(const Text& path) {
    Text full;
    // The first call returns the size with the terminating null, the second the length without it.
    // Success therefore means n < needed; a larger n means the path no longer fits, and the result
    // is left empty.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return full;
    full.reserve(needed);
    const DWORD n = GetFullPathNameW(path.c_str(), needed, full.data, nullptr);
    full.setLength(n > 0 && n < needed ? n : 0);
    return full;
}

}  // namespace

// Cuts the text at its last backslash twice: C:\jdk\bin\java.exe becomes C:\jdk\bin, then C:\jdk.
// bin\java.exe fails on the second cut, and \bin\java.exe fails the final test because nothing
// remains. home is the working buffer, so its content counts only when the result is true.
bool homeOfRuntime(const Text& runtimePath, Text& home) {
    home = runtimePath;
    for (int up = 0; up < 2; ++up) {
        wchar_t* slash = home.data ? wcsrchr(home.data, L'\\') : nullptr;
        if (!slash) return false;
        home.setLength(static_cast<size_t>(slash - home.data));
    }
    return !home.empty();
}

void runtimeHomesOf(const Text& finalPath, const Text& fullPath, const Text& written,
                    List<Text>& homes) {
    const Text* paths[] = {&finalPath, &fullPath, &written};
    for (const Text* each : paths) {
        // With a resolved path the loop stops after its first entry, so the folder of a link is
        // not offered as a home. With an empty finalPath the first entry yields no home and the
        // other two are tried.
        if (!finalPath.empty() && each != &finalPath) break;
        Text home;
        if (!homeOfRuntime(*each, home)) continue;
        bool seen = false;
        for (size_t i = 0; i < homes.count; ++i) seen = seen || homes[i] == home.c_str();
        if (!seen) homes.add(home);
    }
}

void runtimeHomes(const Text& path, List<Text>& homes) {
    // Access 0 is enough to ask for the path of an open file without reading it. The handle must
    // stay open while finalPath uses it. When the open fails, homes is left as it was.
    const OwnedHandle file(
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.valid()) runtimeHomesOf(finalPath(file.get()), fullPath(path), path, homes);
}

bool runtimeHome(const Text& path, Text& home) {
    List<Text> homes;
    runtimeHomes(path, homes);
    if (homes.count == 0) return false;
    home = homes[0];
    return true;
}

namespace {

// The value of key="value" in the release file of home.
bool readReleaseValue(const Text& home, const char* key, Text& value) {
    const Text release = joinPath(home, L"release");
    const OwnedHandle file(CreateFileW(release.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    // At most 8191 bytes are examined, which leaves room for the null that strstr and strchr need.
    // A value whose closing quote lies beyond them counts as not found.
    char bytes[8192];
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes, sizeof bytes - 1, &got, nullptr)) return false;
    bytes[got] = 0;
    const size_t keyLength = strlen(key);
    const char* found = bytes;
    // The key at a line's start, then ="
    while ((found = strstr(found, key)) != nullptr) {
        // A match inside a longer name is passed over: for JAVA_VERSION, a line starting
        // JAVA_VERSION_DATE= has _ at index 12 where = is needed. Testing found == bytes first
        // keeps found[-1] from reading before the buffer.
        if ((found == bytes || found[-1] == '\n') && found[keyLength] == '=' &&
            found[keyLength + 1] == '"')
            break;
        found += keyLength;
    }
    if (!found) return false;
    const char* start = found + keyLength + 2;
    const char* end = strchr(start, '"');
    if (!end || end == start) return false;
    // Going through unsigned char maps bytes from 0x80 up to U+0080 to U+00FF; a signed char would
    // be sign-extended, turning 0xE9 into 0xFFE9.
    for (const char* c = start; c < end; ++c)
        value.append(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    return true;
}

}  // namespace

bool readRuntimeRelease(const Text& path, const char* key, Text& value) {
    // readReleaseValue appends, so value is emptied once here. It appends only when it is about to
    // return true, so a home that fails leaves nothing behind for the next one.
    value.setLength(0);
    List<Text> homes;
    runtimeHomes(path, homes);
    for (size_t i = 0; i < homes.count; ++i) {
        if (readReleaseValue(homes[i], key, value)) return true;
    }
    return false;
}

bool readRuntimeVersion(const Text& path, Text& version) {
    return readRuntimeRelease(path, "JAVA_VERSION", version);
}

bool isAbsolute(const wchar_t* path) {
    // Each test reads the next character only after the one before it matched, so a short text is
    // not read past its null. C:\jdk and \\server\share pass; C:jdk and \jdk do not, since they
    // depend on the current directory or drive.
    if (path[0] == L'\\' && path[1] == L'\\') return true;
    return ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
           path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

bool isFile(const Text& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

Text joinPath(const Text& directory, const wchar_t* rest) {
    Text path(directory);
    if (!path.empty() && path.last() != L'\\' && path.last() != L'/') path.append(L'\\');
    path.append(rest);
    return path;
}

Text unquoted(const Text& value) {
    // The minimum length of 2 keeps a lone quote from counting as both the opening and the closing
    // one.
    if (value.length >= 2 && value.data[0] == L'"' && value.last() == L'"') {
        Text inner;
        inner.append(value.data + 1, value.length - 2);
        return inner;
    }
    return value;
}

namespace {

Text registryString(HKEY key, const wchar_t* subkey, const wchar_t* name, REGSAM view) {
    Text value;
    HKEY opened;
    if (RegOpenKeyExW(key, subkey, 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
        return value;
    DWORD bytes = 0;
    // The first call asks for the size in bytes, the second fetches the text. If the value grew in
    // between, the second call fails and the result is empty. RegGetValueW terminates the strings
    // it returns, so wcslen finds the end.
    if (RegGetValueW(opened, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) ==
            ERROR_SUCCESS &&
        bytes > 0) {
        value.reserve(bytes / sizeof(wchar_t) + 1);
        if (RegGetValueW(opened, nullptr, name, RRF_RT_REG_SZ, nullptr, value.data, &bytes) ==
            ERROR_SUCCESS)
            value.setLength(wcslen(value.data));
        else
            value.setLength(0);
    }
    RegCloseKey(opened);
    return value;
}

// Installers record Java homes in version subkeys of these keys; the value
// names where a home stands differ by vendor.
struct RegistryLayout {
    const wchar_t* key;
    const wchar_t* versionSubkey;  // appended to each version's key, or empty
    const wchar_t* homeValue;
};

const RegistryLayout registryLayouts[] = {
    {L"SOFTWARE\\JavaSoft\\JDK", L"", L"JavaHome"},
    {L"SOFTWARE\\JavaSoft\\Java Runtime Environment", L"", L"JavaHome"},
    {L"SOFTWARE\\JavaSoft\\Java Development Kit", L"", L"JavaHome"},
    {L"SOFTWARE\\Eclipse Adoptium\\JDK", L"\\hotspot\\MSI", L"Path"},
    {L"SOFTWARE\\Eclipse Adoptium\\JRE", L"\\hotspot\\MSI", L"Path"},
    {L"SOFTWARE\\Eclipse Foundation\\JDK", L"\\hotspot\\MSI", L"Path"},
    {L"SOFTWARE\\Microsoft\\JDK", L"\\hotspot\\MSI", L"Path"},
    {L"SOFTWARE\\Azul Systems\\Zulu", L"", L"InstallationPath"},
    {L"SOFTWARE\\BellSoft\\Liberica", L"", L"InstallationPath"},
};

// A registry entry on its way to becoming a candidate. version is parsed from the subkey's name,
// not read from the home, and serves the sorting.
struct RegisteredHome {
    JavaVersion version;
    bool wow64 = false;  // from the 32-bit view: a 32-bit Java
    Text home;
    Text origin;
};

void readLayout(HKEY root, REGSAM view, const RegistryLayout& layout, List<RegisteredHome>& homes) {
    HKEY key;
    if (RegOpenKeyExW(root, layout.key, 0, KEY_ENUMERATE_SUB_KEYS | view, &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // RegEnumKeyExW overwrites nameLength with the length it found, so it is set anew on each
        // pass. 256 holds the longest key name, 255 characters, and its null.
        DWORD nameLength = 256;
        const LONG result =
            RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS) continue;
        Text subkey(layout.key);
        subkey.append(L'\\').append(name).append(layout.versionSubkey);
        RegisteredHome found;
        found.home = unquoted(registryString(root, subkey.c_str(), layout.homeValue, view));
        if (found.home.empty()) continue;
        found.version = parseJavaVersion(name);
        found.wow64 = view == KEY_WOW64_32KEY;
        found.origin = Text(root == HKEY_LOCAL_MACHINE ? L"HKLM\\" : L"HKCU\\");
        found.origin.append(subkey).append(found.wow64 ? L", 32-bit view" : L", 64-bit view");
        homes.add(found);
    }
    RegCloseKey(key);
}

// Whether a comes after b: a 32-bit Java after every 64-bit one, then the
// older after the newer.
bool comesAfter(const RegisteredHome& a, const RegisteredHome& b) {
    // Bitness decides before version: a 64-bit 8 precedes a 32-bit 21. Equal entries give false,
    // which sortForSearch needs to keep their order.
    if (a.wow64 != b.wow64) return a.wow64;
    return compareJavaVersions(a.version, b.version) < 0;
}

// 64-bit first, each bitness newest first; among equals the order of
// reading stays.
void sortForSearch(List<RegisteredHome>& homes) {
    for (size_t i = 1; i < homes.count; ++i) {
        // Moving entries up overwrites slot i, hence the copy. With 64-bit versions 8, 17, 11,
        // first 17 passes 8, then 11 passes 8 and stops at 17, giving 17, 11, 8.
        RegisteredHome moving = homes[i];
        size_t j = i;
        while (j > 0 && comesAfter(homes[j - 1], moving)) {
            homes[j] = homes[j - 1];
            --j;
        }
        homes[j] = moving;
    }
}

void addCandidate(List<Candidate>& candidates, const Text& path, const wchar_t* origin,
                  Place place) {
    // Paths are compared without regard to case, and the earlier entry keeps its origin and place.
    // An empty path marks a note and skips the comparison, so notes do not displace each other.
    for (size_t i = 0; i < candidates.count && !path.empty(); ++i) {
        if (_wcsicmp(candidates[i].path.c_str(), path.c_str()) == 0) return;
    }
    Candidate candidate;
    candidate.path = path;
    candidate.origin = Text(origin);
    candidate.place = place;
    candidates.add(candidate);
}

void addHome(List<Candidate>& candidates, const Text& home, const wchar_t* runtime,
             const wchar_t* origin, Place place) {
    addCandidate(candidates, joinPath(joinPath(home, L"bin"), runtime), origin, place);
}

}  // namespace

void listCandidates(const wchar_t* runtime, const Text& exeDir, List<Candidate>& candidates) {
    addHome(candidates, joinPath(exeDir, L"jre"), runtime, L"bundled runtime", Place::bundled);
    addHome(candidates, joinPath(exeDir, L"runtime"), runtime, L"bundled runtime", Place::bundled);

    const Text javaHome = unquoted(environmentVariable(L"JAVA_HOME"));
    if (!javaHome.empty())
        addHome(candidates, javaHome, runtime, L"JAVA_HOME", Place::javaHome);
    else
        addCandidate(candidates, Text(), L"JAVA_HOME is not set", Place::javaHome);

    // Homes from both roots, both views and all layouts are gathered before sorting, so the order
    // holds across them. Among equals, HKEY_LOCAL_MACHINE stays ahead of HKEY_CURRENT_USER because
    // it is read first.
    List<RegisteredHome> homes;
    const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    const REGSAM views[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
    for (HKEY root : roots)
        for (REGSAM view : views)
            for (const RegistryLayout& layout : registryLayouts)
                readLayout(root, view, layout, homes);
    sortForSearch(homes);
    for (size_t i = 0; i < homes.count; ++i)
        addHome(candidates, homes[i].home, runtime, homes[i].origin.c_str(), Place::registry);
    if (homes.count == 0)
        addCandidate(candidates, Text(), L"no Java homes in the registry", Place::registry);

    const Text path = environmentVariable(L"PATH");
    const wchar_t* p = path.c_str();
    while (*p) {
        const wchar_t* end = wcschr(p, L';');
        const size_t n = end ? static_cast<size_t>(end - p) : wcslen(p);
        Text directory;
        for (size_t i = 0; i < n; ++i)
            if (p[i] != L'"') directory.append(p[i]);
        // Relative entries would resolve against the current directory.
        if (!directory.empty() && isAbsolute(directory.c_str()))
            addCandidate(candidates, joinPath(directory, runtime), L"PATH", Place::path);
        // p now stands on a semicolon or on the final null. Stepping over the semicolon only when
        // it is there keeps the loop from running past the end.
        p += n;
        if (*p == L';') ++p;
    }
}

}  // namespace launcher
