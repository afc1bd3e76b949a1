/*
 * Reads and checks the headers of a Windows program and computes the checksum it would have with
 * patches applied, without changing the image. readHeaders has to succeed first, since
 * checkHeaderStructure works back from the offsets it stored. For the checksum, wordSum adds up
 * the whole image once, patchedWordSum corrects that sum for the patched bytes and the checksum
 * field, and foldChecksum makes the final value of it. The field readers do not check bounds, so
 * each check on a size has to stay ahead of the reads that rely on it.
 */
#include "windows/pe/PeImage.h"

#include "util/Coding.h"
#include "windows/pe/PeFormat.h"

namespace windows {
namespace pe {

namespace coding = util::coding;

bool readHeaders(std::string_view image, PeHeaders& headers, std::string& whyNot) {
    namespace f = format;
    if (image.size() < f::dos::headerSize || image.substr(0, 2) != "MZ") {
        whyNot = "it is not a Windows program: it does not start with a DOS header (\"MZ\").";
        return false;
    }
    // Offsets are kept in 64 bits because this field can hold any 32-bit value, and the additions
    // below must not wrap round.
    const uint64_t pe = readUint32(image, f::dos::newHeaderPointer);
    const uint64_t fileHeader = pe + f::signatureSize;
    const uint64_t optional = fileHeader + f::file::size;
    // Covers the signature, the file header and the optional header up to its subsystem, 4 + 20 +
    // 70 = 94 bytes. With the PE header at 128 the image needs 222 bytes.
    if (optional + f::optional::subsystem + 2 > image.size()) {
        whyNot = "it is not a Windows program: its DOS header points to a PE header at byte " +
                 std::to_string(pe) + ", past its end or too close to it.";
        return false;
    }
    if (image.substr(pe, f::signatureSize) != std::string_view("PE\0\0", 4)) {
        whyNot =
            "it is not a Windows program: no PE signature stands where its DOS header "
            "points (byte " +
            std::to_string(pe) + ").";
        return false;
    }
    const uint32_t magic = readUint16(image, optional + f::optional::magic);
    if (magic != f::optional::magicPe32 && magic != f::optional::magicPe32Plus) {
        whyNot = "its optional header is neither PE32 nor PE32+.";
        return false;
    }

    const uint32_t sectionCount = readUint16(image, fileHeader + f::file::numberOfSections);
    const uint64_t optionalSize = readUint16(image, fileHeader + f::file::sizeOfOptionalHeader);
    // The section table is found by the stated size of the optional header, not by its magic: with
    // the PE header at 128 the optional header starts at 152, and a stated size of 240 puts the
    // table at 392.
    const uint64_t table = optional + optionalSize;
    const uint64_t directories =
        optional + (magic == f::optional::magicPe32Plus ? f::optional::dataDirectoriesPe32Plus
                                                        : f::optional::dataDirectoriesPe32);
    // Without this the checksum and subsystem offsets stored below could point into the section
    // table.
    if (optionalSize < f::optional::subsystem + 2) {
        whyNot = "its optional header is too short to hold its subsystem.";
        return false;
    }
    // The section table's test would refuse this too; testing here first lets the message name the
    // optional header.
    if (table > image.size()) {
        whyNot = "its optional header (" + std::to_string(optionalSize) + " bytes from byte " +
                 std::to_string(optional) + ") runs past its end (" + std::to_string(image.size()) +
                 " bytes).";
        return false;
    }
    if (table + uint64_t(sectionCount) * f::section::entrySize > image.size()) {
        whyNot = "its section table (" + std::to_string(sectionCount) + " entries of " +
                 std::to_string(f::section::entrySize) + " bytes from byte " +
                 std::to_string(table) + ") runs past its end (" + std::to_string(image.size()) +
                 " bytes).";
        return false;
    }

    // Filled apart from headers and moved there at the end, so a caller's headers never change on
    // a failure.
    PeHeaders read;
    read.checksumOffset = static_cast<size_t>(optional + f::optional::checksum);
    read.subsystemOffset = static_cast<size_t>(optional + f::optional::subsystem);
    read.sectionTableOffset = static_cast<size_t>(table);
    // An optional header too short for its fixed fields is not refused here: the offsets and
    // alignments set in this block stay 0, and so does dataDirectoryCount, which makes
    // directoryAddress answer 0. checkHeaderStructure does refuse it.
    if (directories <= optional + optionalSize) {
        read.sizeOfInitializedDataOffset =
            static_cast<size_t>(optional + f::optional::sizeOfInitializedData);
        read.sectionAlignment = readUint32(image, optional + f::optional::sectionAlignment);
        read.fileAlignment = readUint32(image, optional + f::optional::fileAlignment);
        read.sizeOfImageOffset = static_cast<size_t>(optional + f::optional::sizeOfImage);
        read.dataDirectoryOffset = static_cast<size_t>(directories);
        // The count of entries stands right before them.
        const uint64_t count = readUint32(image, directories - 4);
        // The stated count is cut to the entries that fit: a PE32+ header of 240 bytes has room
        // for (240 - 112) / 8 = 16, so a count of 20 becomes 16.
        const uint64_t room = (optional + optionalSize - directories) / f::directory::entrySize;
        read.dataDirectoryCount = static_cast<uint32_t>(count < room ? count : room);
    }
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const size_t at = static_cast<size_t>(table + uint64_t(i) * f::section::entrySize);
        // 64 bits keep start plus size from wrapping. The end is not compared with the file's size
        // here; checkHeaderStructure does that.
        const uint64_t start = readUint32(image, at + f::section::pointerToRawData);
        read.sections.push_back({start, start + readUint32(image, at + f::section::sizeOfRawData),
                                 readUint32(image, at + f::section::virtualAddress),
                                 readUint32(image, at + f::section::virtualSize), at});
    }
    headers = std::move(read);
    return true;
}

bool readHeaders(std::string_view image, PeHeaders& headers) {
    std::string whyNot;
    return readHeaders(image, headers, whyNot);
}

bool hasPeSignature(std::string_view image) {
    namespace f = format;
    if (image.size() < f::dos::headerSize || image.substr(0, 2) != "MZ") return false;
    const uint64_t pe = readUint32(image, f::dos::newHeaderPointer);
    // The size test has to come first, as substr throws when its start lies past the end.
    return pe + f::signatureSize <= image.size() &&
           image.substr(static_cast<size_t>(pe), f::signatureSize) == std::string_view("PE\0\0", 4);
}

bool checkHeaderStructure(std::string_view image, const PeHeaders& headers, std::string& whyNot) {
    namespace f = format;
    // PeHeaders does not store where the optional header starts, so it is worked out from the
    // checksum's offset. On headers that readHeaders did not fill, this subtraction would wrap
    // round.
    const size_t optional = headers.checksumOffset - f::optional::checksum;
    const uint64_t optionalSize = headers.sectionTableOffset - optional;
    const bool pe32Plus =
        readUint16(image, optional + f::optional::magic) == f::optional::magicPe32Plus;
    const uint64_t needed =
        pe32Plus ? f::optional::dataDirectoriesPe32Plus : f::optional::dataDirectoriesPe32;
    if (optionalSize < needed) {
        whyNot = "its optional header is " + std::to_string(optionalSize) +
                 " bytes long, shorter than the " + std::to_string(needed) + " bytes a " +
                 (pe32Plus ? "PE32+" : "PE32") + " header needs.";
        return false;
    }
    const uint64_t tableEnd =
        headers.sectionTableOffset + uint64_t(headers.sections.size()) * f::section::entrySize;
    const uint64_t sizeOfHeaders = readUint32(image, optional + f::optional::sizeOfHeaders);
    // The section table must fit the headers, and the headers the file. A table at 392 with 5
    // sections ends at 392 + 5 * 40 = 592, which a SizeOfHeaders of 1024 holds.
    if (tableEnd > sizeOfHeaders) {
        whyNot = "its section table ends at byte " + std::to_string(tableEnd) +
                 ", past the end of its headers (SizeOfHeaders, " + std::to_string(sizeOfHeaders) +
                 " bytes).";
        return false;
    }
    if (sizeOfHeaders > image.size()) {
        whyNot = "its headers (SizeOfHeaders) take " + std::to_string(sizeOfHeaders) +
                 " bytes, more than its " + std::to_string(image.size()) + ".";
        return false;
    }
    for (size_t i = 0; i < headers.sections.size(); ++i) {
        const auto& section = headers.sections[i];
        // A section without raw data passes whatever its file pointer says, since it takes no
        // bytes from the file.
        if (section.rawStart == section.rawEnd || section.rawEnd <= image.size()) continue;
        whyNot = "its section " + std::to_string(i + 1) + " of " +
                 std::to_string(headers.sections.size()) + " ends at byte " +
                 std::to_string(section.rawEnd) + ", past its end (" +
                 std::to_string(image.size()) + " bytes).";
        return false;
    }
    return true;
}

// Does not check index; directoryAddress does so before it calls this.
size_t PeHeaders::directoryEntry(uint32_t index) const {
    return dataDirectoryOffset + format::directory::entrySize * index;
}

// An entry that is present but holds 0 gives the same answer as an absent one.
uint32_t PeHeaders::directoryAddress(std::string_view image, uint32_t index) const {
    return index < dataDirectoryCount
               ? readUint32(image, directoryEntry(index) + format::directory::address)
               : 0;
}

// A virtual size of 0 is replaced by the size of the raw data. The end is exclusive and computed
// in 64 bits: a section at 0x1000 of size 0x200 holds 0x1000 to 0x11FF. Where sections overlap,
// the first in table order is returned.
const PeHeaders::Section* PeHeaders::sectionAt(uint32_t rva) const {
    for (const Section& section : sections) {
        const uint64_t size =
            section.virtualSize ? section.virtualSize : section.rawEnd - section.rawStart;
        if (section.virtualAddress <= rva && rva < uint64_t(section.virtualAddress) + size)
            return &section;
    }
    return nullptr;
}

// The caller makes sure that offset + 2 lies within image; readUint32 likewise needs 4 bytes.
uint16_t readUint16(std::string_view image, size_t offset) {
    return coding::decodeFixed16(image.data() + offset);
}

uint32_t readUint32(std::string_view image, size_t offset) {
    return coding::decodeFixed32(image.data() + offset);
}

size_t roomAt(std::string_view image, const PeHeaders& headers, size_t position,
              size_t markerLength) {
    // Stays the limit when no section holds position, and also caps a section whose stated end
    // lies past the image.
    uint64_t end = image.size();
    for (const PeHeaders::Section& section : headers.sections) {
        if (section.rawStart <= position && position < section.rawEnd) {
            if (section.rawEnd < end) end = section.rawEnd;
            break;
        }
    }
    // The marker's own bytes are not looked at, so the room is never less than markerLength. A
    // marker of 10 bytes with 6 zeros and then another value after it has room for 16.
    size_t past = position + markerLength;
    while (past < end && image[past] == '\0') ++past;
    return past - position;
}

uint64_t wordSum(std::string_view image) {
    // Summing into 64 bits and folding at the end gives what folding after
    // every word gives: the carries only move round.
    uint64_t sum = 0;
    const size_t words = image.size() / 2;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(image.data());
    for (size_t i = 0; i < words; ++i) sum += coding::decodeFixed16(bytes + 2 * i);
    // An odd last byte counts as the low half of a word whose high half is zero: 01 02 03 gives
    // 0x0201 + 0x03 = 0x0204.
    if (image.size() % 2) sum += bytes[image.size() - 1];
    return sum;
}

namespace {

// What the byte at offset adds to the word sum.
uint64_t byteWeight(unsigned char byte, size_t offset) {
    // An even offset is the low half of a word, an odd one the high half: 0x12 adds 0x12 or
    // 0x1200.
    return static_cast<uint64_t>(byte) << (8 * (offset % 2));
}

}  // namespace

// Lets the sums of a file's consecutive pieces be added even when a piece has an odd length. The
// bytes 01 02 at offset 3 add 0x0100 + 0x02 = 0x0102, where wordSum alone would give 0x0201.
uint64_t wordSumAt(std::string_view bytes, uint64_t offset) {
    if (offset % 2 == 0) return wordSum(bytes);
    // At an odd offset every byte takes the other half of its word.
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        sum += byteWeight(static_cast<unsigned char>(bytes[i]), static_cast<size_t>(offset + i));
    return sum;
}

// imageWordSum must be the wordSum of this same image without the patches, because only
// differences are applied to it. The checksum field is taken out last and through byteAt, since a
// patch may have changed those bytes and the sum then holds the patched values.
uint64_t patchedWordSum(std::string_view image, uint64_t imageWordSum, size_t checksumOffset,
                        const std::vector<Patch>& patches) {
    // Each patched byte takes back what the image's byte there added, and
    // adds its own; a later patch wins where patches overlap.
    int64_t sum = static_cast<int64_t>(imageWordSum);
    for (size_t p = 0; p < patches.size(); ++p) {
        const Patch& patch = patches[p];
        // Patch bytes past the image's end are ignored, so the length stays the same.
        for (size_t i = 0; i < patch.bytes.size() && patch.offset + i < image.size(); ++i) {
            const size_t at = patch.offset + i;
            bool later = false;
            // Only the last patch that covers a byte may count it; otherwise the image's byte
            // would be taken back twice.
            for (size_t q = p + 1; q < patches.size() && !later; ++q)
                later = patches[q].offset <= at && at < patches[q].offset + patches[q].bytes.size();
            if (later) continue;
            sum -= static_cast<int64_t>(byteWeight(static_cast<unsigned char>(image[at]), at));
            sum += static_cast<int64_t>(byteWeight(static_cast<unsigned char>(patch.bytes[i]), at));
        }
    }
    // The field itself counts as zero: take back what its bytes add.
    for (size_t at = checksumOffset; at < checksumOffset + 4 && at < image.size(); ++at)
        sum -= static_cast<int64_t>(
            byteWeight(static_cast<unsigned char>(byteAt(image, at, patches)), at));
    // Not negative: what remains is the word sum of the patched image with a zero checksum field.
    return static_cast<uint64_t>(sum);
}

// Folding repeats because adding the carry can carry again: 0x1FFFF becomes 0xFFFF + 1 = 0x10000,
// then 0 + 1 = 1. The length is added after folding and is not folded itself, so for 0x400 bytes
// the result is 0x401.
uint32_t foldChecksum(uint64_t sum, uint64_t length) {
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum) + static_cast<uint32_t>(length);
}

uint32_t checksum(std::string_view image, uint64_t imageWordSum, size_t checksumOffset,
                  const std::vector<Patch>& patches) {
    return foldChecksum(patchedWordSum(image, imageWordSum, checksumOffset, patches), image.size());
}

// The image may already carry a checksum; its bytes are taken out of the sum, so the result does
// not depend on them.
uint32_t checksum(std::string_view image, size_t checksumOffset) {
    return checksum(image, wordSum(image), checksumOffset, {});
}

// Searches from the last patch back, so the first hit is the one that wins, in step with
// patchedWordSum. Where no patch covers offset, it must lie within image.
char byteAt(std::string_view image, size_t offset, const std::vector<Patch>& patches) {
    for (size_t p = patches.size(); p-- > 0;) {
        if (patches[p].offset <= offset && offset < patches[p].offset + patches[p].bytes.size())
            return patches[p].bytes[offset - patches[p].offset];
    }
    return image[offset];
}

void writeUint16(char* at, uint16_t value) {
    coding::encodeFixed16(at, value);
}

void writeUint32(char* at, uint32_t value) {
    coding::encodeFixed32(at, value);
}

}  // namespace pe
}  // namespace windows
