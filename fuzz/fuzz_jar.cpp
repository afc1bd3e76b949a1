// Jars from arbitrary bytes, through everything tavo does with the user's
// jar: the end records, the ZIP64 records, the central directory, the
// manifest's inflation and parsing, and the records that make a launcher a
// zip of its own. Invariants: a jar is accepted or cleanly refused; an
// accepted jar's launcher (after an image of some length, past 4 GiB too)
// reads back as a zip with the jar's entries rebased, their bytes the same,
// its length a multiple of 8, and, where offsets allow, the first directory
// header taking exactly the place that signing needs.
//
// Input: a flags byte (bit 0: the command starts the jar with -jar; bit 1:
// an image past 4 GiB), a byte for the image's length, then the jar.

#include <algorithm>
#include <tuple>

#include "FuzzSupport.h"
#include "exceptions/IllegalArgumentException.h"
#include "io/zip/ZipDirectory.h"
#include "io/zip/ZipFormat.h"
#include "io/zip/ZipTestFile.h"
#include "products/tavo/EmbeddedJar.h"

namespace {

// What an entry is, its offset counted from the launcher's start.
using EntryKey = std::tuple<std::string, uint64_t, uint64_t, uint64_t, uint32_t, uint16_t>;

EntryKey keyOf(const io::zip::ZipEntry& entry, uint64_t offset) {
    return {entry.name, offset, entry.size, entry.compressedSize, entry.crc32, entry.method};
}

// Whether the local header and data of entry lie before the jar's central
// directory: the bytes that the launcher copies.
bool beforeDirectory(const std::string& jar, const io::zip::ZipDirectory& directory,
                     const io::zip::ZipEntry& entry) {
    namespace local = io::zip::format::local;
    const uint64_t at = directory.base + entry.localOffset;
    if (at + local::size > directory.directoryStart) return false;
    const uint64_t end =
        at + local::size +
        testing_support::readLe(jar, static_cast<size_t>(at + local::nameLength), 2) +
        testing_support::readLe(jar, static_cast<size_t>(at + local::extraLength), 2) +
        entry.compressedSize;
    return end <= directory.directoryStart;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t flags = input.byte();
    const uint64_t imageLength =
        (flags & 2 ? (uint64_t(5) << 32) : uint64_t(0x200)) + uint64_t(input.byte()) * 3;
    const std::string jarBytes = input.rest();
    const std::string commandLine =
        flags & 1 ? "-jar \"%EXEPATH%\" a" : "-cp \"%EXEPATH%\" com.example.Main";

    io::zip::ZipMemorySource jarSource(jarBytes);
    tavo::EmbeddedJar jar;
    try {
        jar = tavo::readEmbeddedJar(jarSource, "fuzz.jar", commandLine);
    } catch (const exceptions::IllegalArgumentException&) {
        return 0;
    }
    FUZZ_CHECK(jar.entriesLength == jar.directory.directoryStart);
    FUZZ_CHECK(jar.entriesLength <= jarBytes.size());

    const std::string tail = jar.tail(imageLength);
    const uint64_t length = imageLength + jar.entriesLength + tail.size();
    FUZZ_CHECK(length == jar.launcherLength(imageLength));
    FUZZ_CHECK(length % 8 == 0);
    testing_support::SparseSource launcher(length);
    launcher.put(imageLength, jarBytes.substr(0, static_cast<size_t>(jar.entriesLength)));
    launcher.put(imageLength + jar.entriesLength, tail);

    io::zip::ZipReader reader(launcher);
    io::zip::ZipDirectory directory;
    std::string why;
    FUZZ_CHECK(reader.readDirectory(directory, why));
    FUZZ_CHECK(directory.base == 0);
    FUZZ_CHECK(directory.directoryStart == imageLength + jar.entriesLength);
    FUZZ_CHECK(directory.entries.size() == jar.directory.entries.size());

    // The same entries, each rebased; the first may have moved to the front.
    std::vector<std::pair<EntryKey, io::zip::ZipEntry>> before, after;
    for (const io::zip::ZipEntry& entry : jar.directory.entries)
        before.push_back(
            {keyOf(entry, imageLength + jar.directory.base + entry.localOffset), entry});
    for (const io::zip::ZipEntry& entry : directory.entries)
        after.push_back({keyOf(entry, entry.localOffset), entry});
    auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(before.begin(), before.end(), byKey);
    std::stable_sort(after.begin(), after.end(), byKey);
    io::zip::ZipReader jarReader(jarSource);
    for (size_t i = 0; i < before.size(); ++i) {
        FUZZ_CHECK(before[i].first == after[i].first);
        FUZZ_CHECK(before[i].second.extra == after[i].second.extra);
        // Data that runs into the directory is read from the launcher's
        // own directory there.
        if (i >= 16 || !beforeDirectory(jarBytes, jar.directory, before[i].second)) continue;
        std::string inJar, inLauncher, whyNot;
        const bool read = jarReader.readEntry(jar.directory, before[i].second, 4096, inJar, why);
        FUZZ_CHECK(read == reader.readEntry(directory, after[i].second, 4096, inLauncher, whyNot));
        FUZZ_CHECK(!read || inJar == inLauncher);
    }

    // Past a signature, Java looks for the directory's second header (or
    // the ZIP64 end record) right after the first one's place.
    if (imageLength + jar.entriesLength + jar.directory.directorySize < 0xFFFF0000u) {
        std::string next;
        FUZZ_CHECK(launcher.readAt(directory.directoryStart + tavo::firstHeaderLength, 4, next));
        FUZZ_CHECK(next == "PK\1\2" || next == "PK\6\6");
    }
    return 0;
}
