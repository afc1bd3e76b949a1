// The processor architecture of a Java runtime and of the machine, and the
// order in which the launcher prefers them (the arch setting, or on an
// ARM64 machine its own first).
#ifndef TAVO_PRODUCTS_LAUNCHER_RUNTIMEARCH_H
#define TAVO_PRODUCTS_LAUNCHER_RUNTIMEARCH_H

#include <stddef.h>

#include "products/launcher/Text.h"

namespace launcher {

enum class Arch : unsigned char { unknown, x86, x64, arm64 };

// As users read it: x86, x64, ARM64; "of unknown architecture".
const wchar_t* archName(Arch arch);

// The architecture of a PE file's machine field.
Arch archOfMachine(unsigned short machine);

// The architecture a release file's OS_ARCH names: x86_64 or amd64, aarch64
// or arm64, x86, i386, i586 or i686.
Arch archOfReleaseValue(const Text& value);

// The architecture of the runtime at path (bin\java.exe): from its PE
// header, else from its home's release file.
Arch runtimeArch(const Text& path);

// The machine's own architecture, also for a process that runs emulated.
Arch nativeArch();

// Whether a machine of architecture machine runs programs of arch.
bool machineRuns(Arch machine, Arch arch);

// The architectures in order of preference: those of setting (the room's
// arch, names separated by commas), or without it, on an ARM64 machine,
// ARM64, x64, x86. The count; 0: no preference, every runtime in search
// order.
size_t archPreference(const Text& setting, Arch machine, Arch (&order)[3]);

// Where arch stands in order (count for "not in it").
size_t archRank(Arch arch, const Arch* order, size_t count);

}  // namespace launcher

#endif
