#include <gtest/gtest.h>

#include "io/zip/ZipDirectory.h"
#include "io/zip/ZipTestFile.h"
#include "support/TestSupport.h"

using testing_support::makeZip;
using testing_support::writeFile;

namespace {

class ZipDirectoryTest : public ::testing::Test {
protected:
    testing_support::ScratchDirectory scratch;
};

TEST_F(ZipDirectoryTest, EntriesAndTheirBytesWithOrWithoutZip64AndAPrefix) {
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"META-INF/MANIFEST.MF", "Main-Class: a.B\r\n"}, {"a/B.class", "class bytes"}};
    for (const auto& [prefix, zip64] : {std::pair<std::string, bool>{"", false},
                                        {"", true},
                                        {"#!/bin/sh\nexec java -jar \"$0\"\n", false},
                                        {std::string(100, 'x'), true}}) {
        writeFile("a.zip", makeZip(entries, prefix, zip64));
        io::zip::ZipFile file;
        io::zip::ZipDirectory directory;
        std::string why;
        ASSERT_TRUE(file.open("a.zip", why)) << why;
        ASSERT_TRUE(file.readDirectory(directory, why)) << why << " " << zip64;
        EXPECT_EQ(prefix.size(), directory.base);
        ASSERT_EQ(2u, directory.entries.size());
        EXPECT_EQ("a/B.class", directory.entries[1].name);
        std::string bytes;
        ASSERT_TRUE(
            file.readEntry(directory, *io::zip::findEntry(directory, "a/B.class"), 100, bytes, why))
            << why;
        EXPECT_EQ("class bytes", bytes);
        EXPECT_FALSE(file.readEntry(directory, directory.entries[1], 5, bytes, why));
        EXPECT_EQ("a/B.class is larger than 5 bytes.", why);
        EXPECT_EQ(nullptr, io::zip::findEntry(directory, "missing"));
    }
}

TEST_F(ZipDirectoryTest, DamagedFilesAreRefusedWithTheReason) {
    const std::string good = makeZip({{"a", "1"}, {"b", "2"}});
    std::string encrypted = good;
    encrypted[good.find("PK\1\2") + 8] = 1;  // the first entry's flags
    std::string counted = good;
    counted[good.size() - 12] = 3;  // the end record's entry count
    std::string outside = good;
    outside[good.size() - 3] = 0x7F;  // the directory's offset, its high byte
    const struct {
        std::string bytes;
        std::string why;
    } cases[] = {
        {"just text", "it is not a zip file (it has no end of central directory record)."},
        {good.substr(0, good.size() - 1),
         "it is not a zip file (it has no end of central directory record)."},
        {encrypted, "it holds an encrypted entry (a), which Java cannot read."},
        {counted, "it is damaged: its end record counts 3 entries, its central directory 2."},
        {outside, "it is damaged: its central directory lies outside the file."},
    };
    for (const auto& c : cases) {
        writeFile("bad.zip", c.bytes);
        io::zip::ZipFile file;
        io::zip::ZipDirectory directory;
        std::string why;
        ASSERT_TRUE(file.open("bad.zip", why));
        EXPECT_FALSE(file.readDirectory(directory, why));
        EXPECT_EQ(c.why, why);
    }
}

}  // namespace
