/*
 * Checks how a launcher is made by writing a Java command over the marker <START> in a template,
 * and how that template and command are checked first. The early tests use plain strings as
 * templates and compare whole images from patchLauncherImage. Later ones take the path
 * readLauncherTemplate, makeLauncher, stampKind, bytes(), where a launcher is a set of patches
 * over template bytes it does not own. Templates built as Windows programs add the limits of the
 * command's room, the subsystem and checksum fields, and headers that are refused.
 */
#include <gtest/gtest.h>

#include "exceptions/IllegalArgumentException.h"
#include "products/CommandRoomFormat.h"
#include "products/tavo/LauncherImage.h"
#include "support/TestSupport.h"
#include "windows/pe/PeTestImage.h"

using tavo::patchLauncherImage;

namespace {

// 27 bytes, of which 23 run from the marker to the end. The length 11 leaves out the literal's own
// zero; the 12 zeros after it are part of the template.
const std::string kTemplate = std::string("head<START>", 11) + std::string(12, '\0') + "tail";

std::string console(const std::string& image, const std::string& commandLine) {
    return patchLauncherImage(image, products::room::consolePrefix, commandLine);
}

std::string windowless(const std::string& image, const std::string& commandLine) {
    return patchLauncherImage(image, products::room::windowlessPrefix, commandLine);
}

TEST(LauncherImageTest, EmptyCommandLineWritesPrefixAndZero) {
    // The prefix and its zero take 10 bytes for the console and 11 for the windowless launcher, so
    // they cover the 7 of the marker and the first 3 or 4 Z; the rest stays. The expected strings
    // need their explicit length because a zero stands inside them.
    const std::string t = "ab<START>ZZZZZZZZZZZZZZZZ";
    EXPECT_EQ(std::string("abjava.exe \0ZZZZZZZZZZZZZZ", 25), console(t, ""));
    EXPECT_EQ(std::string("abjavaw.exe \0ZZZZZZZZZZZZZ", 25), windowless(t, ""));
}

TEST(LauncherImageTest, OnlyTheFirstMarkerIsReplaced) {
    const std::string t = std::string("<START>", 7) + std::string(20, 'z') + "<START>";
    const std::string image = console(t, "-jar a");
    EXPECT_EQ(std::string("java.exe -jar a\0", 16), image.substr(0, 16));
    // The command and its zero fill bytes 0 to 15. From 16 on the template is unchanged, with the
    // second marker at byte 27 still in it.
    EXPECT_EQ(t.substr(16), image.substr(16));
}

TEST(LauncherImageTest, MarkerInsideAnotherWriteIsOverwritten) {
    // The second marker lies at bytes 8 to 14, inside the 16 bytes written from the first (10 of
    // prefix, 5 of command line and the zero), so it must not be found and patched in its turn.
    const std::string t = "<START>x<START>yyyyyyyyyyyyyyyyyyyy";
    const std::string image = windowless(t, "12345");
    EXPECT_EQ(std::string("javaw.exe 12345\0", 16), image.substr(0, 16));
    EXPECT_EQ(t.size(), image.size());
}

TEST(LauncherImageTest, ZeroThatWouldFallAtTheEndIsDropped) {
    // The zero would be the 14th byte of a room of 13. It is left out, as the image must keep its
    // size.
    const std::string t = "xx<START>" + std::string(6, '.');  // 13 bytes of room
    const std::string image = console(t, "abcd");             // 9 + 4 = 13
    EXPECT_EQ("xxjava.exe abcd", image);
    // The check counts with the longer prefix "javaw.exe ", so a command line that passes fits the
    // console launcher too.
    EXPECT_NO_THROW(tavo::checkLaunchCommandFits(t, "abc"));  // javaw: 10 + 3 = 13
}

TEST(LauncherImageTest, TooLongCommandIsRefusedBeforeAnythingIsWritten) {
    const std::string t = "xx<START>" + std::string(6, '.');
    // For a template that is no program the zero is not counted, since it may be dropped: 10 + 4 =
    // 14 bytes against 13.
    EXPECT_EQ(
        "The command line is too long for the launcher template. The launch command "
        "\"javaw.exe \" + commandline is 14 bytes long; the template has room for 13 bytes "
        "from its marker to its end.",
        testing_support::messageOf<exceptions::IllegalArgumentException>(
            [&] { tavo::checkLaunchCommandFits(t, "abcd"); }));
    // Patching alone never grows the image.
    EXPECT_EQ("xxjavaw.exe abc", windowless(t, "abcdefgh"));
}

TEST(LauncherImageTest, TemplateWithoutMarkerIsCopied) {
    // Neither "<START " nor "<start>" counts as the marker: it must be complete and in upper case.
    const std::string t("no marker <START <start>\0", 25);
    EXPECT_EQ(std::string::npos, tavo::findMarker(t));
    EXPECT_EQ(t, console(t, "-jar a"));
    EXPECT_EQ(t, windowless(t, "-jar a"));
    // Without a marker there is no room to exceed, so even a command line longer than the 25 bytes
    // of the template passes.
    EXPECT_NO_THROW(tavo::checkLaunchCommandFits(t, std::string(100, 'x')));
    // The image refers to the bytes of t, so t has to outlive it; the template object itself is
    // gone after this statement.
    const tavo::LauncherImage image =
        tavo::makeLauncher(tavo::readLauncherTemplate(t), tavo::consoleLauncher, "-jar a");
    EXPECT_TRUE(image.patches.empty());
    EXPECT_EQ(t, image.bytes());
}

TEST(LauncherImageTest, KindsArePatchedFromTheSameTemplateIndependently) {
    // 25 bytes, which with "java.exe " make 34 for a room of 23: the console image is cut and
    // loses "tail", while the windowless one made afterwards still has it.
    const std::string longer = "a very long argument list";
    const std::string consoleImage = console(kTemplate, longer);
    const std::string windowlessImage = windowless(kTemplate, "x");
    EXPECT_EQ(std::string("headjavaw.exe x\0", 16) + std::string(7, '\0') + "tail",
              windowlessImage);
    EXPECT_EQ(kTemplate.size(), consoleImage.size());
    EXPECT_EQ(std::string("head<START>", 11), kTemplate.substr(0, 11));
}

TEST(LauncherImageTest, LaunchersArePatchesOverTheTemplateLeftAsItWas) {
    // A copy with bytes of its own, so that a write through one of the launchers into the shared
    // template shows in the last comparison.
    const std::string kept = kTemplate;
    const tavo::LauncherTemplate launcherTemplate = tavo::readLauncherTemplate(kTemplate);
    EXPECT_FALSE(launcherTemplate.isProgram);
    // The first command line fits the room of 23 bytes with each prefix, the second is cut. The
    // patches have to give the same bytes as patchLauncherImage in both cases.
    for (const std::string& commandLine : {std::string("-jar a.jar"), std::string(40, 'y')}) {
        for (const tavo::LauncherKind* kind : tavo::launcherKinds) {
            tavo::LauncherImage image = tavo::makeLauncher(launcherTemplate, *kind, commandLine);
            tavo::stampKind(image, *kind, launcherTemplate.wordSum);  // no program: no stamp
            EXPECT_FALSE(image.ownsBase());
            EXPECT_EQ(kTemplate.data(), image.base.data()) << "no copy of the template";
            EXPECT_EQ(patchLauncherImage(kTemplate, kind->prefix, commandLine), image.bytes())
                << commandLine;
            // Moving keeps a view of the template as it was.
            tavo::LauncherImage moved = std::move(image);
            EXPECT_EQ(kTemplate.data(), moved.base.data());
        }
    }
    EXPECT_EQ(kept, kTemplate);
}

// In a program the room is the marker and the zeros behind it, and it ends before other data, here
// at 7 + 93 = 100 bytes. The terminating zero must fit as well, unlike in a plain template, so 90
// bytes of command line make 10 + 90 + 1 = 101 and are refused.
TEST(LauncherImageTest, ProgramTemplateRoomEndsAtItsSection) {
    // 100 bytes of room: the marker, 93 zeros, then data of the same section.
    std::string room = "<START>" + std::string(93, '\0') + "data";
    const std::string t = testing_support::makePeImage(room, std::string(512, '\0'));
    // "javaw.exe " (10) + 89 + the zero = 100.
    EXPECT_NO_THROW(tavo::checkLaunchCommandFits(t, std::string(89, 'x')));
    EXPECT_EQ(
        "The command line is too long for the launcher template. The launch command "
        "\"javaw.exe \" + commandline and its terminating zero take 101 bytes; the "
        "template's command room holds 100 bytes.",
        testing_support::messageOf<exceptions::IllegalArgumentException>(
            [&] { tavo::checkLaunchCommandFits(t, std::string(90, 'x')); }));
}

TEST(LauncherImageTest, StampSetsTheKindsSubsystemAndAChecksumOfTheWholeLauncher) {
    const std::string t = testing_support::makePeImage("<START>" + std::string(505, '\0'), "x");
    windows::pe::PeHeaders headers;
    // Asserted, because the offsets read here locate the fields in the checks below.
    ASSERT_TRUE(windows::pe::readHeaders(t, headers));
    const tavo::LauncherTemplate launcherTemplate = tavo::readLauncherTemplate(t);
    ASSERT_TRUE(launcherTemplate.isProgram);
    const struct {
        const tavo::LauncherKind& kind;
        // The two bytes of the Subsystem field, low byte first: 3 is a console program, 2 a
        // windowed one. The service launcher is a console program too.
        const char* subsystem;
        size_t commandLength;  // prefix, "-jar a.jar" and the zero
    } cases[] = {{tavo::consoleLauncher, "\x03\x00", 20},
                 {tavo::windowlessLauncher, "\x02\x00", 21},
                 {tavo::serviceLauncher, "\x03\x00", 20}};
    for (const auto& c : cases) {
        tavo::LauncherImage launcher = tavo::makeLauncher(launcherTemplate, c.kind, "-jar a.jar");
        tavo::stampKind(launcher, c.kind, launcherTemplate.wordSum);
        const std::string image = launcher.bytes();
        EXPECT_EQ(std::string(c.subsystem, 2), image.substr(headers.subsystemOffset, 2));
        std::string field(4, '\0');
        // The checksum of a PE file leaves out its own field, so it can be computed again from the
        // finished image and compared with the four bytes stored there.
        windows::pe::writeUint32(&field[0], windows::pe::checksum(image, headers.checksumOffset));
        EXPECT_EQ(field, image.substr(headers.checksumOffset, 4)) << c.kind.fileName;
        // Shows that the stored value belongs to the launcher and was not computed from the
        // unpatched template.
        EXPECT_NE(windows::pe::checksum(t, headers.checksumOffset),
                  windows::pe::readUint32(image, headers.checksumOffset));
        // Nothing but the command, the subsystem and the checksum changed.
        for (size_t i = 0; i < t.size(); ++i) {
            // The marker opens the first section, whose data starts at byte 0x200 of the test
            // image.
            const bool command = i >= 0x200 && i < 0x200 + c.commandLength;
            // Subsystem directly follows the four bytes of CheckSum in the optional header, so
            // this range covers the two fields and nothing else.
            const bool fields = i >= headers.checksumOffset && i < headers.subsystemOffset + 2;
            if (!command && !fields) {
                ASSERT_EQ(t[i], image[i]) << i;
            }
        }
    }
}

}  // namespace

namespace {

TEST(LauncherImageTest, ATemplateWhoseHeadersWindowsWouldNotLoadIsRefusedWithTheReason) {
    namespace f = windows::pe::format;
    // A sound image of 1536 bytes with two sections and no marker: a missing marker is no reason
    // for checkLauncherTemplate to refuse.
    const std::string good = testing_support::makePeImage(std::string(512, 'a'), "b");
    // 65535 entries of 40 bytes from byte 328 would end at byte 2621728, far behind the 1536 bytes
    // of the image.
    std::string manySections = good;
    testing_support::putLittleEndian(
        manySections, testing_support::peFileHeaderOffset + f::file::numberOfSections, 0xFFFF, 2);
    // The table of two entries ends at 328 + 2 * 40 = 408. Lowering SizeOfHeaders to 256 leaves it
    // inside the file but outside the headers.
    std::string tableOutsideHeaders = good;
    testing_support::putLittleEndian(
        tableOutsideHeaders, testing_support::peOptionalHeaderOffset + f::optional::sizeOfHeaders,
        0x100, 4);
    const std::string prefix =
        "The launcher template t.exe is damaged, Windows would not load its launchers: ";
    const struct {
        const char* what;
        std::string image;
        std::string message;  // empty: taken
    } cases[] = {
        {"good", good, ""},
        {"no program at all", "just bytes", ""},
        {"0xFFFF sections", manySections,
         prefix +
             "its section table (65535 entries of 40 bytes from byte 328) runs past its end (1536 "
             "bytes). No launcher was written."},
        {"the table outside the headers", tableOutsideHeaders,
         prefix +
             "its section table ends at byte 408, past the end of its headers (SizeOfHeaders, 256 "
             "bytes). No launcher was written."},
    };
    for (const auto& c : cases) {
        if (c.message.empty()) {
            EXPECT_NO_THROW(tavo::checkLauncherTemplate(c.image, "t.exe")) << c.what;
        } else {
            EXPECT_EQ(c.message, testing_support::messageOf<exceptions::IllegalArgumentException>(
                                     [&] { tavo::checkLauncherTemplate(c.image, "t.exe"); }))
                << c.what;
        }
    }
}

}  // namespace
