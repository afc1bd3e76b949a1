// Little-endian integers in byte buffers: the one place where the tool and
// the launcher turn bytes of a file format (PE, zip, resources) into numbers
// and back. Plain functions over plain pointers, with no standard container,
// so that the launcher template can use them too.
//
// The caller checks that the bytes are there: each function reads or writes
// exactly the width its name gives, at p.
#ifndef TAVO_UTIL_CODING_H
#define TAVO_UTIL_CODING_H

#include <stddef.h>
#include <stdint.h>

namespace util {
namespace coding {

// count bytes (at most 8) at p, least significant first.
inline uint64_t decodeLittleEndian(const void* p, size_t count) {
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

// The count low bytes of value (count at most 8) to p, least significant
// first.
inline void encodeLittleEndian(void* p, uint64_t value, size_t count) {
    unsigned char* bytes = static_cast<unsigned char*>(p);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline uint16_t decodeFixed16(const void* p) {
    return static_cast<uint16_t>(decodeLittleEndian(p, 2));
}
inline uint32_t decodeFixed32(const void* p) {
    return static_cast<uint32_t>(decodeLittleEndian(p, 4));
}
inline uint64_t decodeFixed64(const void* p) {
    return decodeLittleEndian(p, 8);
}

inline void encodeFixed16(void* p, uint16_t value) {
    encodeLittleEndian(p, value, 2);
}
inline void encodeFixed32(void* p, uint32_t value) {
    encodeLittleEndian(p, value, 4);
}
inline void encodeFixed64(void* p, uint64_t value) {
    encodeLittleEndian(p, value, 8);
}

}  // namespace coding
}  // namespace util

#endif
