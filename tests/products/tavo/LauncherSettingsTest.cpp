/*
 * Checks how the launcher's settings go from configuration text into the bytes behind its command.
 * settingsOf parses the text and has readLauncherSettings check it, which yields name and value
 * pairs or throws; roomOf encodes the pairs after a fixed command, and behind cuts that command
 * off again. The tests for good values compare these bytes or the pairs, those for bad values the
 * complete message of the exception. A setting that equals the launcher's default leaves no trace
 * in the bytes, and several tests rest on that.
 */
#include <gtest/gtest.h>

#include "exceptions/IllegalArgumentException.h"
#include "products/tavo/LauncherSettings.h"
#include "support/TestSupport.h"
#include "util/config/ConfigImpl.h"

namespace {

// Puts a commandline in front of the text, so that a case gives only the settings it is about. Bad
// values leave as an IllegalArgumentException, which the refusal tests catch around this call.
tavo::LauncherSettings settingsOf(const std::string& text, bool jarInside = false) {
    testing_support::InMemoryFiles files;
    util::config::ConfigImpl config(files, files);
    config.parse("commandline=-jar a.jar\n" + text);
    return tavo::readLauncherSettings(config, jarInside);
}

// The room as tavo writes it for the console launcher of "-jar a.jar".
std::string roomOf(const tavo::LauncherSettings& settings) {
    // Without settings the result is just the command and its zero, the same as bareRoom; the
    // TAVO1 block appears only when there is something to write.
    return tavo::encodeRoom("java.exe ", "-jar a.jar", settings);
}

// 9 bytes of prefix, 10 of command line and the zero. The length 20 is needed to keep that zero in
// the string.
const std::string bareRoom("java.exe -jar a.jar\0", 20);

// What follows the command's zero in roomOf's result.
std::string behind(const std::string& room) {
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning
    // void. After a mismatch the rest is still returned, and substr throws if the room is shorter
    // than 20 bytes.
    EXPECT_EQ(0u, room.compare(0, bareRoom.size(), bareRoom)) << room;
    return room.substr(bareRoom.size());
}

TEST(LauncherSettingsTest, GoodValuesAreWrittenBehindTheCommand) {
    // The text gives the settings in another order than they are written in: the order in the room
    // is fixed and does not follow the configuration.
    const tavo::LauncherSettings settings = settingsOf(
        "singleinstance=My App\nmaxjava=21\nminjava=1.8\njavadownload=https://example.com/java\n");
    // The block is TAVO1, then the entries as name=value, each part with its own zero, and one
    // more zero as the end. That makes 6 + 12 + 11 + 38 + 22 + 1 = 90 bytes. The count has to
    // change with the text, or the comparison is cut short or reads past the literal.
    EXPECT_EQ(std::string("TAVO1\0minjava=1.8\0maxjava=21\0javadownload=https://example.com/"
                          "java\0singleinstance=My App\0\0",
                          90),
              behind(roomOf(settings)));
    // outputdir is a setting of the configuration but not one for the launcher, so it adds nothing
    // to the room.
    EXPECT_EQ(bareRoom, roomOf(settingsOf("outputdir=out\n")));
    // Only an in-process launch is written; false changes nothing.
    EXPECT_EQ(std::string("TAVO1\0inprocess=true\0\0", 22),
              behind(roomOf(settingsOf("inprocess=true\n"))));
    EXPECT_EQ(bareRoom, roomOf(settingsOf("inprocess=false\n")));
    // The log and the box are on by default: only false is written.
    EXPECT_EQ(bareRoom, roomOf(settingsOf("javalog=true\nerrorbox=true\n")));
    // Five settings given in nearly the reverse order again come out in the fixed one. The blank
    // and the variable in the path are written as they are; %APPDATA% is not expanded here.
    EXPECT_EQ(
        std::string("TAVO1\0useroptions=%APPDATA%\\My App\\my.vmoptions\0restartcode=75\0"
                    "inprocess=true\0javalog=false\0errorbox=false\0\0",
                    108),
        behind(roomOf(settingsOf("errorbox=false\njavalog=false\nrestartcode=75\ninprocess=true\n"
                                 "useroptions=%APPDATA%\\My App\\my.vmoptions\n"))));
    // The forms a path may start with, namely a drive, a share and a variable, one of them with a
    // non-ASCII name in UTF-8, and the two ends of the range for restartcode.
    for (const char* path : {"useroptions=C:\\Users\\Public\\app.vmoptions\n",
                             "useroptions=\\\\server\\share\\app.vmoptions\n",
                             "useroptions=%USERPROFILE%\\.app\\Caf\xC3\xA9.vmoptions\n",
                             "restartcode=1\n", "restartcode=255\n"})
        EXPECT_NO_THROW(settingsOf(path)) << path;
    // The two ends may be equal. A maxjava of 17 also admits 17.0.2, as only the numbers it gives
    // are compared, and 1.8 is the same Java as 8, so 1.8 to 8 is no reversed range.
    for (const char* range : {"minjava=17\nmaxjava=17\n", "minjava=17.0.2\nmaxjava=17\n",
                              "minjava=1.8\nmaxjava=8\n", "minjava=11\nmaxjava=21.0.1\n"})
        EXPECT_NO_THROW(settingsOf(range)) << range;
}

// The options file beside the launcher is read unless the room says
// localoptions=false, which a launcher carrying its jar gets by default.
TEST(LauncherSettingsTest, LocalOptionsAreOffForAJarInsideUnlessAskedFor) {
    const std::string off("TAVO1\0localoptions=false\0\0", 26);
    // An explicit value overrides the default that jarInside sets. Only a result of false is
    // written: true leaves the room bare even with a jar inside, since reading the file is what
    // the launcher does when the room is silent.
    static const struct {
        const char* text;
        bool jarInside;
        std::string behind;
    } cases[] = {
        {"", false, ""}, {"localoptions=true\n", false, ""},  {"localoptions=false\n", false, off},
        {"", true, off}, {"localoptions=false\n", true, off}, {"localoptions=true\n", true, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.behind, behind(roomOf(settingsOf(c.text, c.jarInside))))
            << c.text << " jar inside: " << c.jarInside;
    }
}

// The cases sit close to values that are taken: 075 is refused although 75 is good, True although
// true is, and 17.0.3 to 17.0.2 although 17.0.2 to 17 is a range. A path must name a file, so a
// closing backslash, a variable alone or a drive without a backslash after it will not do. The
// message ends with the value as it was given, except where two settings contradict each other or
// the value is named within it.
TEST(LauncherSettingsTest, BadValuesAreRefused) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"minjava=seventeen\n",
         "The value of minjava is not a Java version of numbers separated by dots, such as 17 or "
         "11.0.2: seventeen"},
        {"maxjava=17.\n",
         "The value of maxjava is not a Java version of numbers separated by dots, such as 17 or "
         "11.0.2: 17."},
        {"minjava=21\nmaxjava=17\n",
         "The value of minjava (21) is above the value of maxjava (17): no Java could run the "
         "application."},
        {"minjava=17.0.3\nmaxjava=17.0.2\n",
         "The value of minjava (17.0.3) is above the value of maxjava (17.0.2): no Java could "
         "run the application."},
        {"javadownload=http://example.com/java\n",
         "The value of javadownload is not an https address such as https://example.com/java (no "
         "blanks or quotes; non-ASCII characters percent-encoded): http://example.com/java"},
        {"javadownload=https://\n",
         "The value of javadownload is not an https address such as https://example.com/java (no "
         "blanks or quotes; non-ASCII characters percent-encoded): https://"},
        {"javadownload=https://example.com/a b\n",
         "The value of javadownload is not an https address such as https://example.com/java (no "
         "blanks or quotes; non-ASCII characters percent-encoded): https://example.com/a b"},
        {"inprocess=yes\n", "The value of inprocess must be true or false: yes"},
        {"inprocess=True\n", "The value of inprocess must be true or false: True"},
        {"singleinstance=my\\app\n",
         "The value of singleinstance must be a name of at most 200 bytes without a backslash: "
         "my\\app"},
        {"javalog=no\n", "The value of javalog must be true or false: no"},
        {"errorbox=False\n", "The value of errorbox must be true or false: False"},
        {"localoptions=no\n", "The value of localoptions must be true or false: no"},
        {"restartcode=0\n", "The value of restartcode must be a number from 1 to 255: 0"},
        {"restartcode=256\n", "The value of restartcode must be a number from 1 to 255: 256"},
        {"restartcode=075\n", "The value of restartcode must be a number from 1 to 255: 075"},
        {"restartcode=-1\n", "The value of restartcode must be a number from 1 to 255: -1"},
        {"useroptions=app.vmoptions\n",
         "The value of useroptions must be the full path of a file, starting with a drive, \\\\ "
         "or a variable such as %APPDATA%, without quotes or < > | * ?: app.vmoptions"},
        {"useroptions=\"C:\\My App\\app.vmoptions\"\n",
         "The value of useroptions must be the full path of a file, starting with a drive, \\\\ "
         "or a variable such as %APPDATA%, without quotes or < > | * ?: \"C:\\My "
         "App\\app.vmoptions\""},
        {"useroptions=%APPDATA%\\MyApp\\\n",
         "The value of useroptions must be the full path of a file, starting with a drive, \\\\ "
         "or a variable such as %APPDATA%, without quotes or < > | * ?: %APPDATA%\\MyApp\\"},
        {"useroptions=%APPDATA%\n",
         "The value of useroptions must be the full path of a file, starting with a drive, \\\\ "
         "or a variable such as %APPDATA%, without quotes or < > | * ?: %APPDATA%"},
        {"useroptions=C:relative.vmoptions\n",
         "The value of useroptions must be the full path of a file, starting with a drive, \\\\ "
         "or a variable such as %APPDATA%, without quotes or < > | * ?: C:relative.vmoptions"},
        {"useroptions=C:\\app\\*.vmoptions\n",
         "The value of useroptions must be the full path of a file, starting with a drive, \\\\ "
         "or a variable such as %APPDATA%, without quotes or < > | * ?: C:\\app\\*.vmoptions"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message, testing_support::messageOf<exceptions::IllegalArgumentException>(
                                 [&] { settingsOf(c.text); }))
            << c.text;
    }
}

// The runtimes' architectures in order of preference, written in lower case
// without blanks, after the other settings.
TEST(LauncherSettingsTest, ArchitecturesAreWrittenAsTheLauncherReadsThem) {
    static const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"arch=x64\n", "x64"},
        {"arch=ARM64\n", "arm64"},
        {"arch=X86\n", "x86"},
        {"arch=arm64,x64\n", "arm64,x64"},
        {"arch= x64 ,\tArm64\t, x86 \n", "x64,arm64,x86"},
        {"arch=x86,x64\ninprocess=true\n", "x86,x64"},
    };
    for (const auto& c : cases) {
        const tavo::LauncherSettings settings = settingsOf(c.text);
        // Asserted, because back() on an empty list is undefined.
        ASSERT_FALSE(settings.empty()) << c.text;
        // arch has to be the last pair even when another setting is given after it, as in the case
        // with inprocess.
        EXPECT_EQ("arch", settings.back().first) << c.text;
        EXPECT_EQ(c.written, settings.back().second) << c.text;
    }
    EXPECT_EQ(std::string("TAVO1\0inprocess=true\0arch=arm64,x64\0\0", 37),
              behind(roomOf(settingsOf("arch=Arm64, X64\ninprocess=true\n"))));
    // Without arch in the configuration nothing is written for it, not even a default.
    EXPECT_EQ(bareRoom, roomOf(settingsOf("")));
}

TEST(LauncherSettingsTest, BadArchitecturesAreRefused) {
    // The shared tail of two messages, for an empty entry and for an unknown name. The one for a
    // repeated name does without it.
    const std::string choices =
        "; give x64, arm64 or x86, or several of them separated by commas in order of "
        "preference, such as arm64,x64: ";
    // The value at the end of a message keeps its blanks and case, while names are compared in
    // lower case and without blanks: "x64,X64" is therefore x64 given twice. Commas alone separate
    // entries, so "x64 arm64" is one unknown name.
    static const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {"arch= \n", "The value of arch has an empty entry" + choices + " "},
        {"arch=x64,\n", "The value of arch has an empty entry" + choices + "x64,"},
        {"arch=x64, ,arm64\n", "The value of arch has an empty entry" + choices + "x64, ,arm64"},
        {"arch=amd64\n",
         "The value of arch names \"amd64\", which is not an architecture" + choices + "amd64"},
        {"arch=x64;arm64\n",
         "The value of arch names \"x64;arm64\", which is not an architecture" + choices +
             "x64;arm64"},
        {"arch=x64 arm64\n",
         "The value of arch names \"x64 arm64\", which is not an architecture" + choices +
             "x64 arm64"},
        {"arch=x64,X64\n", "The value of arch names x64 more than once: x64,X64"},
        {"arch=arm64,x86, arm64\n",
         "The value of arch names arm64 more than once: arm64,x86, arm64"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message, testing_support::messageOf<exceptions::IllegalArgumentException>(
                                 [&] { settingsOf(c.text); }))
            << c.text;
    }
}

}  // namespace
