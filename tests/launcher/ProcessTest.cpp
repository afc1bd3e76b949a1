// What a child started with inheritance on gets of the launcher's handles.
#include <gtest/gtest.h>
#include <windows.h>

#include "products/launcher/OwnedHandle.h"
#include "products/launcher/Process.h"

using namespace launcher;

namespace {

// Makes events with and without the inherit flag, passes two of them to inheritOnly and reads the
// flags back, so no child has to be started.
HANDLE inheritableEvent() {
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, TRUE};
    return CreateEventW(&attributes, TRUE, FALSE, nullptr);
}

// A closed handle gives false here too.
bool isInheritable(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT);
}

TEST(ProcessTest, OnlyTheKeptHandlesStayInheritable) {
    const OwnedHandle kept(inheritableEvent());
    const OwnedHandle other(inheritableEvent());
    const OwnedHandle alsoKept(inheritableEvent());
    const OwnedHandle notInheritable(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(isInheritable(kept.get()) && isInheritable(other.get()));
    const HANDLE keep[] = {kept.get(), alsoKept.get()};
    inheritOnly(keep, 2);
    EXPECT_TRUE(isInheritable(kept.get()));
    EXPECT_TRUE(isInheritable(alsoKept.get()));
    EXPECT_FALSE(isInheritable(other.get()));
    EXPECT_FALSE(isInheritable(notInheritable.get()));
    // The handles themselves stay open.
    DWORD flags = 0;
    // Since isInheritable cannot tell a closed handle from one that is merely not inherited, the
    // handle is queried once more.
    EXPECT_TRUE(GetHandleInformation(other.get(), &flags));
}

}  // namespace
