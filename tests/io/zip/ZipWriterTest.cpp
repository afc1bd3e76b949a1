/*
 * Checks the records that the zip writer produces, both byte by byte and by handing them back to
 * ZipReader. Directory headers are compared with ones that were read before, or are placed in an
 * in-memory file behind ZIP64 end records and read again, so writer and reader must agree on where
 * a value goes once 32 bits are too few. Other tests look at the padding of a header and at the
 * fixed positions inside the end records, with no reader involved.
 */
#include <gtest/gtest.h>

#include "io/zip/ZipDirectory.h"
#include "io/zip/ZipTestFile.h"
#include "io/zip/ZipWriter.h"

using testing_support::le;
using testing_support::makeZip;
using testing_support::readLe;

namespace {

// The first value that 32 bits cannot hold. The cases add small odd numbers to multiples of it, so
// that a lost upper or lower half shows.
const uint64_t fourGiB = uint64_t(1) << 32;

// The directory that source holds; fails the test when it is refused.
io::zip::ZipDirectory readBack(io::zip::ZipSource& source) {
    io::zip::ZipDirectory directory;
    std::string why;
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. After
    // a refusal the caller still gets a directory, so it has to check the entry count before it
    // indexes.
    EXPECT_TRUE(io::zip::ZipReader(source).readDirectory(directory, why)) << why;
    return directory;
}

// The records after the entries of an archive whose local headers stand at
// offsets (from the file's start), its directory at directoryOffset.
std::string archiveRecords(const std::vector<io::zip::ZipEntry>& entries,
                           const std::vector<uint64_t>& offsets, uint64_t directoryOffset) {
    std::string records;
    // offsets is indexed without a check and needs a value for each entry.
    for (size_t i = 0; i < entries.size(); ++i)
        records += io::zip::directoryHeader(entries[i], offsets[i]);
    // Taken before the end records are added, so it covers the directory headers alone.
    // directoryOffset + size is then where the ZIP64 end record starts, which is what the locator
    // must point to.
    const uint64_t size = records.size();
    records += io::zip::zip64EndRecord(entries.size(), size, directoryOffset);
    records += io::zip::zip64Locator(directoryOffset + size);
    // Count, size and offset are all ones, which tells a reader to take them from the ZIP64
    // record.
    records += io::zip::endRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0);
    return records;
}

TEST(ZipWriterTest, AHeaderWrittenFromWhatWasReadIsTheSameHeader) {
    std::string zip = makeZip({{"META-INF/", ""}, {"a/B.class", "class bytes"}});
    // This finds the first directory header only, that of META-INF/. The header of a/B.class keeps
    // what makeZip gave it, so both kinds are compared.
    const size_t start = zip.find("PK\1\2");
    // Fields the writer copies: made by, flags, method, time and date,
    // attributes.
    zip.replace(start + 4, 2, le(0x0314, 2));
    zip.replace(start + 8, 2, le(0x0800, 2));
    zip.replace(start + 12, 4, le(0x5B8E5A21, 4));
    zip.replace(start + 36, 6, le(1, 2) + le(0x81A40000, 4));
    io::zip::ZipMemorySource source(zip);
    const io::zip::ZipDirectory directory = readBack(source);
    std::string written;
    for (const io::zip::ZipEntry& entry : directory.entries)
        written += io::zip::directoryHeader(entry, entry.localOffset);
    EXPECT_EQ(zip.substr(directory.directoryStart, directory.directorySize), written);
}

TEST(ZipWriterTest, ValuesPast32BitsGoToTheZip64FieldAndReadBack) {
    // Each value that moves takes 8 bytes of the ZIP64 field. 0xFFFFFFFE still fits its 32-bit
    // place, but 0xFFFFFFFF has to move because it is the marker for a moved value. With all three
    // moved the field holds 24 bytes.
    const struct {
        uint64_t size;
        uint64_t compressedSize;
        uint64_t offset;
        size_t zip64Length;  // of the ZIP64 field's data
    } cases[] = {
        {10, 8, 0xFFFFFFFEu, 0},       {10, 8, 0xFFFFFFFFu, 8},
        {10, 8, 5 * fourGiB + 3, 8},   {fourGiB + 1, 8, 7, 8},
        {fourGiB + 1, fourGiB, 7, 16}, {6 * fourGiB + 9, 5 * fourGiB + 7, 9 * fourGiB + 5, 24},
    };
    for (const auto& c : cases) {
        io::zip::ZipEntry entry;
        entry.versionNeeded = 20;
        entry.name = "a/B.class";
        entry.extra = le(0xCAFE, 2) + le(0, 2);  // the jar tool's marker
        entry.size = c.size;
        entry.compressedSize = c.compressedSize;
        const std::string header = io::zip::directoryHeader(entry, c.offset);
        const std::string what = std::to_string(c.size) + " " + std::to_string(c.compressedSize) +
                                 " " + std::to_string(c.offset);
        const size_t extraLength = readLe(header, 30, 2);
        // The marker takes 4 bytes, and a ZIP64 field adds 4 for its id and length: with one value
        // moved, 4 + 4 + 8 = 16.
        EXPECT_EQ(4 + (c.zip64Length ? 4 + c.zip64Length : 0), extraLength) << what;
        EXPECT_EQ(c.zip64Length ? 45u : 20u, readLe(header, 6, 2)) << what;
        if (c.zip64Length) {
            // The extra data starts after the 46 fixed bytes and the 9 of the name.
            EXPECT_EQ(1u, readLe(header, 46 + 9, 2)) << "the ZIP64 field comes first " << what;
            EXPECT_EQ(c.zip64Length, readLe(header, 46 + 9 + 2, 2)) << what;
        }

        // In an archive whose directory stands past them, the reader gets
        // every value back.
        const uint64_t directoryOffset = std::max({c.offset, c.size, c.compressedSize}) + 100;
        const std::string records = archiveRecords({entry}, {c.offset}, directoryOffset);
        // Only the records take memory, though the last case makes a file of over 36 GiB. No local
        // header stands at c.offset, where zeros are read.
        testing_support::SparseSource file(directoryOffset + records.size());
        file.put(directoryOffset, records);
        const io::zip::ZipDirectory directory = readBack(file);
        // ASSERT, as entries[0] is used next.
        ASSERT_EQ(1u, directory.entries.size()) << what;
        const io::zip::ZipEntry& read = directory.entries[0];
        EXPECT_EQ(c.size, read.size) << what;
        EXPECT_EQ(c.compressedSize, read.compressedSize) << what;
        EXPECT_EQ(c.offset, read.localOffset) << what;
        EXPECT_EQ(entry.extra, read.extra) << "the ZIP64 field is taken out " << what;
        EXPECT_EQ(0u, directory.base) << what;
        EXPECT_EQ(directoryOffset, directory.directoryStart) << what;
    }
}

TEST(ZipWriterTest, AHeaderIsPaddedToTheLengthAsked) {
    io::zip::ZipEntry entry;
    entry.name = "META-INF/";
    entry.comment = "c";
    // The shortest header is 46 + 9 + 1 = 56 bytes, so 0 and 56 add nothing and 57 adds a single
    // byte.
    for (size_t length : {size_t(0), size_t(56), size_t(57), size_t(76), size_t(300)}) {
        const std::string header = io::zip::directoryHeader(entry, 0, length);
        EXPECT_EQ(std::max<size_t>(length, 46 + 9 + 1), header.size()) << length;
        // The padding counts as part of the comment: for 76 the comment is 76 - 55 = 21 bytes
        // long, the "c" and 20 spaces.
        EXPECT_EQ(header.size() - 46 - 9, readLe(header, 32, 2)) << length;
        EXPECT_EQ("c" + std::string(header.size() - 56, ' '), header.substr(55)) << length;
    }
}

TEST(ZipWriterTest, TheEndRecordsHoldTheirValuesAtTheirPlaces) {
    // 70000 is more than the 2-byte count of the plain end record can hold.
    const std::string end64 = io::zip::zip64EndRecord(70000, 5 * fourGiB + 1, 6 * fourGiB + 2);
    // readLe does not check its range, so the length has to be right before the fields are read.
    ASSERT_EQ(56u, end64.size());
    EXPECT_EQ(0x06064b50u, readLe(end64, 0, 4));
    // The record's own size leaves out the signature and this field: 56 - 12 = 44.
    EXPECT_EQ(44u, readLe(end64, 4, 8));
    EXPECT_EQ(45u, readLe(end64, 12, 2));
    EXPECT_EQ(45u, readLe(end64, 14, 2));
    EXPECT_EQ(0u, readLe(end64, 16, 8)) << "one disk";
    EXPECT_EQ(70000u, readLe(end64, 24, 8));
    EXPECT_EQ(70000u, readLe(end64, 32, 8));
    EXPECT_EQ(5 * fourGiB + 1, readLe(end64, 40, 8));
    EXPECT_EQ(6 * fourGiB + 2, readLe(end64, 48, 8));

    const std::string locator = io::zip::zip64Locator(7 * fourGiB + 3);
    ASSERT_EQ(20u, locator.size());
    EXPECT_EQ(0x07064b50u, readLe(locator, 0, 4));
    EXPECT_EQ(0u, readLe(locator, 4, 4));
    EXPECT_EQ(7 * fourGiB + 3, readLe(locator, 8, 8));
    EXPECT_EQ(1u, readLe(locator, 16, 4));

    const std::string end = io::zip::endRecord(0xFFFF, 0x12345678, 0xFFFFFFFF, 6);
    ASSERT_EQ(22u, end.size());
    EXPECT_EQ(0x06054b50u, readLe(end, 0, 4));
    EXPECT_EQ(0u, readLe(end, 4, 4));
    EXPECT_EQ(0xFFFFu, readLe(end, 8, 2));
    EXPECT_EQ(0xFFFFu, readLe(end, 10, 2));
    EXPECT_EQ(0x12345678u, readLe(end, 12, 4));
    EXPECT_EQ(0xFFFFFFFFu, readLe(end, 16, 4));
    // Only the comment's length is in the record, which stays 22 bytes; the 6 bytes of text are
    // not part of it.
    EXPECT_EQ(6u, readLe(end, 20, 2));
}

}  // namespace
