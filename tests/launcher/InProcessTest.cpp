// The in-process mode's check of the runtime's jli.dll: the machine its PE
// header names.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "products/launcher/InProcess.h"
#include "util/Coding.h"
#include "windows/pe/PeFormat.h"

using namespace launcher;
namespace format = windows::pe::format;

namespace {

// Gives the first 4096 bytes of the running test program, a real PE file for the cases to alter. A
// short or failed read shows as a shorter string, which the caller's size assertion catches.
std::string ownHeaders() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

// Each case writes altered headers to a file and has peMachine read it; whatever does not lead to
// a machine field must give 0. The first case expects the tests themselves to be built for x64.
TEST(InProcessTest, TheMachineIsReadFromThePeHeaderOrNotAtAll) {
    const std::string own = ownHeaders();
    ASSERT_EQ(4096u, own.size());
    // The DOS header stores the offset of the PE signature, and the machine field lies in the file
    // header right behind that signature.
    const uint32_t signature = util::coding::decodeFixed32(&own[format::dos::newHeaderPointer]);
    const size_t machine = signature + format::signatureSize + format::file::machine;
    // Overwrites as many bytes as it is given, so the size and all other offsets stay the same.
    auto with = [&](size_t at, const std::string& bytes) {
        std::string changed = own;
        changed.replace(at, bytes.size(), bytes);
        return changed;
    };
    // Numbers are stored low byte first: 4C 01 is 0x14C. The pointer FF 0F 00 00 is 4095, the last
    // byte of the 4096, so no signature fits there. Literals with zero bytes need their length
    // spelled out, or they would end at the first zero.
    const struct {
        const char* what;
        std::string bytes;
        unsigned short machine;
    } cases[] = {
        {"as built", own, 0x8664},
        {"built for x86", with(machine, std::string("\x4C\x01", 2)), 0x14C},
        {"built for ARM64", with(machine, std::string("\x64\xAA", 2)), 0xAA64},
        {"no MZ", with(0, "ZM"), 0},
        {"no PE signature", with(signature, "PX"), 0},
        {"a signature past the end",
         with(format::dos::newHeaderPointer, std::string("\xFF\x0F\0\0", 4)), 0},
        {"a signature far past the end",
         with(format::dos::newHeaderPointer, std::string("\0\0\0\x80", 4)), 0},
        {"cut before the machine", own.substr(0, machine + 1), 0},
        {"cut inside the DOS header", own.substr(0, format::dos::headerSize - 1), 0},
        {"empty", std::string(), 0},
    };
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test runs that overlap from writing to the same file.
    const std::wstring path =
        std::wstring(temp) + L"tavo-pe-" + std::to_wstring(GetCurrentProcessId()) + L".dll";
    for (const auto& c : cases) {
        // CREATE_ALWAYS empties the file left by the case before; otherwise the shorter cases
        // would keep its tail.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        WriteFile(file, c.bytes.data(), static_cast<DWORD>(c.bytes.size()), &written, nullptr);
        CloseHandle(file);
        EXPECT_EQ(c.machine, peMachine(Text(path.c_str()))) << c.what;
    }
    DeleteFileW(path.c_str());
    EXPECT_EQ(0, peMachine(Text(path.c_str()))) << "missing";
}

}  // namespace
