/*
 * Checks how a Windows program's headers are read and verified, how much room follows a marker,
 * and how the checksum is computed. readHeaders() comes first and fills a PeHeaders, which
 * checkHeaderStructure() and roomAt() then use together with the same image. The two header steps
 * differ in strictness: the images in the structure test pass the first even where the second
 * refuses them. The images come from makePeImage(), and many expected numbers follow from its
 * fixed layout.
 */
#include <gtest/gtest.h>

#include <string>

#include "windows/pe/PeImage.h"
#include "windows/pe/PeTestImage.h"

namespace {

using windows::pe::checkHeaderStructure;
using windows::pe::PeHeaders;
using windows::pe::readHeaders;

TEST(PeImageTest, ReadsFieldOffsetsAndSections) {
    // The headers take 0x200 bytes. The first section fills exactly one block of 0x200, and the
    // second is one byte padded to a full block, so the file ends at 0x600.
    const std::string image = testing_support::makePeImage(std::string(512, 'a'), "b");
    PeHeaders headers;
    ASSERT_TRUE(readHeaders(image, headers));
    EXPECT_EQ(testing_support::peChecksumOffset, headers.checksumOffset);
    EXPECT_EQ(testing_support::peChecksumOffset + 4, headers.subsystemOffset);
    ASSERT_EQ(2u, headers.sections.size());
    EXPECT_EQ(0x200u, headers.sections[0].rawStart);
    EXPECT_EQ(0x400u, headers.sections[0].rawEnd);
    EXPECT_EQ(0x400u, headers.sections[1].rawStart);
    EXPECT_EQ(0x600u, headers.sections[1].rawEnd);
}

TEST(PeImageTest, AnythingElseIsNoProgram) {
    const std::string good = testing_support::makePeImage(std::string(512, 'a'), "b");
    std::string badSignature = good;
    // Replaces the first of the two zero bytes that end the signature "PE".
    badSignature[testing_support::peHeaderOffset + 2] = 'X';
    std::string badMagic = good;
    // The optional header starts 24 bytes after the signature's first byte, 4 for the signature
    // and 20 for the file header. The changed byte is the low one of its magic number, so 0x020B
    // becomes 0x020C.
    badMagic[testing_support::peHeaderOffset + 24] = 0x0C;
    std::string farHeader = good;
    // The pointer is stored from byte 0x3C with its low byte first, so this changes 0x0040 to
    // 0x7F40.
    farHeader[0x3D] = 0x7F;  // e_lfanew far past the end
    const std::string notMz =
        "it is not a Windows program: it does not start with a DOS header "
        "(\"MZ\").";
    // In the second case the pointer is 0, so the signature is looked for at byte 0, where "MZ"
    // stands. The two cut images end inside a table: the optional header needs bytes 88 to 328 but
    // the file stops at 256, and the section table needs bytes 328 to 408 but the file stops at
    // 336.
    const struct {
        const char* what;
        std::string image;
        std::string whyNot;
    } cases[] = {
        {"empty", "", notMz},
        {"MZ and zeros", "MZ" + std::string(4094, '\0'),
         "it is not a Windows program: no PE signature stands where its DOS header points (byte "
         "0)."},
        {"text", std::string(200, 'x'), notMz},
        {"no PE signature", badSignature,
         "it is not a Windows program: no PE signature stands where its DOS header points (byte " +
             std::to_string(testing_support::peHeaderOffset) + ")."},
        {"unknown optional header", badMagic, "its optional header is neither PE32 nor PE32+."},
        {"header pointer past the end", farHeader,
         "it is not a Windows program: its DOS header points to a PE header at byte " +
             std::to_string(0x7F00 | (testing_support::peHeaderOffset & 0xFF)) +
             ", past its end or too close to it."},
        {"cut in the section table", good.substr(0, 0x150),
         "its section table (2 entries of 40 bytes from byte 328) runs past its end (336 bytes)."},
        {"cut in the optional header", good.substr(0, 0x100),
         "its optional header (240 bytes from byte 88) runs past its end (256 bytes)."},
    };
    for (const auto& c : cases) {
        PeHeaders headers;
        std::string whyNot;
        EXPECT_FALSE(readHeaders(c.image, headers, whyNot)) << c.what;
        EXPECT_EQ(c.whyNot, whyNot) << c.what;
        // The overload without a reason must give the same answer, and a refused image must leave
        // no sections behind, even when it is cut inside their table.
        EXPECT_FALSE(readHeaders(c.image, headers)) << c.what;
        EXPECT_TRUE(headers.sections.empty()) << c.what;
    }
}

TEST(PeImageTest, TheHeaderStructureIsCheckedWhole) {
    using testing_support::peFileHeaderOffset;
    using testing_support::peOptionalHeaderOffset;
    using testing_support::putLittleEndian;
    namespace f = windows::pe::format;
    const std::string good = testing_support::makePeImage(std::string(512, 'a'), "b");
    // An image with one field changed.
    auto with = [&good](size_t at, unsigned value, size_t bytes) {
        std::string image = good;
        putLittleEndian(image, at, value, bytes);
        return image;
    };
    // Positions of the fields in the whole image: the start of the header they belong to plus the
    // offset within it.
    const size_t sizeOfHeaders = peOptionalHeaderOffset + f::optional::sizeOfHeaders;
    const size_t optionalSize = peFileHeaderOffset + f::file::sizeOfOptionalHeader;
    // A PE32 image whose optional header is size bytes long.
    auto pe32With = [&](unsigned size) {
        std::string image = with(optionalSize, size, 2);
        putLittleEndian(image, peOptionalHeaderOffset, f::optional::magicPe32, 2);
        return image;
    };
    const size_t secondSection = testing_support::peSectionTableOffset + f::section::entrySize;
    // The limits are tried on both sides. The section table ends at 0x148 + 80 = 408, so headers
    // of 408 bytes are taken and 407 are not. The moved section has 0x200 bytes from 0x500 and so
    // ends at 0x700 = 1792, beyond the file's 1536.
    const struct {
        const char* what;
        std::string image;
        std::string whyNot;  // empty: taken
    } cases[] = {
        {"good", good, ""},
        {"headers of the table's length", with(sizeOfHeaders, 0x148 + 80, 4), ""},
        {"the table past the headers", with(sizeOfHeaders, 0x148 + 79, 4),
         "its section table ends at byte 408, past the end of its headers (SizeOfHeaders, 407 "
         "bytes)."},
        {"headers past the file", with(sizeOfHeaders, 0x10000, 4),
         "its headers (SizeOfHeaders) take 65536 bytes, more than its 1536."},
        {"a PE32+ optional header of 111 bytes", with(optionalSize, 111, 2),
         "its optional header is 111 bytes long, shorter than the 112 bytes a PE32+ header "
         "needs."},
        {"a PE32 optional header of 95 bytes", pe32With(95),
         "its optional header is 95 bytes long, shorter than the 96 bytes a PE32 header needs."},
        {"a PE32 optional header of 96 bytes", pe32With(96), ""},
        {"a section's data past the end",
         with(secondSection + f::section::pointerToRawData, 0x500, 4),
         "its section 2 of 2 ends at byte 1792, past its end (1536 bytes)."},
    };
    for (const auto& c : cases) {
        PeHeaders headers;
        std::string whyNot;
        // Must succeed for the bad images too, or the refusal would not come from
        // checkHeaderStructure().
        ASSERT_TRUE(readHeaders(c.image, headers, whyNot)) << whyNot << " " << c.what;
        EXPECT_EQ(c.whyNot.empty(), checkHeaderStructure(c.image, headers, whyNot)) << c.what;
        if (!c.whyNot.empty()) {
            EXPECT_EQ(c.whyNot, whyNot) << c.what;
        }
    }
}

TEST(PeImageTest, RoomEndsAtTheFirstByteOrTheSectionEnd) {
    std::string first = "<START>" + std::string(505, '\0');  // whole section: 512
    // The marker's 7 bytes count as room: 7 + 93 zeros = 100, where "data" begins.
    std::string withData = "<START>" + std::string(93, '\0') + "data";
    withData.resize(512, '\0');
    const struct {
        const char* what;
        std::string section;
        size_t room;
    } cases[] = {
        {"zeros to the section end", first, 512},
        {"data after the zeros", withData, 100},
        {"no zero after the marker", "<START>x" + std::string(504, '\0'), 7},
    };
    for (const auto& c : cases) {
        // The next section starts with zeros too: they are not room.
        const std::string image = testing_support::makePeImage(c.section, std::string(512, '\0'));
        PeHeaders headers;
        ASSERT_TRUE(readHeaders(image, headers));
        // 0x200 is where the first section, and so the marker, starts in the file; 7 is the
        // marker's length.
        EXPECT_EQ(c.room, windows::pe::roomAt(image, headers, 0x200, 7)) << c.what;
    }
}

TEST(PeImageTest, RoomOutsideEverySectionRunsToTheImageEnd) {
    std::string image = testing_support::makePeImage("x", "y");
    // The end of the last section's padded data. What is added here belongs to no section, so the
    // room is 7 + 20 = 27.
    const size_t marker = image.size();
    image += "<START>" + std::string(20, '\0');
    PeHeaders headers;
    ASSERT_TRUE(readHeaders(image, headers));
    EXPECT_EQ(27u, windows::pe::roomAt(image, headers, marker, 7));
}

TEST(PeImageTest, ChecksumFoldsCarriesAndAddsTheLength) {
    // The bytes are added as 16-bit words, low byte first, with carries folded back in, and then
    // the length is added. Three words of 0xFFFF stay 0xFFFF after folding. The field is the
    // position of the 4 checksum bytes to leave out: 100 lies past these texts, so nothing is
    // skipped, while 2 skips AA BB CC DD and leaves 5 + 7 = 0x0C.
    const struct {
        std::string bytes;
        size_t field;
        uint32_t expected;
    } cases[] = {
        {std::string("\x01\x00\x02\x00", 4), 100, 0x0003 + 4},
        {std::string("\xFF\xFF\x02\x00", 4), 100, 0x0002 + 4},  // 0x10001 folds to 2
        {std::string("\xFF\xFF\xFF\xFF\xFF\xFF", 6), 100, 0xFFFF + 6},
        {std::string("\x01\x00\x03", 3), 100, 0x0004 + 3},  // an odd last byte is a low byte
        {std::string("\x05\x00\xAA\xBB\xCC\xDD\x07\x00", 8), 2, 0x000C + 8},  // field skipped
        {std::string("", 0), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, windows::pe::checksum(c.bytes, c.field))
            << testing::PrintToString(c.bytes);
    }
}

TEST(PeImageTest, ChecksumDoesNotDependOnTheFieldItself) {
    std::string image = testing_support::makePeImage(std::string(512, 'q'), "z");
    const uint32_t before = windows::pe::checksum(image, testing_support::peChecksumOffset);
    windows::pe::writeUint32(&image[testing_support::peChecksumOffset], before);
    EXPECT_EQ(before, windows::pe::checksum(image, testing_support::peChecksumOffset));
    // 0x300 lies in the first section and is even, so the byte is the low half of its word, and
    // going from 'q' to 'r' adds exactly 1.
    image[0x300] = 'r';
    EXPECT_EQ(before + 1, windows::pe::checksum(image, testing_support::peChecksumOffset));
}

}  // namespace
