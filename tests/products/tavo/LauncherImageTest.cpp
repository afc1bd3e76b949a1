#include <gtest/gtest.h>

#include "exceptions/IllegalArgumentException.h"
#include "products/tavo/tavo.h"
#include "support/TestSupport.h"

using tavo::patchLauncherImage;

namespace {

const std::string kTemplate = std::string("head<START>", 11) + std::string(12, '\0') + "tail";

std::string console(const std::string& image, const std::string& commandLine) {
    return patchLauncherImage(image, tavo::consoleRuntimePrefix, commandLine,
                              tavo::consoleAssertionLine);
}

std::string windowless(const std::string& image, const std::string& commandLine) {
    return patchLauncherImage(image, tavo::windowlessRuntimePrefix, commandLine,
                              tavo::windowlessAssertionLine);
}

TEST(LauncherImageTest, EmptyCommandLineWritesPrefixAndZero) {
    const std::string t = "ab<START>ZZZZZZZZZZZZZZZZ";
    EXPECT_EQ(std::string("abjava.exe \0ZZZZZZZZZZZZZZ", 25), console(t, ""));
    EXPECT_EQ(std::string("abjavaw.exe \0ZZZZZZZZZZZZZ", 25), windowless(t, ""));
}

TEST(LauncherImageTest, OnlyTheFirstMarkerIsReplaced) {
    const std::string t = std::string("<START>", 7) + std::string(20, 'z') + "<START>";
    const std::string image = console(t, "-jar a");
    EXPECT_EQ(std::string("java.exe -jar a\0", 16), image.substr(0, 16));
    EXPECT_EQ(t.substr(16), image.substr(16));
}

TEST(LauncherImageTest, MarkerInsideAnotherWriteIsOverwritten) {
    const std::string t = "<START>x<START>yyyyyyyyyyyyyyyyyyyy";
    const std::string image = windowless(t, "12345");
    EXPECT_EQ(std::string("javaw.exe 12345\0", 16), image.substr(0, 16));
    EXPECT_EQ(t.size(), image.size());
}

TEST(LauncherImageTest, ZeroThatWouldFallAtTheEndIsDropped) {
    const std::string t = "xx<START>" + std::string(6, '.');  // 13 bytes of room
    const std::string image = console(t, "abcd");                // 9 + 4 = 13
    EXPECT_EQ("xxjava.exe abcd", image);
    EXPECT_NO_THROW(tavo::checkLaunchCommandFits(t, "abc"));   // javaw: 10 + 3 = 13
}

TEST(LauncherImageTest, TooLongCommandIsRefusedBeforeAnythingIsWritten) {
    const std::string t = "xx<START>" + std::string(6, '.');
    try {
        tavo::checkLaunchCommandFits(t, "abcd");
        FAIL();
    } catch (const exceptions::IllegalArgumentException& e) {
        EXPECT_EQ(
            "The command line is too long for the launcher template. The launch command "
            "\"javaw.exe \" + commandline is 14 bytes long; the template has room for 13 bytes "
            "from its marker to its end.",
            e.getMessage());
    }
    // Patching alone never grows the image.
    EXPECT_EQ("xxjavaw.exe abc", windowless(t, "abcdefgh"));
}

TEST(LauncherImageTest, TemplateWithoutMarkerIsCopiedAndReportedPerKind) {
    testing_support::ScratchDirectory scratch;
    testing_support::CapturedStdout out;
    const std::string t("no marker <START <start>\0", 25);
    EXPECT_EQ(t, console(t, "-jar a"));
    EXPECT_EQ(t, windowless(t, "-jar a"));
    EXPECT_NO_THROW(tavo::checkLaunchCommandFits(t, std::string(100, 'x')));
    const auto reports = testing_support::assertionReports(out.text());
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ("startPos != string::npos", reports[0].message);
    EXPECT_EQ("products/tavo/tavo.cpp", reports[0].file);
    EXPECT_EQ("85", reports[0].line);
    EXPECT_EQ("103", reports[1].line);
}

TEST(LauncherImageTest, KindsArePatchedFromTheSameTemplateIndependently) {
    const std::string longer = "a very long argument list";
    const std::string consoleImage = console(kTemplate, longer);
    const std::string windowlessImage = windowless(kTemplate, "x");
    EXPECT_EQ(std::string("headjavaw.exe x\0", 16) + std::string(7, '\0') + "tail",
              windowlessImage);
    EXPECT_EQ(kTemplate.size(), consoleImage.size());
    EXPECT_EQ(std::string("head<START>", 11), kTemplate.substr(0, 11));
}

TEST(LauncherImageTest, ScopedPatchMatchesTheCopyAndPutsTheTemplateBack) {
    for (const std::string& commandLine : {std::string("-jar a.jar"), std::string(40, 'y')}) {
        std::string image = kTemplate;
        {
            tavo::ScopedLauncherPatch patch(&image[0], image.size(), tavo::consoleRuntimePrefix,
                                            commandLine, tavo::consoleAssertionLine);
            EXPECT_EQ(console(kTemplate, commandLine), image) << commandLine;
        }
        EXPECT_EQ(kTemplate, image) << commandLine;
        {
            tavo::ScopedLauncherPatch patch(&image[0], image.size(),
                                            tavo::windowlessRuntimePrefix, "x",
                                            tavo::windowlessAssertionLine);
            EXPECT_EQ(windowless(kTemplate, "x"), image);
        }
        EXPECT_EQ(kTemplate, image);
    }
}

TEST(LauncherImageTest, BannerHasThreeLines) {
    const std::string banner = tavo::banner();
    EXPECT_EQ(3, std::count(banner.begin(), banner.end(), '\n'));
    EXPECT_EQ(0u, banner.find("tavo "));
    EXPECT_EQ('\n', banner.back());
}

}  // namespace
