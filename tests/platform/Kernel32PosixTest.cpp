// The interrupts of Kernel32Posix.cpp: SIGINT, SIGTERM and SIGHUP remove the
// listed files and end the process with 128 + the signal; a deferred one waits.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "platform/Kernel32.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Each signal is raised inside EXPECT_EXIT, in a child process, so the handlers and the list set
// there never reach the test runner. Files are shared between the two, which lets the parent check
// afterwards what the child left. The _Exit(0) after a raise is reached only if the signal did not
// end the child, and fails the expected status.
class InterruptTest : public ::testing::Test {
protected:
    testing_support::ScratchDirectory scratch;
};

TEST_F(InterruptTest, ASignalRemovesTheListedFilesAndEndsTheRun) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // Made anew each round, since the previous child removed a.new.
        testing_support::writeFile("a.new", "a");
        testing_support::writeFile("kept", "k");
        EXPECT_EXIT(
            {
                platform::removeOnInterrupt({"a.new", "b.new"});
                // b.new is made after the list: it goes too.
                testing_support::writeFile("b.new", "b");
                raise(signal);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(128 + signal), "")
            << signal;
        EXPECT_FALSE(fs::exists("a.new")) << signal;
        EXPECT_FALSE(fs::exists("b.new")) << signal;
        EXPECT_TRUE(fs::exists("kept")) << signal;
    }
}

TEST_F(InterruptTest, ADeferredSignalWaitsForTheStepsToEnd) {
    testing_support::writeFile("a.new", "a");
    EXPECT_EXIT(
        {
            platform::removeOnInterrupt({"a.new"});
            {
                platform::InterruptsDeferred deferred;
                {
                    platform::InterruptsDeferred nested;
                    raise(SIGTERM);
                }
                // Still deferred: the outer one lives.
                fs::rename("a.new", "a.exe");
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
    // The exit code is 143 even if the signal fires when the inner scope ends; this file shows
    // that the rename came first.
    EXPECT_TRUE(fs::exists("a.exe"));
}

// KilledBySignal needs death by the signal itself; a handler exiting with 143 would not match.
TEST_F(InterruptTest, AnEmptyListGivesTheSignalItsUsualEffect) {
    testing_support::writeFile("a.new", "a");
    EXPECT_EXIT(
        {
            platform::removeOnInterrupt({"a.new"});
            platform::removeOnInterrupt({});
            raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(fs::exists("a.new"));
}

}  // namespace
