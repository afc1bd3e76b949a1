/*
 * Checks what happens to a jar that is to run from inside a launcher. readEmbeddedJar reads the
 * jar, checks it against the command line and takes from its manifest what java -jar would do; its
 * result then gives the tail, the directory and end records for a program image of a given length.
 * The layout tests put image, entries and tail together and read them back with ZipReader, since
 * the launcher has to be a zip as well as a program. makeZip builds the jars, and SparseSource
 * serves for launchers of gigabytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "exceptions/IllegalArgumentException.h"
#include "io/file/FileExceptions.h"
#include "io/zip/ZipDirectory.h"
#include "io/zip/ZipTestFile.h"
#include "products/tavo/EmbeddedJar.h"
#include "support/TestSupport.h"
#include "windows/pe/PeTestImage.h"

using testing_support::le;
using testing_support::makeZip;
using testing_support::messageOf;
using testing_support::readLe;
using testing_support::TestEntry;
using testing_support::writeFile;

namespace {

// Names %EXEPATH% right after -jar, so Main-Class and the other attributes that -jar obeys matter
// in the tests that use it.
const char* const startJar = "-Xmx1g -jar \"%EXEPATH%\" --app-arg";

std::string manifest(const std::string& attributes) {
    return "Manifest-Version: 1.0\r\n" + attributes + "\r\n";
}

// The folder entry comes first: its name of 9 bytes fits the 30 bytes that the launcher's first
// directory header has for name and extra field.
std::string jarWith(const std::string& attributes) {
    return makeZip({{"META-INF/", ""},
                    {"META-INF/MANIFEST.MF", manifest(attributes)},
                    {"com/example/Main.class", "bytes of a class"}});
}

// line as the jar tool writes it into a manifest: at most 72 bytes a line,
// each continuation line starting with a space.
std::string wrapped(const std::string& line) {
    // The space that starts a continuation line counts towards its 72 bytes, so 71 are left for
    // text. A line of 79 bytes becomes 72 and then a space with the other 7; a line of 72 stays
    // whole.
    std::string out = line.substr(0, 72);
    for (size_t at = 72; at < line.size(); at += 71) out += "\r\n " + line.substr(at, 71);
    return out + "\r\n";
}

// The cast comes first because shifting a 32-bit int by 32 is undefined.
const uint64_t fourGiB = uint64_t(1) << 32;

// For the tests that go through real files; those on ZipMemorySource or SparseSource do without.
// GoogleTest builds a new fixture for each test, so each has its own scratch.
class EmbeddedJarTest : public ::testing::Test {
protected:
    testing_support::ScratchDirectory scratch;
};

TEST(EmbeddedJarCommandTest, StartsTheJarOnlyWithJarAndExePath) {
    const struct {
        const char* commandLine;
        bool starts;
    } cases[] = {
        {"-jar \"%EXEPATH%\"", true},
        {"-Xmx1g -jar %EXEPATH% a b", true},
        {"-jar \"%exepath%\"", true},
        {"-cp \"%EXEPATH%\" com.example.Main", false},
        {"-jar \"%EXEDIR%\\app.jar\" %EXEPATH%", false},
        {"-jar", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.starts, tavo::startsEmbeddedJar(c.commandLine)) << c.commandLine;
}

TEST_F(EmbeddedJarTest, ManifestTellsTheLauncherWhatJarWouldDo) {
    // Of the two spaces before java.base/java.util the first marks the continuation line and the
    // second separates the two values; with just one, they would join into a single word.
    writeFile("app.jar",
              jarWith("Main-Class: com.example.Main\r\nAdd-Opens: java.base/java.lang\r\n  "
                      "java.base/java.util\r\nAdd-Exports: java.desktop/sun.awt\r\n"
                      "Enable-Native-Access: ALL-UNNAMED\r\n"));
    const tavo::EmbeddedJar jar = tavo::readEmbeddedJar("app.jar", startJar);
    EXPECT_EQ("com.example.Main", jar.mainClass);
    EXPECT_EQ("java.base/java.lang java.base/java.util", jar.addOpens);
    EXPECT_EQ("java.desktop/sun.awt", jar.addExports);
    EXPECT_TRUE(jar.nativeAccess);
    // A command that names its own class needs no Main-Class, and asks for
    // nothing of -jar.
    writeFile("lib.jar", jarWith("Add-Opens: java.base/java.lang\r\n"));
    const tavo::EmbeddedJar library =
        tavo::readEmbeddedJar("lib.jar", "-cp \"%EXEPATH%\" com.example.Main");
    EXPECT_EQ("", library.mainClass);
    EXPECT_EQ("", library.addOpens);
}

TEST(EmbeddedJarManifestTest, AMainClassThatTheJarToolWrapsIsJoined) {
    const std::string longPackage = "com.example.averyveryverylongpackagename.subpackage";
    const std::string classes[] = {
        "a.B",
        "com.example.Main",
        longPackage + ".Ma",   // the line just fits 72 bytes
        longPackage + ".Mai",  // one byte on the next line
        longPackage + ".MainApplication",
        longPackage + "." + longPackage + "." + longPackage + ".Main",  // three lines
    };
    // The longest name has 160 bytes, so its line has 172 and is split into 72, 71 and 29 bytes of
    // text. The Add-Opens line has 118 bytes, so its value is joined from two lines as well.
    for (const std::string& mainClass : classes) {
        const std::string jar =
            jarWith(wrapped("Main-Class: " + mainClass) +
                    wrapped("Add-Opens: " + longPackage + "/a " + longPackage + "/b"));
        io::zip::ZipMemorySource source(jar);
        const tavo::EmbeddedJar read = tavo::readEmbeddedJar(source, "app.jar", startJar);
        EXPECT_EQ(mainClass, read.mainClass) << wrapped("Main-Class: " + mainClass);
        EXPECT_EQ(longPackage + "/a " + longPackage + "/b", read.addOpens) << mainClass;
    }
}

TEST(EmbeddedJarManifestTest, WhatJavaTakesFromTheManifestIsWhatTheLauncherIsTold) {
    // Blanks and tabs after a value are dropped. Attribute names match in any case, and a repeated
    // one replaces the earlier value instead of adding to it: a.A gives way to a.B. A word in
    // Add-Opens or Add-Exports counts only as module/package, with tabs separating words as spaces
    // do. Slashes at the end are cut, so java.base/java.text/// becomes java.base/java.text, while
    // java.base, /java.net, java.base//java.nio, a/b/c and 9a/b are left out without a refusal.
    const struct {
        std::string attributes;
        std::string mainClass, addOpens, addExports;
    } cases[] = {
        {"Main-Class: a.B \t\r\n", "a.B", "", ""},
        {"Main-Class: a.A\r\nmain-class: a.B\r\n", "a.B", "", ""},
        {"Main-Class: a.B\r\nAdd-Opens: java.base\r\n", "a.B", "", ""},
        {"Main-Class: a.B\r\nAdd-Opens: java.base/java.lang/  java.base/java.util "
         "java.base/java.io=x /java.net java.base//java.nio a/b/c java.base/ "
         "\tjava.base/java.time\t "
         "java.base/java.text/// 9a/b java.base/java.lang.invoke\r\n",
         "a.B",
         "java.base/java.lang java.base/java.util java.base/java.time java.base/java.text "
         "java.base/java.lang.invoke",
         ""},
        {"Main-Class: a.B\r\nAdd-Opens: java.base/java.io\r\nADD-OPENS: java.base/java.lang\r\n"
         "Add-Exports: java.desktop/sun.awt java.desktop\r\n",
         "a.B", "java.base/java.lang", "java.desktop/sun.awt"},
    };
    for (const auto& c : cases) {
        const std::string bytes = jarWith(c.attributes);
        io::zip::ZipMemorySource source(bytes);
        const tavo::EmbeddedJar jar = tavo::readEmbeddedJar(source, "app.jar", startJar);
        EXPECT_EQ(c.mainClass, jar.mainClass) << c.attributes;
        EXPECT_EQ(c.addOpens, jar.addOpens) << c.attributes;
        EXPECT_EQ(c.addExports, jar.addExports) << c.attributes;
    }
}

// A jar whose manifest has a main section and sections as jarsigner writes
// them, one for each of count entries, deflated.
std::string signedJar(size_t count) {
    // manifest ends the main section with its blank line, and each Name section below ends with
    // its own. A digest is one letter repeated to 44 characters, the length of a SHA-256 in
    // Base64; the letter changes from section to section.
    std::string text = manifest("Main-Class: com.example.Main\r\nCreated-By: 17 (test)\r\n");
    for (size_t i = 0; i < count; ++i) {
        text += "Name: com/example/generated/Class" + std::to_string(i) +
                ".class\r\nSHA-256-Digest: " + std::string(44, 'A' + i % 26) + "\r\n\r\n";
    }
    return makeZip(
        {{"META-INF/", ""},
         TestEntry::deflatedEntry("META-INF/MANIFEST.MF", text, testing_support::deflateRaw(text)),
         {"com/example/Main.class", "bytes of a class"}});
}

TEST(EmbeddedJarManifestTest, ALargeManifestIsReadWholeAndOnePastJavasLimitIsRefused) {
    // 20,000 entries: 2 MB of manifest, as a signed jar of as many classes.
    const std::string large = signedJar(20000);
    io::zip::ZipMemorySource source(large);
    const tavo::EmbeddedJar jar = tavo::readEmbeddedJar(source, "app.jar", startJar);
    // Each section takes at least 106 bytes, so 20,000 of them pass 2,000,000. Entry 1 is the
    // manifest, after the folder.
    EXPECT_GT(jar.directory.entries[1].size, 2000000u);
    EXPECT_EQ("com.example.Main", jar.mainClass);

    const std::string prefix = "The jar file app.jar cannot go inside the launchers: ";
    // Java's limit is 16,000,000 bytes.
    std::string text = manifest("Main-Class: com.example.Main\r\n");
    const std::string section = "Name: x\r\nA: " + std::string(80, 'a') + "\r\n\r\n";
    while (text.size() + section.size() <= 16000000) text += section;
    // A section has 96 bytes and the loop stops before the limit is passed, so at most 95 line
    // feeds are needed to fill the text to exactly 16,000,000 bytes, and the subtraction cannot
    // wrap.
    text += std::string(16000000 - text.size(), '\n');
    // One manifest at the limit and one a byte past it: the first is read, the second refused.
    for (const size_t extra : {0, 1}) {
        const std::string body = text + std::string(extra, '\n');
        const std::string bytes =
            makeZip({{"META-INF/", ""},
                     TestEntry::deflatedEntry("META-INF/MANIFEST.MF", body,
                                              testing_support::deflateRaw(body)),
                     {"a/B.class", "b"}});
        io::zip::ZipMemorySource limitSource(bytes);
        if (extra == 0) {
            EXPECT_EQ("com.example.Main",
                      tavo::readEmbeddedJar(limitSource, "app.jar", startJar).mainClass);
        } else {
            EXPECT_EQ(prefix +
                          "its manifest is too large: 16000001 bytes, more than the 16000000 "
                          "bytes Java reads (its jdk.jar.maxSignatureFileSize).",
                      messageOf<exceptions::IllegalArgumentException>(
                          [&] { tavo::readEmbeddedJar(limitSource, "app.jar", startJar); }));
        }
    }
}

TEST_F(EmbeddedJarTest, TheLaunchersGetTheBytesThatWereCheckedThoughTheFileIsReplaced) {
    const std::string checked = jarWith("Main-Class: com.example.Main\r\n");
    writeFile("app.jar", checked);
    const tavo::EmbeddedJar jar = tavo::readEmbeddedJar("app.jar", startJar);
    // This jar names another class and is longer, so its bytes would not match checked. It is not
    // parsed here, so its manifest line of # need not be valid.
    const std::string other = jarWith("Main-Class: com.example.Other\r\n" + std::string(500, '#'));
    writeFile("other.jar", other);
    // Windows refuses to replace a file that is open; elsewhere the file
    // with the name is another one now.
    std::error_code error;
    // The overload with error_code does not throw when the rename is refused; the comparison below
    // must hold either way.
    std::filesystem::rename("other.jar", "app.jar", error);
    std::string bytes;
    // The bytes come through the source kept in the result, not through a new reading of app.jar
    // by name. entriesLength covers what stands before the jar's directory.
    ASSERT_TRUE(jar.source->readAt(0, static_cast<size_t>(jar.entriesLength), bytes));
    EXPECT_EQ(checked.substr(0, static_cast<size_t>(jar.entriesLength)), bytes);
}

TEST_F(EmbeddedJarTest, BadJarsAreRefusedWithWhatToDo) {
    const std::string prefix = "The jar file app.jar cannot go inside the launchers: ";
    const struct {
        std::string bytes;
        std::string commandLine;
        std::string message;
    } cases[] = {
        {jarWith("Main-Class: a.B\r\n"), "-jar \"%EXEDIR%\\app.jar\"",
         "the command line does not name %EXEPATH%, so the jar would be carried but never used. "
         "Start it with -jar \"%EXEPATH%\" (or -cp \"%EXEPATH%\" and the main class) in "
         "commandline."},
        {"not a zip", startJar,
         "it is not a zip file (it has no end of central directory record)."},
        {makeZip({{"a.txt", "a"}, {"b.txt", "b"}}), startJar,
         "it has no manifest (META-INF/MANIFEST.MF): it is not a jar."},
        {jarWith("Created-By: hand\r\n"), startJar,
         "its manifest names no Main-Class for -jar \"%EXEPATH%\". Name the class in "
         "commandline instead: -cp \"%EXEPATH%\" com.example.Main."},
        {jarWith("Main-Class: a.B\r\nSplashScreen-Image: splash.png\r\n"), startJar,
         "its manifest asks for a splash screen (SplashScreen-Image), which Java shows only for "
         "java -jar. Show it with -splash:\"%EXEDIR%\\splash.png\" in commandline and the image "
         "beside the launchers, or remove the attribute."},
        {jarWith("Main-Class: a.B\r\nLauncher-Agent-Class: a.Agent\r\n"), startJar,
         "its manifest starts an agent (Launcher-Agent-Class), which Java does only for java "
         "-jar. Give the jar a Premain-Class and add -javaagent:\"%EXEPATH%\" to commandline, or "
         "remove the attribute."},
        {jarWith("Main-Class: a.B\r\nEnable-Native-Access: java.base\r\n"), startJar,
         "its manifest's Enable-Native-Access is \"java.base\"; only ALL-UNNAMED is allowed."},
        {makeZip({{"META-INF/MANIFEST.MF", manifest("Main-Class: a.B\r\n")}}), startJar,
         "it holds a single entry; a jar holds at least its manifest and a class."},
        {makeZip({{"META-INF/MANIFEST.MF", manifest("Main-Class: a.B\r\n")},
                  TestEntry("a/B.class", "b").withMethod(12)}),
         startJar,
         "it holds an entry (a/B.class) compressed by method 12, which Java cannot read: only "
         "stored (0) and deflated (8) entries."},
        {jarWith("Main-Class: a.B\r\nAdd-Opens: " + std::string(600, 'x') + "\r\n"), startJar,
         "line 3 of its manifest is longer than 511 bytes, which Java refuses (\"line too "
         "long\")."},
        {jarWith("Main-Class: a.B\r\nAdd-Opens java.base/java.lang\r\n"), startJar,
         "line 3 of its manifest is not \"name: value\", which Java refuses (\"invalid header "
         "field\")."},
        {jarWith("Main-Class: \t \r\n"), startJar,
         "its manifest names no Main-Class for -jar \"%EXEPATH%\". Name the class in "
         "commandline instead: -cp \"%EXEPATH%\" com.example.Main."},
    };
    for (const auto& c : cases) {
        writeFile("app.jar", c.bytes);
        EXPECT_EQ(prefix + c.message, messageOf<exceptions::IllegalArgumentException>([&] {
                      tavo::readEmbeddedJar("app.jar", c.commandLine);
                  }));
    }
    std::filesystem::create_directory("folder.jar");
    // A path that cannot be opened is another kind of failure: it comes as
    // CouldNotLoadFileException, not as a refusal of the jar's contents. The test compares the
    // start of the message and the reason in it, not the whole text.
    const std::string folder = messageOf<io::file::CouldNotLoadFileException>(
        [] { tavo::readEmbeddedJar("folder.jar", startJar); });
    EXPECT_EQ(0u, folder.find("An error occured when trying to open the file for reading."));
    EXPECT_NE(std::string::npos, folder.find("C++ exception: it cannot be opened.")) << folder;
    // The reader's reason, for damage it finds in the manifest.
    std::string badCrc = jarWith("Main-Class: a.B\r\n");
    // One letter changes and the length stays, so the zip's structure still holds, and attribute
    // names match in any case; what gives the damage away is the CRC-32.
    badCrc[badCrc.find("Main-Class")] = 'm';
    writeFile("app.jar", badCrc);
    EXPECT_EQ(prefix +
                  "it is damaged: the CRC-32 of META-INF/MANIFEST.MF is not the one its "
                  "directory gives.",
              messageOf<exceptions::IllegalArgumentException>(
                  [] { tavo::readEmbeddedJar("app.jar", startJar); }));
}

TEST(EmbeddedJarLayoutTest, ALauncherOf4GiBOrMoreIsRefusedWithItsSizes) {
    // A self-running jar whose stub makes it about 4 GiB, read sparsely.
    const std::string zip = jarWith("Main-Class: a.B\r\n");
    // The stub counts as part of the jar's entries. With the first one, 100,000 bytes below 4 GiB,
    // an image of 81,920 bytes and a zip of a few hundred keep the launcher under the limit; with
    // the second, 10,000 below, it goes about 72,000 bytes past it.
    for (const uint64_t stub : {fourGiB - 100000, fourGiB - 10000}) {
        testing_support::SparseSource source(stub + zip.size());
        source.put(stub, zip);
        const tavo::EmbeddedJar jar = tavo::readEmbeddedJar(source, "app.jar", startJar);
        const uint64_t image = 81920;
        const uint64_t length = jar.launcherLength(image);
        // What is left after image and entries is the directory, the end records and the padding,
        // so the three numbers in the message add up to length.
        const uint64_t records = length - image - jar.entriesLength;
        if (length < fourGiB) {
            EXPECT_NO_THROW(tavo::checkLauncherLength(jar, image, "using_java.exe")) << length;
            continue;
        }
        EXPECT_EQ("The jar file app.jar cannot go inside the launchers: using_java.exe would be " +
                      std::to_string(length) + " bytes (the program 81920, the jar's entries " +
                      std::to_string(jar.entriesLength) + ", its directory and end records " +
                      std::to_string(records) +
                      "): a launcher must stay under 4 GiB (4294967296 bytes), as Windows starts "
                      "no larger program and signing cannot place its certificate table past 4 "
                      "GiB.",
                  messageOf<exceptions::IllegalArgumentException>(
                      [&] { tavo::checkLauncherLength(jar, image, "using_java.exe"); }));
        // A program shorter by the excess and 8 bytes more is taken (the
        // padding moves by at most 7).
        EXPECT_NO_THROW(
            tavo::checkLauncherLength(jar, image - (length - fourGiB) - 8, "using_java.exe"));
    }
}

TEST(EmbeddedJarImageTest, ATemplateWithoutRoomForTheSignatureIsRefusedWithTheReason) {
    // In a program of MZ and zeros the header offset reads as 0, so the search for the PE
    // signature lands on MZ itself. In the second image the PE header at byte 64 runs over bytes
    // 76 to 79, where the launcher must carry a zip signature.
    const struct {
        const char* what;
        std::string image;
        std::string message;
    } cases[] = {
        {"no program", "MZ" + std::string(200, '\0'),
         "The launcher template cannot take a jar inside its launchers: it is not a Windows "
         "program: no PE signature stands where its DOS header points (byte 0)."},
        {"the PE header in the signature's place",
         testing_support::makePeImage(std::string(512, 'a'), "b"),
         "The launcher template's PE header starts at byte 64: a jar inside its launchers needs "
         "bytes 76 to 79 free in its DOS stub."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message, messageOf<exceptions::IllegalArgumentException>(
                                 [&] { tavo::checkImageTakesJar(c.image); }))
            << c.what;
    }
}

// The launcher of jar after an image of imageLength bytes (zeros here), as
// a sparse file: the image, the jar's bytes before its directory, the tail.
std::unique_ptr<testing_support::SparseSource> launcherOf(const tavo::EmbeddedJar& jar,
                                                          const std::string& jarBytes,
                                                          uint64_t imageLength) {
    // The tail depends on the image's length, because its offsets count from the launcher's start
    // and its padding rounds the whole to 8 bytes; a tail made for another length does not fit.
    const std::string tail = jar.tail(imageLength);
    auto launcher = std::make_unique<testing_support::SparseSource>(
        imageLength + jar.entriesLength + tail.size());
    // jarBytes must be the bytes that jar was read from. The jar's own directory is left out, as
    // the tail brings a rewritten one.
    launcher->put(imageLength, jarBytes.substr(0, static_cast<size_t>(jar.entriesLength)));
    launcher->put(imageLength + jar.entriesLength, tail);
    return launcher;
}

TEST(EmbeddedJarLayoutTest, OptionalExtraFieldsLeaveTheFirstHeaderOnlyWhenItWouldNotFit) {
    // As Info-ZIP writes them (zip -r -D): an extended time stamp and the
    // Unix user and group, in every directory header; no folder entries.
    const std::string infoZip = le(0x5455, 2) + le(5, 2) + std::string("\x03\x01\x02\x03\x04", 5) +
                                le(0x7875, 2) + le(11, 2) +
                                std::string("\x01\x04\xe8\x03\x00\x00\x04\xe8\x03\x00\x00", 11);
    const std::string stamp = le(0xCAFE, 2) + le(0, 2);  // as the jar tool marks its first entry
    // The first header takes 76 bytes: 46 fixed ones and 30 for name and extra field.
    // META-INF/MANIFEST.MF (20) with the 24 bytes of infoZip would need 44, so the extra field
    // goes. In the second case META-INF/ with stamp needs 13, so that entry leads the directory
    // and keeps its field, though it stands second in the jar.
    const struct {
        const char* what;
        std::vector<TestEntry> entries;
        std::string firstName, firstExtra;
    } cases[] = {
        {"Info-ZIP",
         {TestEntry("META-INF/MANIFEST.MF", manifest("Main-Class: a.B\r\n")).withExtra(infoZip),
          TestEntry("com/example/Main.class", "bytes").withExtra(infoZip)},
         "META-INF/MANIFEST.MF",
         ""},
        {"a header that fits with its extra field",
         {TestEntry("com/example/LongerName.class", "bytes").withExtra(infoZip),
          TestEntry("META-INF/", "").withExtra(stamp),
          TestEntry("META-INF/MANIFEST.MF", manifest("Main-Class: a.B\r\n")).withExtra(infoZip)},
         "META-INF/",
         stamp},
    };
    for (const auto& c : cases) {
        const std::string bytes = makeZip(c.entries);
        io::zip::ZipMemorySource source(bytes);
        const tavo::EmbeddedJar jar = tavo::readEmbeddedJar(source, "app.jar", startJar);
        const std::string tail = jar.tail(81920);
        EXPECT_EQ(le(0x02014b50, 4), tail.substr(0, 4)) << c.what;
        EXPECT_EQ(le(0x02014b50, 4), tail.substr(tavo::firstHeaderLength, 4)) << c.what;
        auto launcher = launcherOf(jar, bytes, 81920);
        io::zip::ZipReader reader(*launcher);
        io::zip::ZipDirectory directory;
        std::string why;
        ASSERT_TRUE(reader.readDirectory(directory, why)) << why << " " << c.what;
        ASSERT_EQ(c.entries.size(), directory.entries.size()) << c.what;
        EXPECT_EQ(c.firstName, directory.entries[0].name) << c.what;
        EXPECT_EQ(c.firstExtra, directory.entries[0].extra) << c.what;
        // The other headers keep their extra fields; every entry's bytes
        // read back.
        for (const TestEntry& entry : c.entries) {
            const auto read = io::zip::findEntry(directory, entry.name);
            ASSERT_TRUE(read) << entry.name << " " << c.what;
            if (entry.name != c.firstName) {
                EXPECT_EQ(entry.extra, read->extra) << entry.name;
            }
            std::string data;
            ASSERT_TRUE(reader.readEntry(directory, *read, 4096, data, why)) << why;
            EXPECT_EQ(entry.data, data) << entry.name << " " << c.what;
        }
    }
}

TEST(EmbeddedJarLayoutTest, TheLauncherReadsBackAsTheJarPrefixedOrPast4GiBWithEveryPadding) {
    const std::string stub = "#!/bin/sh\nexec java -jar \"$0\" \"$@\"\n";
    const std::vector<TestEntry> entries = {
        {"META-INF/", ""},
        {"META-INF/MANIFEST.MF", manifest("Main-Class: com.example.Main\r\n")},
        {"com/example/Main.class", "bytes of a class"},
        {"com/example/Other.class", std::string(1000, 'o')}};
    // The image of 0xFFFFFF00 bytes ends 256 bytes below 4 GiB, so the entries begin under that
    // line and the directory starts past it; with 5 * fourGiB the entries' own offsets no longer
    // fit 32 bits either. launcherLength and tail still work at such sizes; refusing them is left
    // to checkLauncherLength.
    const struct {
        const char* what;
        std::string jar;
        uint64_t imageLength;
    } cases[] = {
        {"a jar", makeZip(entries), 81920},
        {"a ZIP64 jar", makeZip(entries, "", true), 0x200},
        {"a stub before the jar", makeZip(entries, stub), 81920},
        {"a stub before a ZIP64 jar", makeZip(entries, stub, true), 0x200},
        {"an image of 4 GiB", makeZip(entries), 0xFFFFFF00u},
        {"past 4 GiB", makeZip(entries, stub), 5 * fourGiB + 0x200},
    };
    for (const auto& c : cases) {
        io::zip::ZipMemorySource jarSource(c.jar);
        const tavo::EmbeddedJar jar = tavo::readEmbeddedJar(jarSource, "app.jar", startJar);
        io::zip::ZipReader jarReader(jarSource);
        std::set<uint64_t> paddings;
        // Images of every length modulo 8: every padding the end record
        // takes.
        for (uint64_t imageLength = c.imageLength; imageLength < c.imageLength + 8; ++imageLength) {
            const std::string what =
                std::string(c.what) + ", image of " + std::to_string(imageLength) + " bytes";
            auto launcher = launcherOf(jar, c.jar, imageLength);
            EXPECT_EQ(jar.launcherLength(imageLength), launcher->size()) << what;
            EXPECT_EQ(0u, launcher->size() % 8) << what;
            const std::string tail = jar.tail(imageLength);
            // An end record has 22 bytes before its comment, and the padding is that comment: what
            // follows the 22 bytes is its length.
            paddings.insert(tail.size() - tail.rfind(le(0x06054b50, 4)) - 22);

            io::zip::ZipReader reader(*launcher);
            io::zip::ZipDirectory directory;
            std::string why;
            ASSERT_TRUE(reader.readDirectory(directory, why)) << why << " " << what;
            // A base of 0 means that the reader does not take the image for a stub: the offsets
            // already count from the launcher's start.
            EXPECT_EQ(0u, directory.base) << what;
            ASSERT_EQ(jar.directory.entries.size(), directory.entries.size()) << what;
            for (const io::zip::ZipEntry& original : jar.directory.entries) {
                const auto entry = io::zip::findEntry(directory, original.name);
                ASSERT_TRUE(entry) << original.name << " " << what;
                // The jar's offsets count from directory.base, which a stub can move, so the new
                // offset adds both the base and the image's length.
                EXPECT_EQ(imageLength + jar.directory.base + original.localOffset,
                          entry->localOffset)
                    << original.name << " " << what;
                EXPECT_EQ(original.size, entry->size) << original.name << " " << what;
                EXPECT_EQ(original.crc32, entry->crc32) << original.name << " " << what;
                std::string inJar, inLauncher;
                ASSERT_TRUE(jarReader.readEntry(jar.directory, original, 4096, inJar, why)) << why;
                ASSERT_TRUE(reader.readEntry(directory, *entry, 4096, inLauncher, why))
                    << why << " " << original.name << " " << what;
                EXPECT_EQ(inJar, inLauncher) << original.name << " " << what;
            }
        }
        EXPECT_EQ(8u, paddings.size()) << c.what << ": every padding from 0 to 7 bytes";
    }
}

TEST_F(EmbeddedJarTest, TheTailMakesTheLauncherAZipThatSigningLeavesReadable) {
    writeFile("app.jar", jarWith("Main-Class: com.example.Main\r\n"));
    const tavo::EmbeddedJar jar = tavo::readEmbeddedJar("app.jar", startJar);
    // The last image is 4096 bytes short of 4 GiB: the directory still starts below that line, so
    // the 32-bit offset read below can hold the real value.
    for (const uint64_t imageLength : {uint64_t(81920), uint64_t(0x200), uint64_t(0xFFFFF000u)}) {
        const std::string tail = jar.tail(imageLength);
        const uint64_t length = imageLength + jar.entriesLength + tail.size();
        EXPECT_EQ(length, jar.launcherLength(imageLength));
        EXPECT_EQ(0u, length % 8) << imageLength;
        // Searched from the back because the end record is the last one in the tail, followed by
        // nothing but its comment.
        const size_t end = tail.rfind(le(0x06054b50, 4));
        const size_t padding = tail.size() - end - 22;
        EXPECT_EQ(padding, readLe(tail, end + 20, 2)) << "the comment reaches the end";
        EXPECT_EQ(0xFFFFu, readLe(tail, end + 10, 2)) << "every reader takes the ZIP64 values";
        // Size and offset keep their real values, although the entry count of 0xFFFF sends readers
        // to the ZIP64 records: the position that Java works out past a signature depends on them.
        const uint64_t directorySize = readLe(tail, end + 12, 4);
        const uint64_t directoryOffset = readLe(tail, end + 16, 4);
        EXPECT_EQ(imageLength + jar.entriesLength, directoryOffset);
        // Past a signature, Java looks for a directory header at (end record
        // - directory size), and a local header at that position minus the
        // directory offset: byte 76 of the launcher, in its DOS stub.
        const uint64_t looked = imageLength + jar.entriesLength + end - directorySize;
        EXPECT_EQ(le(0x02014b50, 4), tail.substr(static_cast<size_t>(looked - directoryOffset), 4));
        EXPECT_EQ(tavo::jarSignatureOffset, looked - directoryOffset);
        // One offset serves twice: byte 76 of the tail starts a directory header, and the patch
        // puts the signature of a local header at byte 76 of the image.
        EXPECT_EQ(tavo::jarSignatureOffset, tavo::jarSignaturePatch().offset);
        EXPECT_EQ(le(0x04034b50, 4), tavo::jarSignaturePatch().bytes);
        // The ZIP64 records stand between the directory and the end record.
        const size_t end64 = static_cast<size_t>(directorySize);
        EXPECT_EQ(le(0x06064b50, 4), tail.substr(end64, 4));
        EXPECT_EQ(directoryOffset, readLe(tail, end64 + 48, 8));
        // The locator follows the 56-byte ZIP64 record, and its byte 8 holds that record's
        // position, counted from the launcher's start.
        EXPECT_EQ(directoryOffset + directorySize, readLe(tail, end64 + 56 + 8, 8));
        // Entries count from the launcher's start; the second header stands
        // right after the first one's place.
        EXPECT_EQ(imageLength + jar.directory.entries[1].localOffset,
                  readLe(tail, tavo::firstHeaderLength + 42, 4));
    }
}

}  // namespace
