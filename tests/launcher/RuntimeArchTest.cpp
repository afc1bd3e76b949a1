// The architectures of runtimes and machines, and the launcher's order of
// preference among them.
#include <gtest/gtest.h>

#include <string>

#include "products/launcher/RuntimeArch.h"

using namespace launcher;

namespace {

// Checks how architecture names and machine numbers map to Arch, and how a setting and the machine
// give the order in which runtimes are preferred. Names match in full, so x86_6 and x64 with a
// blank after it are unknown.
TEST(RuntimeArchTest, ReleaseFilesNameTheArchitectureInTheirOwnWords) {
    const struct {
        const wchar_t* value;
        Arch arch;
    } cases[] = {
        {L"x86_64", Arch::x64},    {L"amd64", Arch::x64},     {L"AMD64", Arch::x64},
        {L"aarch64", Arch::arm64}, {L"arm64", Arch::arm64},   {L"x86", Arch::x86},
        {L"i386", Arch::x86},      {L"i586", Arch::x86},      {L"i686", Arch::x86},
        {L"", Arch::unknown},      {L"x86_6", Arch::unknown}, {L"sparcv9", Arch::unknown},
        {L"x64 ", Arch::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(c.arch), int(archOfReleaseValue(Text(c.value)))) << c.value;
    EXPECT_EQ(int(Arch::x86), int(archOfMachine(0x014c)));
    EXPECT_EQ(int(Arch::x64), int(archOfMachine(0x8664)));
    EXPECT_EQ(int(Arch::arm64), int(archOfMachine(0xaa64)));
    EXPECT_EQ(int(Arch::unknown), int(archOfMachine(0x01c4)));  // ARMv7
}

// A setting is taken in its own order whatever the machine. Without one, only the ARM64 row gets a
// preference; the x64 row gets a count of 0.
TEST(RuntimeArchTest, ThePreferenceIsTheSettingOrOnArm64MachinesArm64First) {
    const struct {
        const wchar_t* setting;
        Arch machine;
        std::wstring order;  // the names, joined
    } cases[] = {
        {L"", Arch::x64, L""},
        {L"", Arch::arm64, L"ARM64 x64 x86"},
        {L"x64", Arch::arm64, L"x64"},
        {L"x86,x64", Arch::x64, L"x86 x64"},
        {L"arm64,x64,x86", Arch::x64, L"ARM64 x64 x86"},
    };
    for (const auto& c : cases) {
        Arch order[3];
        const size_t count = archPreference(Text(c.setting), c.machine, order);
        std::wstring names;
        // Only the first count entries are read, as a shorter preference need not fill the array.
        for (size_t i = 0; i < count; ++i)
            names += (i ? L" " : L"") + std::wstring(archName(order[i]));
        EXPECT_EQ(c.order, names) << c.setting;
        // An architecture outside the list ranks as count, just behind the last preferred one,
        // whose rank is count - 1.
        EXPECT_EQ(count, archRank(Arch::unknown, order, count)) << c.setting;
    }
}

// An unknown architecture counts as runnable, so a runtime is not ruled out merely because its
// architecture could not be read.
TEST(RuntimeArchTest, AMachineRunsItsOwnAndWhatItEmulates) {
    const struct {
        Arch machine;
        Arch arch;
        bool runs;
    } cases[] = {
        {Arch::x64, Arch::x64, true},     {Arch::x64, Arch::x86, true},
        {Arch::x64, Arch::arm64, false},  {Arch::x64, Arch::unknown, true},
        {Arch::arm64, Arch::arm64, true}, {Arch::arm64, Arch::x64, true},
        {Arch::arm64, Arch::x86, true},   {Arch::x86, Arch::x64, false},
        {Arch::x86, Arch::x86, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.runs, machineRuns(c.machine, c.arch))
            << archName(c.machine) << " " << archName(c.arch);
}

}  // namespace
