/*
 * Tests reading zip files: the central directory, the entries' bytes and the reasons given when
 * something is refused. A ZipReader works on a ZipSource, either a file or memory; readDirectory
 * has to succeed first, as readEntry needs the directory it filled. Most zips are built in memory
 * by makeZip, and for damage single bytes are then changed at offsets from the header signatures
 * or from the end of the file. The reasons are compared word for word, so changing a message means
 * changing these tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Fixtures.h"
#include "io/zip/ZipDirectory.h"
#include "io/zip/ZipTestFile.h"
#include "support/TestSupport.h"

using testing_support::makeZip;
using testing_support::TestEntry;
using testing_support::writeFile;

namespace {

class ZipDirectoryTest : public ::testing::Test {
protected:
    testing_support::ScratchDirectory scratch;
};

// The text of the fixture manifest, and the same deflated by zlib (level 9,
// dynamic codes).
const std::string& manifestText() {
    return zip_manifest_txt;
}
const std::string& manifestDeflated() {
    return zip_manifest_deflate;
}

// The directory of bytes, read through memory; why when it is refused.
bool readFromMemory(const std::string& bytes, io::zip::ZipDirectory& directory, std::string& why) {
    io::zip::ZipMemorySource source(bytes);
    return io::zip::ZipReader(source).readDirectory(directory, why);
}

// The bytes of entry, read through the reader from a zip that holds it and
// one more; false, with why, when the directory or the entry is refused.
bool readFirstEntry(const TestEntry& entry, size_t limit, std::string& bytes, std::string& why) {
    // The second entry puts a local header right after the first one's data, so reading too far
    // would meet foreign bytes.
    const std::string zip = makeZip({entry, {"other", "x"}});
    io::zip::ZipMemorySource source(zip);
    io::zip::ZipReader reader(source);
    io::zip::ZipDirectory directory;
    // Stops here because a refused directory need not have an entry 0.
    if (!reader.readDirectory(directory, why)) return false;
    return reader.readEntry(directory, directory.entries[0], limit, bytes, why);
}

TEST_F(ZipDirectoryTest, EntriesAndTheirBytesWithOrWithoutZip64AndAPrefixFromFileOrMemory) {
    const std::vector<TestEntry> entries = {{"META-INF/MANIFEST.MF", "Main-Class: a.B\r\n"},
                                            {"a/B.class", "class bytes"}};
    for (const auto& [prefix, zip64] : {std::pair<std::string, bool>{"", false},
                                        {"", true},
                                        {"#!/bin/sh\nexec java -jar \"$0\"\n", false},
                                        {std::string(100, 'x'), true}}) {
        // The prefix stands before the zip in the same bytes, as with a shell script that starts a
        // jar.
        const std::string zip = makeZip(entries, prefix, zip64);
        writeFile("a.zip", zip);
        io::zip::ZipFileSource file;
        std::string why;
        ASSERT_TRUE(file.open("a.zip", why)) << why;
        io::zip::ZipMemorySource memory(zip);
        // Both sources hold the same bytes and must give the same answers. The casts give the list
        // one element type, which it could not deduce from two different pointer types.
        for (io::zip::ZipSource* source :
             {static_cast<io::zip::ZipSource*>(&file), static_cast<io::zip::ZipSource*>(&memory)}) {
            const std::string what = prefix + (zip64 ? " zip64" : "") +
                                     (source == &file ? " from the file" : " from memory");
            io::zip::ZipReader reader(*source);
            io::zip::ZipDirectory directory;
            ASSERT_TRUE(reader.readDirectory(directory, why)) << why << what;
            // The base is the number of bytes before the zip proper, 100 for the last prefix,
            // while fileSize counts the prefix too.
            EXPECT_EQ(prefix.size(), directory.base) << what;
            EXPECT_EQ(zip.size(), directory.fileSize) << what;
            // An ASSERT, because entries[1] is read right after it.
            ASSERT_EQ(2u, directory.entries.size()) << what;
            EXPECT_EQ("a/B.class", directory.entries[1].name) << what;
            std::string bytes;
            ASSERT_TRUE(reader.readEntry(directory, *io::zip::findEntry(directory, "a/B.class"),
                                         100, bytes, why))
                << why << what;
            EXPECT_EQ("class bytes", bytes) << what;
            // "class bytes" is 11 bytes long, so a limit of 5 refuses it by size although the
            // entry is sound.
            EXPECT_FALSE(reader.readEntry(directory, directory.entries[1], 5, bytes, why));
            EXPECT_EQ("a/B.class is larger than 5 bytes.", why) << what;
            // A name that is not there gives a null pointer, which callers must check before using
            // it as above.
            EXPECT_FALSE(io::zip::findEntry(directory, "missing")) << what;
        }
    }
}

TEST_F(ZipDirectoryTest, AFileThatCannotBeOpenedSaysSo) {
    io::zip::ZipFileSource file;
    std::string why;
    EXPECT_FALSE(file.open("missing.zip", why));
    EXPECT_EQ("it cannot be opened.", why);
}

TEST(ZipDirectoryReadTest, EveryFieldOfTheDirectoryHeaderIsRead) {
    std::string zip = makeZip({{"a.txt", "data"}, {"b", "2"}});
    // The signature of a central directory header; the first match is the header of a.txt, and the
    // field offsets below count from here.
    const size_t header = zip.find("PK\1\2");
    // Six fields of two bytes from offset 4: version made by, version needed, flags, method, time
    // and date. The tested values differ from each other, so two swapped fields would be noticed.
    // The method stays 0, as the data is stored.
    const std::string fields = testing_support::le(0x0314, 2) + testing_support::le(0x000A, 2) +
                               testing_support::le(0x0800, 2) + testing_support::le(0, 2) +
                               testing_support::le(0x5A21, 2) + testing_support::le(0x5B8E, 2);
    zip.replace(header + 4, fields.size(), fields);
    // The internal attributes (2 bytes at offset 36) are followed directly by the external ones (4
    // bytes at offset 38).
    zip.replace(header + 36, 6, testing_support::le(1, 2) + testing_support::le(0x81A40000, 4));
    io::zip::ZipDirectory directory;
    std::string why;
    ASSERT_TRUE(readFromMemory(zip, directory, why)) << why;
    const io::zip::ZipEntry& entry = directory.entries[0];
    EXPECT_EQ(0x0314, entry.versionMadeBy);
    EXPECT_EQ(0x000A, entry.versionNeeded);
    EXPECT_EQ(0x0800, entry.flags);
    EXPECT_EQ(0x5A21, entry.modifiedTime);
    EXPECT_EQ(0x5B8E, entry.modifiedDate);
    EXPECT_EQ(testing_support::crcOf("data"), entry.crc32);
    EXPECT_EQ(4u, entry.size);
    EXPECT_EQ(4u, entry.compressedSize);
    EXPECT_EQ(1, entry.internalAttributes);
    EXPECT_EQ(0x81A40000u, entry.externalAttributes);
    EXPECT_EQ(0u, entry.localOffset);
    // The second entry begins after the first one's 30-byte local header, the 5 bytes of "a.txt"
    // and the 4 of "data", at 39.
    EXPECT_EQ(30u + 5 + 4, directory.entries[1].localOffset);
}

TEST(ZipDirectoryReadTest, DamagedFilesAreRefusedWithTheReason) {
    // Each entry takes 32 bytes (30 of header, 1 of name, 1 of data), so the directory starts at
    // 64. The end record is the last 22 bytes, which is why some offsets below count back from the
    // end. Each copy carries a single kind of damage, so the reason cannot come from another.
    const std::string good = makeZip({{"a", "1"}, {"b", "2"}});
    const size_t header = good.find("PK\1\2");
    std::string encrypted = good;
    // Bit 0 of the flags marks an encrypted entry.
    encrypted[header + 8] = 1;  // the first entry's flags
    std::string counted = good;
    // Counting more entries than there are headers is damage; a count that is too low is accepted,
    // as the test of wrapped counts shows.
    counted[good.size() - 12] = 3;  // the end record's entry count
    std::string outside = good;
    outside[good.size() - 3] = 0x7F;  // the directory's offset, its high byte
    std::string notAHeader = good;
    // Spoils the third byte of the header's signature.
    notAHeader[header + 2] = 9;
    std::string pastEntries = good;
    // 0x70 is 112: still inside the file of 180 bytes, but beyond the 64 bytes that the entries
    // take up.
    pastEntries[header + 42] = 0x70;  // the first entry's local offset
    std::string nameTooLong = good;
    nameTooLong[header + 29] = 1;  // its name 256 bytes and more
    std::string zip64Missing = good;
    // Four FF bytes say that the real offset is in a ZIP64 extra field, and this header has none.
    zip64Missing.replace(header + 42, 4, std::string(4, '\xFF'));
    std::string noZip64Records = good;
    // Here the same marker sends the reader to the ZIP64 end records, which this zip lacks.
    noZip64Records.replace(good.size() - 6, 4, "\xFF\xFF\xFF\xFF");  // the directory's offset
    std::string bzip2 = good;
    bzip2[header + 10] = 12;  // the first entry's method
    std::string method99 = good;
    // Searching from the end finds the last header, so the message must name b; a check of the
    // first entry alone would miss it.
    method99[good.rfind("PK\1\2") + 10] = 99;  // the second entry's
    const std::string zip64 = makeZip({{"a", "1"}, {"b", "2"}}, "", true);
    std::string lostEnd64 = zip64;
    // The locator gives the offset of the ZIP64 end record from its byte 8 on; changing it points
    // the reader to where no such record begins.
    lostEnd64[zip64.find("PK\6\7") + 8] = 0x7F;  // the locator's offset
    const struct {
        const char* what;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"text", "just text", "it is not a zip file (it has no end of central directory record)."},
        {"empty", "", "it is not a zip file (it has no end of central directory record)."},
        {"end record cut short", good.substr(0, good.size() - 1),
         "it is not a zip file (it has no end of central directory record)."},
        {"encrypted", encrypted, "it holds an encrypted entry (a), which Java cannot read."},
        {"counted", counted,
         "it is damaged: its end record counts 3 entries, its central directory 2."},
        {"outside", outside, "it is damaged: its central directory lies outside the file."},
        {"not a header", notAHeader,
         "it is damaged: entry 1 of its central directory is not a directory header."},
        {"past the entries", pastEntries, "it is damaged: the data of a lies past its entries."},
        {"name too long", nameTooLong, "it is damaged: its central directory is cut short."},
        {"no ZIP64 field", zip64Missing,
         "it is damaged: the ZIP64 field of a is missing or short."},
        {"bzip2", bzip2,
         "it holds an entry (a) compressed by method 12, which Java cannot read: only stored (0) "
         "and deflated (8) entries."},
        {"method 99", method99,
         "it holds an entry (b) compressed by method 99, which Java cannot read: only stored (0) "
         "and deflated (8) entries."},
        {"no ZIP64 records", noZip64Records,
         "it is damaged: its end record points to ZIP64 records that are not there."},
        {"ZIP64 record elsewhere", lostEnd64,
         "it is damaged: its ZIP64 end record is not where its locator says."},
    };
    for (const auto& c : cases) {
        io::zip::ZipDirectory directory;
        std::string why;
        EXPECT_FALSE(readFromMemory(c.bytes, directory, why)) << c.what;
        EXPECT_EQ(c.why, why) << c.what;
    }
}

TEST(ZipDirectoryReadTest, AnEntryCountThatWrappedIsTakenAsJavaTakesIt) {
    // More than 65535 entries without ZIP64 records: the end record holds
    // the count's low 16 bits, fewer than the directory's headers. Java then
    // counts the headers.
    const std::string good = makeZip({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    // Three entries stand in for a huge zip: a count of 1 is what 65537 entries would leave in 16
    // bits.
    for (const uint16_t count : {0, 1, 2}) {
        std::string wrapped = good;
        // The end record holds the count twice, for this disk and in total, at its offsets 8 and
        // 10; both are changed so that they agree.
        wrapped.replace(good.size() - 14, 4,
                        testing_support::le(count, 2) + testing_support::le(count, 2));
        io::zip::ZipDirectory directory;
        std::string why;
        ASSERT_TRUE(readFromMemory(wrapped, directory, why)) << why << " counting " << count;
        // All three headers are found, whichever count the end record gives.
        ASSERT_EQ(3u, directory.entries.size()) << count;
        EXPECT_EQ("c", directory.entries[2].name) << count;
    }
}

TEST(ZipEntryTest, StoredAndDeflatedEntriesReadBack) {
    // The length 44 keeps the zero byte at the end. The low three bits of F3 are 011: a final
    // block with fixed codes.
    const std::string fixed = std::string(
        "\xf3\x4d\xcc\xcb\x4c\x4b\x2d\x2e\xd1\x0d\x4b\x2d\x2a\xce\xcc\xcf\xb3\x52\x30"
        "\xd4\x33\xe0\xe5\xf2\x4d\xcc\xcc\xd3\x75\xce\x49\x2c\x2e\xb6\x52\x48\xd4\x73"
        "\xe2\xe5\xe2\xe5\x02\x00",
        44);
    const struct {
        const char* what;
        TestEntry entry;
    } cases[] = {
        {"stored", {"s", "stored bytes"}},
        {"empty", {"e", ""}},
        {"fixed codes",
         TestEntry::deflatedEntry("f", "Manifest-Version: 1.0\r\nMain-Class: a.B\r\n\r\n", fixed)},
        {"a stored block",
         TestEntry::deflatedEntry("b", "stored bytes",
                                  std::string("\x01\x0c\x00\xf3\xff", 5) + "stored bytes")},
        {"dynamic codes (zlib, level 9)",
         TestEntry::deflatedEntry("d", manifestText(), manifestDeflated())},
    };
    for (const auto& c : cases) {
        std::string why, bytes;
        EXPECT_TRUE(readFirstEntry(c.entry, 1 << 20, bytes, why)) << why << c.what;
        // The entry's data is the text before compression, whichever way it was stored.
        EXPECT_EQ(c.entry.data, bytes) << c.what;
    }
}

TEST(ZipEntryTest, DamagedCutShortOrTooLargeEntriesAreRefused) {
    const std::string text = manifestText();
    const std::string dynamic = manifestDeflated();
    // Guards byte 40 below as well as the sizes computed in the table, where size() - 1 of an
    // empty string would wrap.
    ASSERT_FALSE(dynamic.empty());
    std::string flipped = dynamic;
    flipped[40] = static_cast<char>(flipped[40] ^ 0x5A);
    // A deflated entry takes the text its directory describes and, apart from it, the compressed
    // bytes, so the two can be made to disagree. An entry with no compressed bytes at all counts
    // as cut short, since even an empty deflate stream needs a final block. Past the limit the
    // reason depends on the method: inflating fails, while a stored entry is refused by its size.
    const struct {
        const char* what;
        TestEntry entry;
        size_t limit;
        // Left empty where the exact reason is not fixed; then only its beginning is checked.
        std::string why;
    } cases[] = {
        {"cut short", TestEntry::deflatedEntry("m", text, dynamic.substr(0, dynamic.size() / 2)),
         1 << 20, "it is damaged: m is cut short."},
        {"without its last byte",
         TestEntry::deflatedEntry("m", text, dynamic.substr(0, dynamic.size() - 1)), 1 << 20,
         "it is damaged: m is cut short."},
        {"no data", TestEntry::deflatedEntry("m", "", ""), 1 << 20,
         "it is damaged: m is cut short."},
        {"block type 3", TestEntry::deflatedEntry("m", "", std::string("\x07", 1)), 1 << 20,
         "it is damaged: m cannot be inflated."},
        {"stored length not inverted",
         TestEntry::deflatedEntry("m", "stored bytes",
                                  std::string("\x01\x0c\x00\x00\x00", 5) + "stored bytes"),
         1 << 20, "it is damaged: m cannot be inflated."},
        {"deflated past the limit", TestEntry::deflatedEntry("m", text, dynamic), 100,
         "it is damaged: m cannot be inflated."},
        {"stored past the limit", {"m", text}, 100, "m is larger than 100 bytes."},
        {"a bad CRC, deflated",
         TestEntry::deflatedEntry("m", text, dynamic).withCrc(testing_support::crcOf(text) ^ 1),
         1 << 20, "it is damaged: the CRC-32 of m is not the one its directory gives."},
        {"a bad CRC, stored", TestEntry("m", "bytes").withCrc(0), 1 << 20,
         "it is damaged: the CRC-32 of m is not the one its directory gives."},
        // Damage in the middle is refused one way or the other: zlib finds
        // it, or the CRC does.
        {"damaged in the middle", TestEntry::deflatedEntry("m", text, flipped), 1 << 20, ""},
    };
    for (const auto& c : cases) {
        std::string why, bytes;
        EXPECT_FALSE(readFirstEntry(c.entry, c.limit, bytes, why)) << c.what;
        if (c.why.empty()) {
            EXPECT_EQ(0u, why.find("it is damaged: ")) << why << c.what;
        } else {
            EXPECT_EQ(c.why, why) << c.what;
        }
    }
}

TEST(ZipEntryTest, ALargeEntryComesInPiecesAsLargeAsItsDirectorySays) {
    std::string text;
    // Grows past 3 MiB, so one piece of 64 KiB cannot hold it; the running number keeps the lines
    // from being identical.
    for (int i = 0; text.size() < (3u << 20); ++i)
        text += "Name: a/C" + std::to_string(i) + ".class\r\nSHA-256-Digest: x\r\n\r\n";
    const std::string deflated = testing_support::deflateRaw(text);
    std::string shorter = text;
    shorter.pop_back();
    // In the two mismatched cases the directory's size is one off while the CRC is set to that of
    // the bytes really inflated, so it is the size check that has to refuse them.
    const struct {
        const char* what;
        TestEntry entry;
        std::string why;  // empty: read whole
    } cases[] = {
        {"deflated", TestEntry::deflatedEntry("m", text, deflated), ""},
        {"stored", {"m", text}, ""},
        {"a byte more than the directory says",
         TestEntry::deflatedEntry("m", shorter, deflated).withCrc(testing_support::crcOf(text)),
         "it is damaged: m holds more than the " + std::to_string(shorter.size()) +
             " bytes its directory gives."},
        {"a byte less than the directory says",
         TestEntry::deflatedEntry("m", text + "x", deflated).withCrc(testing_support::crcOf(text)),
         "it is damaged: m holds " + std::to_string(text.size()) + " bytes, its directory gives " +
             std::to_string(text.size() + 1) + "."},
    };
    for (const auto& c : cases) {
        const std::string zip = makeZip({c.entry, {"other", "x"}});
        io::zip::ZipMemorySource source(zip);
        io::zip::ZipReader reader(source);
        io::zip::ZipDirectory directory;
        std::string why, whole;
        size_t largest = 0;
        ASSERT_TRUE(reader.readDirectory(directory, why)) << why;
        // This form of readEntry takes a sink in place of a limit and a string: it gets the bytes
        // piece by piece and returns true to go on.
        const bool read = reader.readEntry(
            directory, directory.entries[0],
            [&](std::string_view piece, std::string&) {
                largest = std::max(largest, piece.size());
                whole.append(piece);
                return true;
            },
            why);
        EXPECT_EQ(c.why.empty(), read) << c.what;
        // After a success the content of why is not looked at, since nothing here fixes it.
        EXPECT_EQ(c.why, read ? "" : why) << c.what;
        // Checked only after a success: a refusal may come when pieces were already handed over,
        // so a caller should not trust them before readEntry returns true.
        if (read) {
            EXPECT_EQ(text, whole) << c.what;
        }
        // Holds for the stored entry as well as the deflated ones: no piece may exceed 65536
        // bytes, however large the entry is.
        EXPECT_LE(largest, 64u << 10) << c.what;
    }
    // A sink that stops the reading gives its reason.
    const std::string zip = makeZip({TestEntry::deflatedEntry("m", text, deflated), {"o", "x"}});
    io::zip::ZipMemorySource source(zip);
    io::zip::ZipReader reader(source);
    io::zip::ZipDirectory directory;
    std::string why;
    ASSERT_TRUE(reader.readDirectory(directory, why)) << why;
    EXPECT_FALSE(reader.readEntry(
        directory, directory.entries[0],
        [](std::string_view, std::string& whyNot) {
            // The sink's own text must come out as why, without a prefix such as "it is damaged".
            whyNot = "enough.";
            return false;
        },
        why));
    EXPECT_EQ("enough.", why);
}

TEST(ZipEntryTest, AnEntryWhoseLocalHeaderIsElsewhereIsRefused) {
    std::string zip = makeZip({{"a", "1"}, {"b", "2"}});
    // Spoils the signature of the first local header and leaves the directory intact. Reading the
    // directory therefore still succeeds, and the mismatch is found only when the entry itself is
    // read.
    zip[0] = 'X';
    io::zip::ZipMemorySource source(zip);
    io::zip::ZipReader reader(source);
    io::zip::ZipDirectory directory;
    std::string why, bytes;
    ASSERT_TRUE(reader.readDirectory(directory, why)) << why;
    EXPECT_FALSE(reader.readEntry(directory, directory.entries[0], 100, bytes, why));
    EXPECT_EQ("it is damaged: a has no local header where the directory says.", why);
}

}  // namespace
