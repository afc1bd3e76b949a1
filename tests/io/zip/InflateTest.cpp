/*
 * Feeds raw deflate data to inflate and checks the text that comes out, or that bad data is
 * refused. Short streams are spelled out byte by byte, and the one with dynamic codes comes from
 * the fixtures. A limit is passed along with the data, and output that would exceed it is refused.
 */
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "io/zip/Inflate.h"

namespace {

// The fixtures in tests/fixtures/zip: text, and the same deflated by zlib.
std::string fixture(const std::string& name) {
    return name == "manifest.deflate" ? zip_manifest_deflate : zip_manifest_txt;
}

TEST(InflateTest, EveryBlockTypeInflates) {
    const struct {
        const char* what;
        // Built with explicit lengths, as the streams hold zero bytes. In the stored one, 01 marks
        // a final stored block, 0C 00 is the length 12 and F3 FF its complement.
        std::string compressed;
        std::string expected;
    } cases[] = {
        {"fixed codes",
         std::string("\xf3\x4d\xcc\xcb\x4c\x4b\x2d\x2e\xd1\x0d\x4b\x2d\x2a\xce\xcc\xcf\xb3\x52\x30"
                     "\xd4\x33\xe0\xe5\xf2\x4d\xcc\xcc\xd3\x75\xce\x49\x2c\x2e\xb6\x52\x48\xd4\x73"
                     "\xe2\xe5\xe2\xe5\x02\x00",
                     44),
         "Manifest-Version: 1.0\r\nMain-Class: a.B\r\n\r\n"},
        {"stored", std::string("\x01\x0c\x00\xf3\xff", 5) + "stored bytes", "stored bytes"},
        {"dynamic codes (zlib, level 9)", fixture("manifest.deflate"), fixture("manifest.txt")},
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(io::zip::inflate(c.compressed, 1 << 20, out)) << c.what;
        EXPECT_EQ(c.expected, out) << c.what;
    }
}

TEST(InflateTest, DamagedOrTooLargeDataIsRefused) {
    const std::string dynamic = fixture("manifest.deflate");
    // Guards the access to byte 40 below.
    ASSERT_FALSE(dynamic.empty());
    std::string flipped = dynamic;
    flipped[40] = static_cast<char>(flipped[40] ^ 0x5A);
    std::string damagedOut;
    // The byte 07 is binary 111: a final block of the reserved type 3.
    const struct {
        const char* what;
        std::string compressed;
        size_t limit;
    } cases[] = {
        {"cut short", dynamic.substr(0, dynamic.size() / 2), 1 << 20},
        {"block type 3", std::string("\x07", 1), 1 << 20},
        {"stored length not inverted", std::string("\x01\x0c\x00\x00\x00", 5) + "stored bytes",
         1 << 20},
        {"past the limit", dynamic, 100},
        {"empty", std::string(), 1 << 20},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_FALSE(io::zip::inflate(c.compressed, c.limit, out)) << c.what;
    }
    // Damage in the middle either fails or gives other bytes, never a crash.
    if (io::zip::inflate(flipped, 1 << 20, damagedOut)) {
        EXPECT_NE(fixture("manifest.txt"), damagedOut);
    }
}

}  // namespace
