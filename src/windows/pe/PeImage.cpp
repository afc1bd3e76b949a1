#include "windows/pe/PeImage.h"

namespace windows {
namespace pe {

namespace {

uint32_t readUint(std::string_view image, size_t offset, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = bytes; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(image[offset + i]);
    return value;
}

const size_t dosHeaderSize = 64;
const size_t newHeaderPointer = 0x3C;
const size_t signatureSize = 4;
const size_t fileHeaderSize = 20;
const size_t sectionCountOffset = 2;         // in the file header
const size_t optionalHeaderSizeOffset = 16;  // in the file header
const size_t checksumInOptionalHeader = 64;  // the same for PE32 and PE32+
const size_t sectionHeaderSize = 40;
const size_t sectionVirtualSizeOffset = 8;
const size_t sectionVirtualAddressOffset = 12;
const size_t sectionRawSizeOffset = 16;
const size_t sectionRawPointerOffset = 20;
const uint16_t magicPe32 = 0x10B;
const uint16_t magicPe32Plus = 0x20B;

}  // namespace

bool readHeaders(std::string_view image, PeHeaders& headers) {
    if (image.size() < dosHeaderSize || image.substr(0, 2) != "MZ") return false;
    const uint64_t pe = readUint(image, newHeaderPointer, 4);
    const uint64_t optional = pe + signatureSize + fileHeaderSize;
    if (optional + checksumInOptionalHeader + 6 > image.size()) return false;
    if (image.substr(pe, signatureSize) != std::string_view("PE\0\0", 4)) return false;
    const uint32_t magic = readUint(image, optional, 2);
    if (magic != magicPe32 && magic != magicPe32Plus) return false;

    const uint32_t sectionCount = readUint(image, pe + signatureSize + sectionCountOffset, 2);
    const uint64_t optionalSize = readUint(image, pe + signatureSize + optionalHeaderSizeOffset, 2);
    const uint64_t table = optional + optionalSize;
    // The data directories follow the fixed fields, which are 16 bytes longer
    // in PE32+.
    const uint64_t directories = optional + (magic == magicPe32Plus ? 112 : 96);
    if (optionalSize < checksumInOptionalHeader + 6 ||
        table + uint64_t(sectionCount) * sectionHeaderSize > image.size())
        return false;

    PeHeaders read;
    read.checksumOffset = static_cast<size_t>(optional + checksumInOptionalHeader);
    read.subsystemOffset = read.checksumOffset + 4;
    if (directories <= optional + optionalSize) {
        read.sizeOfInitializedDataOffset = static_cast<size_t>(optional + 8);
        read.sectionAlignment = readUint(image, optional + 32, 4);
        read.fileAlignment = readUint(image, optional + 36, 4);
        read.sizeOfImageOffset = static_cast<size_t>(optional + 56);
        read.dataDirectoryOffset = static_cast<size_t>(directories);
        const uint64_t count = readUint(image, directories - 4, 4);
        const uint64_t room = (optional + optionalSize - directories) / 8;
        read.dataDirectoryCount = static_cast<uint32_t>(count < room ? count : room);
    }
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const size_t at = static_cast<size_t>(table + uint64_t(i) * sectionHeaderSize);
        const uint64_t start = readUint(image, at + sectionRawPointerOffset, 4);
        read.sections.push_back({start, start + readUint(image, at + sectionRawSizeOffset, 4),
                                 readUint(image, at + sectionVirtualAddressOffset, 4),
                                 readUint(image, at + sectionVirtualSizeOffset, 4), at});
    }
    headers = std::move(read);
    return true;
}

const PeHeaders::Section* PeHeaders::sectionAt(uint32_t rva) const {
    for (const Section& section : sections) {
        const uint64_t size =
            section.virtualSize ? section.virtualSize : section.rawEnd - section.rawStart;
        if (section.virtualAddress <= rva && rva < uint64_t(section.virtualAddress) + size)
            return &section;
    }
    return nullptr;
}

uint16_t readUint16(std::string_view image, size_t offset) {
    return static_cast<uint16_t>(readUint(image, offset, 2));
}

uint32_t readUint32(std::string_view image, size_t offset) {
    return readUint(image, offset, 4);
}

size_t roomAt(std::string_view image, const PeHeaders& headers, size_t position,
              size_t markerLength) {
    uint64_t end = image.size();
    for (const PeHeaders::Section& section : headers.sections) {
        if (section.rawStart <= position && position < section.rawEnd) {
            if (section.rawEnd < end) end = section.rawEnd;
            break;
        }
    }
    size_t past = position + markerLength;
    while (past < end && image[past] == '\0') ++past;
    return past - position;
}

uint32_t checksum(std::string_view image, size_t checksumOffset) {
    // Summing into 64 bits and folding at the end gives what folding after
    // every word gives: the carries only move round.
    uint64_t sum = 0;
    const size_t words = image.size() / 2;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(image.data());
    for (size_t i = 0; i < words; ++i) sum += bytes[2 * i] | (bytes[2 * i + 1] << 8);
    if (image.size() % 2) sum += bytes[image.size() - 1];
    // The field itself counts as zero: take back what its bytes added.
    for (size_t i = checksumOffset; i < checksumOffset + 4 && i < image.size(); ++i)
        sum -= static_cast<uint64_t>(bytes[i]) << (8 * (i % 2));
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum) + static_cast<uint32_t>(image.size());
}

void writeUint16(char* at, uint16_t value) {
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>(value >> 8);
}

void writeUint32(char* at, uint32_t value) {
    writeUint16(at, static_cast<uint16_t>(value & 0xFFFF));
    writeUint16(at + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace pe
}  // namespace windows
