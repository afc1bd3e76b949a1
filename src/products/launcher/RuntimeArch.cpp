/*
 * Finds the architecture of a runtime and of the machine, and ranks architectures by preference.
 * PE machine numbers, OS_ARCH texts and setting names are all turned into Arch, with unknown for
 * what is not recognised, so that callers compare one type. archPreference fills an order, and
 * archRank turns a place in it into a number to sort by, lower being preferred.
 */
#include "products/launcher/RuntimeArch.h"

#include <windows.h>

#include "products/CommandRoomFormat.h"
#include "products/launcher/InProcess.h"
#include "products/launcher/JavaSearch.h"
#include "products/launcher/SystemLibrary.h"

namespace launcher {

namespace {

// The machine numbers of the PE format, which IsWow64Process2 reports too.
const unsigned short machineI386 = 0x014c;
const unsigned short machineAmd64 = 0x8664;
const unsigned short machineArm64 = 0xaa64;

// Compares whole texts and lowers only the letters A to Z of value, so ascii must be written in
// lower case: "AMD64" equals "amd64", but "amd64x" does not.
bool is(const Text& value, const char* ascii) {
    size_t i = 0;
    for (; ascii[i]; ++i) {
        if (i >= value.length) return false;
        wchar_t c = value.data[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != static_cast<wchar_t>(ascii[i])) return false;
    }
    return i == value.length;
}

}  // namespace

const wchar_t* archName(Arch arch) {
    switch (arch) {
        case Arch::x86:
            return L"x86";
        case Arch::x64:
            return L"x64";
        case Arch::arm64:
            return L"ARM64";
        default:
            return L"of unknown architecture";
    }
}

Arch archOfMachine(unsigned short machine) {
    switch (machine) {
        case machineI386:
            return Arch::x86;
        case machineAmd64:
            return Arch::x64;
        case machineArm64:
            return Arch::arm64;
        default:
            return Arch::unknown;
    }
}

Arch archOfReleaseValue(const Text& value) {
    if (is(value, "x86_64") || is(value, "amd64")) return Arch::x64;
    if (is(value, "aarch64") || is(value, "arm64")) return Arch::arm64;
    if (is(value, "x86") || is(value, "i386") || is(value, "i586") || is(value, "i686"))
        return Arch::x86;
    return Arch::unknown;
}

Arch runtimeArch(const Text& path) {
    // The release file is read only when the header gives no known architecture.
    const Arch fromHeader = archOfMachine(peMachine(path));
    if (fromHeader != Arch::unknown) return fromHeader;
    Text value;
    return readRuntimeRelease(path, "OS_ARCH", value) ? archOfReleaseValue(value) : Arch::unknown;
}

Arch nativeArch() {
    // Windows 10 1709 and later tell the machine's own; GetNativeSystemInfo
    // tells an emulated x64 process AMD64 on an ARM64 machine.
    typedef BOOL(WINAPI * Wow64Function)(HANDLE, USHORT*, USHORT*);
    // Looked up at run time, because an import of it would keep the launcher from loading on a
    // Windows without it.
    const auto wow64 =
        exported<Wow64Function>(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2");
    USHORT process = 0;
    USHORT machine = 0;
    // machine receives the native machine; process, the emulated one, is not used.
    if (wow64 && wow64(GetCurrentProcess(), &process, &machine)) return archOfMachine(machine);
    SYSTEM_INFO info;
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_AMD64:
            return Arch::x64;
        case PROCESSOR_ARCHITECTURE_ARM64:
            return Arch::arm64;
        case PROCESSOR_ARCHITECTURE_INTEL:
            return Arch::x86;
        default:
            return Arch::unknown;
    }
}

bool machineRuns(Arch machine, Arch arch) {
    switch (machine) {
        case Arch::arm64:
            return true;
        case Arch::x64:
            // An unknown architecture passes here and for x86, so a runtime is not ruled out just
            // because it could not be identified.
            return arch != Arch::arm64;
        case Arch::x86:
            return arch == Arch::x86 || arch == Arch::unknown;
        default:
            return true;
    }
}

size_t archPreference(const Text& setting, Arch machine, Arch (&order)[3]) {
    size_t count = 0;
    if (setting.empty()) {
        if (machine != Arch::arm64) return 0;
        order[0] = Arch::arm64;
        order[1] = Arch::x64;
        order[2] = Arch::x86;
        return 3;
    }
    const wchar_t* p = setting.c_str();
    while (*p && count < 3) {
        const wchar_t* end = wcschr(p, L',');
        const size_t n = end ? static_cast<size_t>(end - p) : wcslen(p);
        Text name;
        name.append(p, n);
        const Arch arch = is(name, products::room::arch::x64)     ? Arch::x64
                          : is(name, products::room::arch::arm64) ? Arch::arm64
                          : is(name, products::room::arch::x86)   ? Arch::x86
                                                                  : Arch::unknown;
        // Unknown names take no place: "foo,x64" gives a count of 1 with x64 first. Entries of
        // order from the count on are not set.
        if (arch != Arch::unknown) order[count++] = arch;
        p += n;
        if (*p == L',') ++p;
    }
    return count;
}

size_t archRank(Arch arch, const Arch* order, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (order[i] == arch) return i;
    // With arm64, x64 as the order, x86 ranks 2, behind both. With a count of 0 everything ranks
    // 0, so the rank changes nothing.
    return count;
}

}  // namespace launcher
