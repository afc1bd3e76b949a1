/*
 * Checks that resources are built into a section, read back from a program, and put in place of a
 * program's old ones. Most tests go round in a circle: resource() makes entries, program() builds
 * their section into an image, readBack() reads them, and describe() turns them into one line of
 * text to compare. The others look at raw offsets, because addresses, alignment and header fields
 * have to be right in the bytes themselves. Layouts that cannot be rewritten and damaged trees
 * must be refused.
 */
#include <gtest/gtest.h>

#include "windows/pe/PeTestImage.h"
#include "windows/pe/Resources.h"

namespace {

namespace format = windows::pe::format;

using windows::pe::PeHeaders;
using windows::pe::Resource;
using windows::pe::ResourceId;

Resource resource(ResourceId type, ResourceId name, uint16_t language, const std::string& data) {
    Resource r;
    r.type = type;
    r.name = name;
    r.language = language;
    r.codePage = 1252;
    r.data = data;
    return r;
}

ResourceId id(uint16_t n) {
    return ResourceId::number(n);
}

ResourceId named(const std::u16string& name) {
    ResourceId r;
    r.name = name;
    return r;
}

// A program with code, resources and base relocations, as the linker lays
// them out.
std::string program(const std::vector<Resource>& resources) {
    // The resource section must stay second: it is built for address 0x2000, which is where
    // makePeImageWith() puts the second section, and its data entries hold addresses counted from
    // there. The last number of an entry is the data directory that points to the section, 2 for
    // resources and 5 for base relocations.
    return testing_support::makePeImageWith(
        {{".text", std::string(300, 'c')},
         {".rsrc", windows::pe::buildResourceSection(resources, 0x2000), 2},
         {".reloc", std::string("\x00\x10\x00\x00\x0C\x00\x00\x00\xA0\x00\xA8\x00", 12), 5}});
}

std::vector<Resource> readBack(const std::string& image) {
    PeHeaders headers;
    // EXPECT and not ASSERT, because a fatal check returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(windows::pe::readHeaders(image, headers));
    std::vector<Resource> resources;
    EXPECT_TRUE(windows::pe::readResources(image, headers, resources));
    return resources;
}

std::string describe(const std::vector<Resource>& resources) {
    std::string out;
    // Each resource becomes type/name/language=data; so one comparison covers both content and
    // order. A named type is shown only as "name", and other names are narrowed to char, which
    // suits plain ASCII.
    for (const Resource& r : resources) {
        out += r.type.name.empty() ? std::to_string(r.type.id) : "name";
        out += "/" + (r.name.name.empty() ? std::to_string(r.name.id)
                                          : std::string(r.name.name.begin(), r.name.name.end()));
        out += "/" + std::to_string(r.language) + "=" + r.data + ";";
    }
    return out;
}

TEST(ResourcesTest, BuiltTreeReadsBackSorted) {
    const std::vector<Resource> resources = {
        resource(id(24), id(1), 1033, "<manifest/>"),
        resource(id(3), id(2), 1033, "icon two"),
        resource(id(3), id(1), 1031, "icon one, German"),
        resource(id(3), id(1), 1033, "icon one"),
        resource(named(u"CONFIG"), named(u"main"), 0, "named, odd length"),
        resource(id(16), id(1), 1033, "version"),
    };
    // The input is out of order on purpose. The tree puts names before numbers and sorts numbers
    // upwards, by type, then name, then language, so 3/1/1031 comes before 3/1/1033. The 17-byte
    // text must come back without padding.
    const std::vector<Resource> back = readBack(program(resources));
    EXPECT_EQ(
        "name/main/0=named, odd length;3/1/1031=icon one, German;3/1/1033=icon one;"
        "3/2/1033=icon two;16/1/1033=version;24/1/1033=<manifest/>;",
        describe(back));
    for (const Resource& r : back) EXPECT_EQ(1252u, r.codePage);
}

TEST(ResourcesTest, DataIsAlignedAndPointsIntoTheSection) {
    const std::string section = windows::pe::buildResourceSection(
        {resource(id(3), id(1), 0, "abc"), resource(id(3), id(2), 0, "defgh")}, 0x5000);
    // The data entries: after 3 tables (root 1 entry, type 2, 2 languages of 1).
    const size_t entries = (16 + 8) + (16 + 16) + 2 * (16 + 8);
    for (size_t i = 0; i < 2; ++i) {
        // Each data entry is 16 bytes, with the address first and the size 4 bytes on. The address
        // counts from the start of the loaded program, so 0x5000 is taken off to get a place in
        // the section. "abc" has 3 bytes, so the second text is aligned only if padding follows
        // the first.
        const uint32_t rva = windows::pe::readUint32(section, entries + 16 * i);
        EXPECT_EQ(0u, rva % 8);
        EXPECT_EQ(
            i == 0 ? "abc" : "defgh",
            section.substr(rva - 0x5000, windows::pe::readUint32(section, entries + 16 * i + 4)));
    }
}

TEST(ResourcesTest, ReplacingTheSectionMovesTheRelocationsAndFixesTheHeaders) {
    const std::string before = program({resource(id(24), id(1), 1033, "m")});
    PeHeaders headers;
    ASSERT_TRUE(windows::pe::readHeaders(before, headers));
    // Bigger than a page: the relocations move up one page and a few blocks.
    const std::vector<Resource> grown = {resource(id(24), id(1), 1033, "m"),
                                         resource(id(3), id(1), 1033, std::string(5000, 'i'))};
    // Built for 0x2000, the address the old section has and the new one keeps.
    const std::string section = windows::pe::buildResourceSection(grown, 0x2000);
    std::string after;
    std::string whyNot;
    ASSERT_TRUE(windows::pe::replaceResourceSection(before, headers, section, after, whyNot))
        << whyNot;

    PeHeaders moved;
    ASSERT_TRUE(windows::pe::readHeaders(after, moved));
    ASSERT_EQ(3u, moved.sections.size());
    EXPECT_EQ(section.size(), moved.sections[1].virtualSize);
    // A little over 5000 bytes take two pages of 0x1000, so the relocations move from 0x3000 to
    // 0x4000.
    EXPECT_EQ(0x2000u + 0x2000u, moved.sections[2].virtualAddress);  // 0x2000 + ceil(5000+) page
    EXPECT_EQ(moved.sections[1].rawEnd, moved.sections[2].rawStart);
    EXPECT_EQ(0u, moved.sections[2].rawStart % 0x200);
    // In the old file the code takes 0x200 to 0x400 and the small resource section one block after
    // it, so the relocations were at 0x600. Their bytes are moved unchanged.
    EXPECT_EQ(before.substr(0x600, 12), after.substr(moved.sections[2].rawStart, 12));
    const size_t directories = testing_support::peDataDirectoryOffset;
    // Directory entries are 8 bytes, address and then size: number 2 is at 16 and 20, number 5 at
    // 40 and 44.
    EXPECT_EQ(0x2000u, windows::pe::readUint32(after, directories + 16));
    EXPECT_EQ(section.size(), windows::pe::readUint32(after, directories + 20));
    EXPECT_EQ(moved.sections[2].virtualAddress, windows::pe::readUint32(after, directories + 40));
    EXPECT_EQ(12u, windows::pe::readUint32(after, directories + 44));
    // The relocations at 0x4000 take one page, so the loaded program ends at 0x5000.
    EXPECT_EQ(0x5000u, windows::pe::readUint32(after, moved.sizeOfImageOffset));
    EXPECT_EQ(before.substr(0x200, 0x200), after.substr(0x200, 0x200));  // the code is untouched
    EXPECT_EQ("3/1/1033=" + std::string(5000, 'i') + ";24/1/1033=m;", describe(readBack(after)));
}

TEST(ResourcesTest, LayoutsThatCannotBeRewrittenAreRefused) {
    const std::string section = windows::pe::buildResourceSection({}, 0x2000);
    auto withAlignments = [](uint32_t sectionAlignment, uint32_t fileAlignment) {
        std::string image = program({});
        windows::pe::writeUint32(
            &image[testing_support::peOptionalHeaderOffset + format::optional::sectionAlignment],
            sectionAlignment);
        windows::pe::writeUint32(
            &image[testing_support::peOptionalHeaderOffset + format::optional::fileAlignment],
            fileAlignment);
        return image;
    };
    // The third section header holds .reloc.
    const size_t reloc = testing_support::peSectionTableOffset + 2 * format::section::entrySize;
    std::string overlapping = program({});
    // 0x2000 is the address of the resource section, so both would be at the same place in memory.
    windows::pe::writeUint32(&overlapping[reloc + format::section::virtualAddress], 0x2000);
    std::string outOfOrder = program({});
    // 0x200 is where the code starts in the file, before the resources at 0x400.
    windows::pe::writeUint32(&outOfOrder[reloc + format::section::pointerToRawData], 0x200);
    // Each image breaks one rule and meets those checked before it. 0x20000 is a power of two but
    // above the limit of 65536, and 0x200 is a power of two but below the file alignment 0x400.
    // With a section alignment of 0x80000000 both alignments pass, but the code section, rounded
    // up to it, reaches past the resources at 0x2000.
    const struct {
        std::string image;
        const char* why;
    } cases[] = {
        {testing_support::makePeImageWith({{".text", "c"}, {".data", "d"}}),
         "it has no resource section of its own."},
        {testing_support::makePeImageWith(
             {{".text", "c"},
              {".rsrc", windows::pe::buildResourceSection({}, 0x2000), 2},
              {".data", "d"}}),
         "a section other than the base relocations follows its resources (section 3 of 3)."},
        {withAlignments(0x1000, 0xFFFFFF01u),
         "its file alignment (4294967041) is not a power of two from 512 to 65536."},
        {withAlignments(0x40000, 0x20000),
         "its file alignment (131072) is not a power of two from 512 to 65536."},
        {withAlignments(0x200, 0x400),
         "its section alignment (512) is not a power of two at least as large as its file "
         "alignment."},
        {withAlignments(0x80000000u, 0x10000),
         "section 2 of 3 overlaps the one before it in memory."},
        {overlapping, "section 3 of 3 overlaps the one before it in memory."},
        {outOfOrder, "section 3 of 3 overlaps or precedes the one before it in the file."},
    };
    for (const auto& c : cases) {
        PeHeaders headers;
        ASSERT_TRUE(windows::pe::readHeaders(c.image, headers)) << c.why;
        // A refusal must leave the output alone, which a text that no image could equal makes
        // visible.
        std::string result = "unchanged";
        std::string whyNot;
        EXPECT_FALSE(
            windows::pe::replaceResourceSection(c.image, headers, section, result, whyNot));
        EXPECT_EQ(c.why, whyNot);
        EXPECT_EQ("unchanged", result) << c.why;
    }
}

TEST(ResourcesTest, TheMostIconsAFileCanHoldReadBack) {
    // An icon file holds at most 65535 images: each a name of its own, and a
    // language under it.
    std::vector<Resource> icons;
    // The counter is wider than the 16-bit number it gives: a uint16_t would wrap to 0 after 65535
    // and the loop would never end.
    for (unsigned i = 1; i <= 65535; ++i)
        icons.push_back(resource(id(3), id(static_cast<uint16_t>(i)), 1033, "i"));
    icons.push_back(resource(id(14), id(1), 1033, "group"));
    // Every icon needs a language table of its own, so the tree has more than 65536 tables. A
    // limit against endless trees in readResources() must not be lower than that.
    EXPECT_EQ(icons.size(), readBack(program(icons)).size());
}

TEST(ResourcesTest, DamagedTreesAreNotRead) {
    std::string image = program({resource(id(3), id(1), 1033, "icon")});
    PeHeaders headers;
    ASSERT_TRUE(windows::pe::readHeaders(image, headers));
    // The resources are the second section. Only bytes inside it are damaged below, so the headers
    // read from the intact image hold for each copy.
    const size_t rsrc = static_cast<size_t>(headers.sections[1].rawStart);
    // With one resource the tree has three tables of 24 bytes, a 16-byte head and one 8-byte entry
    // each, at 0, 24 and 48, and its data entry at 72 = 0x48. An entry's second half, at 20 in the
    // first table and 44 in the second, says where to go on: with the top bit set to another
    // table, without it to a data entry. So 0x80000000 leads back to the table at 0.
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"type table past the section", rsrc + 20, 0x80000000u | 0x7FFFFF00u},
        {"data at the top level", rsrc + 20, 0x40},
        {"a loop back to the root", rsrc + 24 + 16 + 4, 0x80000000u},
        {"data past the image", rsrc + 0x48, 0x7FFF0000u},
    };
    for (const auto& c : cases) {
        std::string damaged = image;
        windows::pe::writeUint32(&damaged[c.at], c.value);
        std::vector<Resource> resources;
        EXPECT_FALSE(windows::pe::readResources(damaged, headers, resources)) << c.what;
    }
}

}  // namespace
