// Decompression of DEFLATE data (RFC 1951), as zip entries hold it, for the
// few small entries tavo reads from a jar (its manifest).
#ifndef TAVO_IO_ZIP_INFLATE_H
#define TAVO_IO_ZIP_INFLATE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace io {
namespace zip {

// The bytes that compressed inflates to. False when compressed is not
// DEFLATE data or would inflate to more than limit bytes; out is then
// unspecified.
bool inflate(std::string_view compressed, size_t limit, std::string& out);

}  // namespace zip
}  // namespace io

#endif
