// The names under which launchers of one single-instance name find each
// other.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "launcher/LauncherTestSupport.h"
#include "products/launcher/SingleInstance.h"

using namespace launcher;

namespace {

const wchar_t sid[] = L"S-1-5-21-3623811015-3361044348-30300820-1013";

TEST(SingleInstanceTest, ANameStandsInTheObjectNamesWhileTheyFitTheLimit) {
    const std::wstring prefix = str(singleInstancePrefix(Text(sid), Text(L"Caf\u00e9 App"), 7));
    EXPECT_EQ(std::wstring(L"Local\\tavo-") + sid + L"-Caf\u00e9 App-", prefix);
    // The longest name tavo accepts, with the longest SID Windows writes
    // (15 sub-authorities), still makes names Windows takes, each its own.
    std::wstring longSid = L"S-1-5";
    for (int i = 0; i < 15; ++i) longSid += L"-4294967295";
    const std::wstring longName(200, L'n');
    const struct {
        std::wstring sid;
        std::wstring name;
    } cases[] = {{sid, longName}, {longSid, longName}, {longSid, L"short"}};
    std::wstring previous;
    for (const auto& c : cases) {
        const std::wstring made =
            str(singleInstancePrefix(Text(c.sid.c_str()), Text(c.name.c_str()), 7)) + L"running";
        EXPECT_LT(made.size(), size_t(MAX_PATH)) << made;
        EXPECT_EQ(0u, made.find(L"Local\\tavo-" + c.sid + L"-")) << made;
        EXPECT_NE(previous, made);
        previous = made;
        // Windows takes it as an object's name.
        HANDLE mutex = CreateMutexW(nullptr, FALSE, made.c_str());
        EXPECT_NE(nullptr, mutex) << made << " error " << GetLastError();
        if (mutex) CloseHandle(mutex);
    }
    // Two long names that differ in one character stay apart.
    std::wstring other = longName;
    other[100] = L'm';
    EXPECT_NE(str(singleInstancePrefix(Text(sid), Text(longName.c_str()), 7)),
              str(singleInstancePrefix(Text(sid), Text(other.c_str()), 7)));
}

}  // namespace
