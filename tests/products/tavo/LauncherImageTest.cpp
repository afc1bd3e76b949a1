#include <gtest/gtest.h>

#include "exceptions/IllegalArgumentException.h"
#include "products/tavo/tavo.h"
#include "support/TestSupport.h"
#include "windows/pe/PeTestImage.h"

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
    const std::string image = console(t, "abcd");             // 9 + 4 = 13
    EXPECT_EQ("xxjava.exe abcd", image);
    EXPECT_NO_THROW(tavo::checkLaunchCommandFits(t, "abc"));  // javaw: 10 + 3 = 13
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
            tavo::ScopedLauncherPatch patch(&image[0], image.size(), tavo::windowlessRuntimePrefix,
                                            "x", tavo::windowlessAssertionLine);
            EXPECT_EQ(windowless(kTemplate, "x"), image);
        }
        EXPECT_EQ(kTemplate, image);
    }
}

TEST(LauncherImageTest, ProgramTemplateRoomEndsAtItsSection) {
    // 100 bytes of room: the marker, 93 zeros, then data of the same section.
    std::string room = "<START>" + std::string(93, '\0') + "data";
    const std::string t = testing_support::makePeImage(room, std::string(512, '\0'));
    // "javaw.exe " (10) + 89 + the zero = 100.
    EXPECT_NO_THROW(tavo::checkLaunchCommandFits(t, std::string(89, 'x')));
    try {
        tavo::checkLaunchCommandFits(t, std::string(90, 'x'));
        FAIL();
    } catch (const exceptions::IllegalArgumentException& e) {
        EXPECT_EQ(
            "The command line is too long for the launcher template. The launch command "
            "\"javaw.exe \" + commandline and its terminating zero take 101 bytes; the "
            "template's command room holds 100 bytes.",
            e.getMessage());
    }
}

TEST(LauncherImageTest, HeaderPatchSetsSubsystemAndChecksumAndPutsThemBack) {
    const std::string t = testing_support::makePeImage("<START>" + std::string(505, '\0'), "x");
    windows::pe::PeHeaders headers;
    ASSERT_TRUE(windows::pe::readHeaders(t, headers));
    std::string image = t;
    {
        tavo::ScopedLauncherPatch patch(&image[0], image.size(), tavo::windowlessRuntimePrefix,
                                        "-jar a.jar", tavo::windowlessAssertionLine);
        tavo::ScopedPeHeaderPatch header(&image[0], image.size(), headers,
                                         windows::pe::subsystemWindowsGui);
        EXPECT_EQ(std::string("\x02\x00", 2), image.substr(headers.subsystemOffset, 2));
        const uint32_t sum = windows::pe::checksum(image, headers.checksumOffset);
        EXPECT_NE(windows::pe::checksum(t, headers.checksumOffset), sum);
        std::string field(4, '\0');
        windows::pe::writeUint32(&field[0], sum);
        EXPECT_EQ(field, image.substr(headers.checksumOffset, 4));
        // Nothing but the command, the subsystem and the checksum changed.
        for (size_t i = 0; i < t.size(); ++i) {
            const bool command = i >= 0x200 && i < 0x200 + 21;
            const bool fields = i >= headers.checksumOffset && i < headers.subsystemOffset + 2;
            if (!command && !fields) {
                ASSERT_EQ(t[i], image[i]) << i;
            }
        }
    }
    EXPECT_EQ(t, image);
}

TEST(LauncherImageTest, Utf8Validation) {
    const struct {
        std::string text;
        size_t firstBad;
    } cases[] = {
        {"plain -jar app.jar", std::string::npos},
        {"Caf\xC3\xA9 \xCE\xA9mega \xE2\x82\xAC \xF0\x9F\x98\x80", std::string::npos},
        {"Caf\xE9 x", 3},         // a Latin-1 e acute
        {"ab\xC3", 2},            // cut at the end
        {"\xC0\xAF", 0},          // overlong slash
        {"x\xE0\x80\xAF", 1},     // overlong in three bytes
        {"xx\xED\xA0\x80", 2},    // a surrogate
        {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
        {"ok \xE2\x82", 3},       // three-byte form cut short
        {"\xE2\x28\xA1", 0},      // bad continuation
        {"\xFF", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.firstBad, tavo::firstInvalidUtf8(c.text)) << c.text;
    }
    try {
        tavo::checkUtf8("commandline", "-Dname=Caf\xE9");
        FAIL();
    } catch (const exceptions::IllegalArgumentException& e) {
        EXPECT_EQ(
            "The value of commandline is not valid UTF-8: the byte 0xE9 at offset 10 of the "
            "value cannot stand there. Save the configuration file as UTF-8.",
            e.getMessage());
    }
}

TEST(LauncherImageTest, BannerHasThreeLines) {
    const std::string banner = tavo::banner();
    EXPECT_EQ(3, std::count(banner.begin(), banner.end(), '\n'));
    EXPECT_EQ(0u, banner.find("tavo "));
    EXPECT_EQ('\n', banner.back());
}

}  // namespace
