/*
 * Serves byte ranges of a zip from a file stream or from memory, refusing a range that runs past
 * the end before any data is read. For a file, open has to succeed first, since it records the
 * length that readAt checks against.
 */
#include "io/zip/ZipSource.h"

#include "platform/Kernel32.h"

namespace io {
namespace zip {

bool ZipFileSource::open(const std::string& windowsName, std::string& why) {
    platform::openFile(_in, windowsName, std::ios::in | std::ios::binary);
    if (!_in.is_open() || _in.fail()) {
        why = "it cannot be opened.";
        return false;
    }
    _in.seekg(0, std::ios::end);
    const std::streamoff size = _in.tellg();
    if (size < 0 || _in.fail()) {
        why = "its size cannot be read.";
        return false;
    }
    _size = static_cast<uint64_t>(size);
    return true;
}

bool ZipFileSource::readAt(uint64_t offset, size_t count, std::string& bytes) {
    // Subtracting instead of adding keeps offset + count from wrapping: with _size 100, offset 90
    // and count 20, 20 > 10 refuses.
    if (offset > _size || count > _size - offset) return false;
    bytes.assign(count, '\0');
    // Error bits left by an earlier failed read would make this one fail too.
    _in.clear();
    _in.seekg(static_cast<std::streamoff>(offset));
    _in.read(&bytes[0], static_cast<std::streamsize>(count));
    return !_in.fail();
}

bool ZipMemorySource::readAt(uint64_t offset, size_t count, std::string& bytes) {
    if (offset > _bytes.size() || count > _bytes.size() - offset) return false;
    bytes.assign(_bytes.substr(static_cast<size_t>(offset), count));
    return true;
}

}  // namespace zip
}  // namespace io
