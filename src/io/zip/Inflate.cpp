/*
 * Decodes a DEFLATE stream held in memory into a string. The entry function walks the blocks: a
 * stored block is copied straight out of the bit reader, while a compressed one first gets its
 * literal and distance codes, fixed or read from the stream, and is then decoded symbol by symbol.
 * The read position and the output are shared by all blocks, so bits must be consumed in stream
 * order and a copy may reach back into an earlier block's output.
 */
#include "io/zip/Inflate.h"

#include <cstdint>

namespace io {
namespace zip {

namespace {

// Reads the stream's bits, least significant first.
class BitReader {
public:
    // Holds a view, not a copy, so the bytes must outlive the reader.
    explicit BitReader(std::string_view bytes) : _bytes(bytes) {}

    // False once the input ran out.
    bool ok() const { return _ok; }

    // The first bit read becomes the lowest: reading 1 then 0 gives 1. Huffman codes are built up
    // the other way round, in decode. A count of 0 gives 0 and consumes nothing.
    uint32_t bits(unsigned count) {
        uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) value |= uint32_t(bit()) << i;
        return value;
    }

    unsigned bit() {
        // Past the end each read gives 0 and _ok stays false, so callers may read several fields
        // and test ok() once afterwards.
        if (_at >= _bytes.size()) {
            _ok = false;
            return 0;
        }
        const unsigned value = (static_cast<unsigned char>(_bytes[_at]) >> _bit) & 1;
        if (++_bit == 8) {
            _bit = 0;
            ++_at;
        }
        return value;
    }

    // Moves to the next byte boundary.
    void alignToByte() {
        if (_bit != 0) {
            _bit = 0;
            ++_at;
        }
    }

    // Ignores _bit, so the reader must stand on a byte boundary. When too few bytes are left,
    // nothing is appended.
    bool take(size_t count, std::string& out) {
        if (_at + count > _bytes.size()) return _ok = false;
        out.append(_bytes.data() + _at, count);
        _at += count;
        return true;
    }

private:
    std::string_view _bytes;
    size_t _at = 0;
    unsigned _bit = 0;
    bool _ok = true;
};

// A canonical Huffman code, from the code length of each symbol.
class Huffman {
public:
    // False when the lengths do not make a code (over-subscribed).
    bool build(const uint8_t* lengths, size_t count) {
        // Lengths must be at most 15 and count at most 288, the room in the two arrays.
        for (unsigned& c : _counts) c = 0;
        for (size_t i = 0; i < count; ++i) ++_counts[lengths[i]];
        _counts[0] = 0;
        int left = 1;
        for (int length = 1; length <= 15; ++length) {
            // Codes of this length still free after the shorter ones took their share. Three
            // symbols of length 1 give 2 - 3 = -1 and are refused; codes left over are accepted.
            left = 2 * left - static_cast<int>(_counts[length]);
            if (left < 0) return false;
        }
        unsigned offsets[16] = {};
        for (int length = 1; length < 15; ++length)
            offsets[length + 1] = offsets[length] + _counts[length];
        // Sorts symbols by code length, then by value, the order in which canonical codes are
        // assigned. Lengths 2, 1, 2 give _symbols 1, 0, 2.
        for (size_t i = 0; i < count; ++i)
            if (lengths[i] != 0) _symbols[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
        return true;
    }

    // The next symbol; -1 on a code that is not there.
    int decode(BitReader& in) const {
        int code = 0, first = 0, index = 0;
        for (int length = 1; length <= 15; ++length) {
            code |= static_cast<int>(in.bit());
            const int count = static_cast<int>(_counts[length]);
            // first is the lowest code of this length and index the place of its symbol. With
            // lengths 2, 1, 2, the bits 1, 0 miss at length 1 (1 - 0 is not below 1), then first
            // is 2, code is 2 and index is 1, which gives symbol 0.
            if (code - first < count) return _symbols[index + code - first];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
            if (!in.ok()) return -1;
        }
        return -1;
    }

private:
    unsigned _counts[16] = {};
    uint16_t _symbols[288] = {};
};

// Indexed by symbol - 257; the value is the base plus that many extra bits. Symbol 266 has index
// 9, base 13 and one extra bit, so it means 13 or 14 bytes.
const uint16_t lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t distanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool inflateBlock(BitReader& in, const Huffman& literals, const Huffman& distances, size_t limit,
                  std::string& out) {
    for (;;) {
        const int symbol = literals.decode(in);
        if (symbol < 0) return false;
        if (symbol < 256) {
            // Tested before appending, so out does not grow past limit.
            if (out.size() >= limit) return false;
            out += static_cast<char>(symbol);
            continue;
        }
        if (symbol == 256) return true;
        const int lengthCode = symbol - 257;
        if (lengthCode >= 29) return false;
        const size_t length = lengthBase[lengthCode] + in.bits(lengthExtra[lengthCode]);
        const int distanceCode = distances.decode(in);
        if (distanceCode < 0 || distanceCode >= 30) return false;
        const size_t distance = distanceBase[distanceCode] + in.bits(distanceExtra[distanceCode]);
        // Must precede the copy: a distance beyond out.size() would index before the start of the
        // output.
        if (!in.ok() || distance > out.size() || out.size() + length > limit) return false;
        // Goes byte by byte because the source may overlap what is being written: distance 1 and
        // length 5 repeat the last byte five times.
        for (size_t i = 0; i < length; ++i) out += out[out.size() - distance];
    }
}

bool fixedCodes(Huffman& literals, Huffman& distances) {
    uint8_t lengths[288];
    for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    uint8_t distanceLengths[30];
    // Only 30 of the 32 five-bit codes are assigned; the other two make decode return -1.
    for (uint8_t& length : distanceLengths) length = 5;
    return literals.build(lengths, 288) && distances.build(distanceLengths, 30);
}

bool dynamicCodes(BitReader& in, Huffman& literals, Huffman& distances) {
    const unsigned literalCount = in.bits(5) + 257;
    const unsigned distanceCount = in.bits(5) + 1;
    const unsigned codeLengthCount = in.bits(4) + 4;
    // The fields can encode up to 288 and 32, more than the lengths array below has room for.
    if (literalCount > 286 || distanceCount > 30) return false;
    static const uint8_t order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
    uint8_t codeLengths[19] = {};
    // Lengths come in the sequence given by order; those not sent stay 0, meaning the symbol is
    // unused.
    for (unsigned i = 0; i < codeLengthCount; ++i)
        codeLengths[order[i]] = static_cast<uint8_t>(in.bits(3));
    Huffman lengthCode;
    if (!in.ok() || !lengthCode.build(codeLengths, 19)) return false;
    uint8_t lengths[286 + 30] = {};
    unsigned at = 0;
    // Literal and distance lengths form one run, so a repeat may cross from the first set into the
    // second.
    while (at < literalCount + distanceCount) {
        const int symbol = lengthCode.decode(in);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[at++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t repeated = 0;
        unsigned times;
        // 16 repeats the previous length 3 to 6 times, so it needs one before it; 17 writes 3 to
        // 10 zeros and 18 writes 11 to 138.
        if (symbol == 16) {
            if (at == 0) return false;
            repeated = lengths[at - 1];
            times = 3 + in.bits(2);
        } else {
            times = symbol == 17 ? 3 + in.bits(3) : 11 + in.bits(7);
        }
        if (at + times > literalCount + distanceCount) return false;
        while (times-- > 0) lengths[at++] = repeated;
    }
    // Symbol 256 ends a block, so a code without it is refused.
    return in.ok() && lengths[256] != 0 && literals.build(lengths, literalCount) &&
           distances.build(lengths + literalCount, distanceCount);
}

}  // namespace

bool inflate(std::string_view compressed, size_t limit, std::string& out) {
    // Old content would count against limit and could be reached by copy distances.
    out.clear();
    BitReader in(compressed);
    bool last = false;
    while (!last) {
        last = in.bit() == 1;
        const unsigned type = in.bits(2);
        if (!in.ok()) return false;
        if (type == 0) {
            // A stored block's length starts on a byte boundary, so the rest of the header's byte
            // is skipped.
            in.alignToByte();
            const uint32_t length = in.bits(16);
            const uint32_t inverted = in.bits(16);
            // The second field must be the complement of the first: 0x0005 goes with 0xFFFA.
            if (!in.ok() || (length ^ 0xFFFF) != inverted || out.size() + length > limit ||
                !in.take(length, out))
                return false;
            continue;
        }
        Huffman literals, distances;
        if (type == 3) return false;
        if (!(type == 1 ? fixedCodes(literals, distances) : dynamicCodes(in, literals, distances)))
            return false;
        if (!inflateBlock(in, literals, distances, limit, out)) return false;
    }
    return true;
}

}  // namespace zip
}  // namespace io
