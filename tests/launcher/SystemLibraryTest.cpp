// DLLs loaded from the system folder by full path, and the functions taken
// from them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "products/launcher/SystemLibrary.h"

using namespace launcher;

namespace {

// Loads libraries by bare name and compares the path Windows reports with the system folder, then
// looks up functions in a loaded library.
TEST(SystemLibraryTest, LoadsFromTheSystemFolderOnly) {
    wchar_t system[MAX_PATH];
    ASSERT_NE(0u, GetSystemDirectoryW(system, MAX_PATH));
    static const struct {
        const wchar_t* name;
        bool loads;
    } cases[] = {
        {L"version.dll", true},
        {L"ole32.dll", true},
        {L"tavo-no-such-library.dll", false},
    };
    for (const auto& c : cases) {
        const HMODULE module = loadSystemLibrary(c.name);
        EXPECT_EQ(c.loads, module != nullptr) << c.name;
        if (!module) continue;
        wchar_t path[MAX_PATH];
        ASSERT_NE(0u, GetModuleFileNameW(module, path, MAX_PATH)) << c.name;
        // The comparison ignores case, since the reported path may be spelled differently from the
        // folder and the name given here.
        EXPECT_EQ(0, _wcsicmp((std::wstring(system) + L"\\" + c.name).c_str(), path)) << path;
    }
}

// A null module gives a null function, so the result of loadSystemLibrary can be passed on
// unchecked and only the function tested.
TEST(SystemLibraryTest, AnExportIsNullWithoutTheLibraryOrTheName) {
    const HMODULE version = loadSystemLibrary(L"version.dll");
    ASSERT_NE(nullptr, version);
    EXPECT_NE(nullptr, exported<FARPROC>(version, "VerQueryValueW"));
    EXPECT_EQ(nullptr, exported<FARPROC>(version, "TavoNoSuchFunction"));
    EXPECT_EQ(nullptr, exported<FARPROC>(nullptr, "VerQueryValueW"));
}

}  // namespace
