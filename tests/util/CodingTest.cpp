/*
 * Pins the byte order and the write bounds of the little-endian encoders and decoders. One test
 * decodes a fixed array, the other encodes values, checks the neighbouring bytes and reads the
 * values back.
 */
#include <gtest/gtest.h>

#include "util/Coding.h"

namespace {

using namespace util::coding;

TEST(Coding, DecodesLeastSignificantByteFirst) {
    // All bytes differ, so a swapped position shows up in the expected numbers.
    const unsigned char bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF8};
    EXPECT_EQ(0x0201u, decodeFixed16(bytes));
    EXPECT_EQ(0x04030201u, decodeFixed32(bytes));
    EXPECT_EQ(0xF807060504030201ull, decodeFixed64(bytes));
    EXPECT_EQ(0x030201u, decodeLittleEndian(bytes, 3));
    // A width of zero reads no byte and gives 0.
    EXPECT_EQ(0u, decodeLittleEndian(bytes, 0));
}

TEST(Coding, EncodesOnlyItsWidthAndReadsBack) {
    static const struct {
        uint64_t value;
        size_t width;
    } cases[] = {{0, 2},
                 {0xFFFF, 2},
                 {0x12345678, 4},
                 {0xFFFFFFFF, 4},
                 {0x0123456789ABCDEFull, 8},
                 {0xFFFFFFFFFFFFFFFFull, 8},
                 {0xABCDEF, 3}};
    for (const auto& c : cases) {
        unsigned char bytes[10];
        // The fill acts as a guard. Encoding starts at bytes + 1, so for width 8 the value takes
        // indexes 1 to 8 and the guards are 0 and 9, hence the size of 10.
        for (unsigned char& b : bytes) b = 0xEE;
        encodeLittleEndian(bytes + 1, c.value, c.width);
        EXPECT_EQ(0xEE, bytes[0]) << c.value;
        EXPECT_EQ(0xEE, bytes[1 + c.width]) << c.value;
        EXPECT_EQ(c.value, decodeLittleEndian(bytes + 1, c.width)) << c.value;
    }
    unsigned char bytes[8];
    encodeFixed16(bytes, 0xBEEF);
    EXPECT_EQ(0xEF, bytes[0]);
    EXPECT_EQ(0xBE, bytes[1]);
    encodeFixed32(bytes, 0xCAFEBABE);
    EXPECT_EQ(0xCAFEBABEu, decodeFixed32(bytes));
    encodeFixed64(bytes, 0x1122334455667788ull);
    EXPECT_EQ(0x88, bytes[0]);
    EXPECT_EQ(0x11, bytes[7]);
}

}  // namespace
