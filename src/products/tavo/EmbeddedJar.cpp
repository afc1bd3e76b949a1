#include "products/tavo/EmbeddedJar.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "exceptions/IllegalArgumentException.h"
#include "io/file/FileExceptions.h"
#include "io/file/FileHelper.h"
#include "io/zip/ZipFormat.h"
#include "io/zip/ZipWriter.h"
#include "products/CommandLineWords.h"
#include "products/CommandRoomFormat.h"
#include "products/tavo/JarManifest.h"
#include "util/Coding.h"
#include "windows/pe/PeImage.h"

using std::string;

namespace tavo {

namespace {

namespace f = io::zip::format;

const char* const exePath = products::room::exePathReference;
// The largest manifest Java reads: its jdk.jar.maxSignatureFileSize, by
// default.
const uint64_t manifestSizeLimit = 16000000;

[[noreturn]] void refuse(const string& jar, const string& why) {
    throw exceptions::IllegalArgumentException("The jar file " + jar +
                                               " cannot go inside the "
                                               "launchers: " +
                                               why);
}

string lower(string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The command line's words, unquoted, by the rule the launcher splits its
// command with.
std::vector<string> words(const string& commandLine) {
    // What the shared rule appends to.
    struct Word {
        string text;
        void append(char c) { text += c; }
    };
    std::vector<string> result;
    const char* cursor = commandLine.c_str();
    for (Word word; products::commandline::nextArgument(cursor, word); word.text.clear())
        result.push_back(word.text);
    return result;
}

using Attributes = std::map<string, string>;

string attribute(const Attributes& attributes, const string& name) {
    const auto found = attributes.find(name);
    return found == attributes.end() ? string() : found->second;
}

bool has(const Attributes& attributes, const string& name) {
    return attributes.count(name) != 0;
}

// text without the characters up to a blank at either end, as Java's
// String.trim gives it.
string trimmed(const string& text) {
    size_t from = 0, to = text.size();
    while (from < to && static_cast<unsigned char>(text[from]) <= ' ') ++from;
    while (to > from && static_cast<unsigned char>(text[to - 1]) <= ' ') --to;
    return text.substr(from, to - from);
}

// Whether name is a module or package name: Java identifiers (ASCII) joined
// by dots.
bool qualifiedName(const string& name) {
    bool start = true;
    for (unsigned char c : name) {
        if (c == '.') {
            if (start) return false;
            start = true;
        } else if (std::isalpha(c) || c == '_' || c == '$' || (!start && std::isdigit(c))) {
            start = false;
        } else {
            return false;
        }
    }
    return !start;
}

// The module/package pairs of an Add-Opens or Add-Exports value that java
// -jar acts on, blank-separated: the value split at each blank, each part
// trimmed and split at its slashes (those at its end dropped), and taken
// when it is two names. Java ignores every other part, and so do the
// launchers: an option it cannot parse would stop the JVM.
string modulePackages(const string& value) {
    string list;
    size_t at = 0;
    while (at <= value.size()) {
        size_t blank = value.find(' ', at);
        if (blank == string::npos) blank = value.size();
        string part = trimmed(value.substr(at, blank - at));
        at = blank + 1;
        while (!part.empty() && part.back() == '/') part.pop_back();
        const size_t slash = part.find('/');
        if (slash == string::npos || part.find('/', slash + 1) != string::npos) continue;
        const string module = part.substr(0, slash), package = part.substr(slash + 1);
        if (!qualifiedName(module) || !qualifiedName(package)) continue;
        list += (list.empty() ? "" : " ") + module + "/" + package;
    }
    return list;
}

// The main section of the jar's manifest, read as Java reads it, in
// pieces, however long the manifest.
Attributes readManifest(io::zip::ZipReader& reader, const io::zip::ZipDirectory& directory,
                        const io::zip::ZipEntry& manifest, const string& path) {
    if (manifest.size > manifestSizeLimit) {
        refuse(path, "its manifest is too large: " + std::to_string(manifest.size) +
                         " bytes, more than the " + std::to_string(manifestSizeLimit) +
                         " bytes Java reads (its jdk.jar.maxSignatureFileSize).");
    }
    JarManifestReader manifestReader;
    string why;
    if (!reader.readEntry(
            directory, manifest,
            [&](std::string_view piece, string& whyNot) {
                return manifestReader.add(piece, whyNot);
            },
            why) ||
        !manifestReader.finish(why))
        refuse(path, why);
    return manifestReader.mainAttributes();
}

// The first entry whose directory header, with the entries starting at
// entriesStart, fits the first place as it is; failing that, the first whose
// header fits without its extra fields (optional ones, as Info-ZIP's time
// stamps and user ids: the entry's local header keeps them). index is the
// count of entries when none fits.
struct FirstHeader {
    size_t index;
    bool withoutExtra;
};

FirstHeader firstHeaderEntry(const io::zip::ZipDirectory& directory, uint64_t entriesStart) {
    for (const bool withoutExtra : {false, true}) {
        for (size_t i = 0; i < directory.entries.size(); ++i) {
            io::zip::ZipEntry entry = directory.entries[i];
            if (withoutExtra) entry.extra.clear();
            if (io::zip::directoryHeader(entry, entriesStart + entry.localOffset).size() <=
                firstHeaderLength)
                return {i, withoutExtra};
        }
    }
    return {directory.entries.size(), false};
}

void checkCommandUsesJar(const string& path, const string& commandLine) {
    if (lower(commandLine).find(lower(exePath)) == string::npos) {
        refuse(path,
               "the command line does not name %EXEPATH%, so the jar would be carried but never "
               "used. Start it with -jar \"%EXEPATH%\" (or -cp \"%EXEPATH%\" and the main "
               "class) in commandline.");
    }
}

}  // namespace

util::Patch jarSignaturePatch() {
    string signature(jarSignatureLength, '\0');
    util::coding::encodeFixed32(&signature[0], f::local::signature);
    return {jarSignatureOffset, signature};
}

bool startsEmbeddedJar(const string& commandLine) {
    const std::vector<string> all = words(commandLine);
    for (size_t i = 0; i + 1 < all.size(); ++i)
        if (all[i] == "-jar" && lower(all[i + 1]) == lower(exePath)) return true;
    return false;
}

EmbeddedJar readEmbeddedJar(const string& path, const string& commandLine) {
    checkCommandUsesJar(path, commandLine);
    auto file = std::make_shared<io::zip::ZipFileSource>();
    string why;
    if (!file->open(path, why)) {
        throw io::file::CouldNotLoadFileException(io::file::FileHelper::createErrorMessage(
            "An error occured when trying to open the file for reading.", path, why));
    }
    EmbeddedJar jar = readEmbeddedJar(*file, path, commandLine);
    jar.source = file;
    return jar;
}

EmbeddedJar readEmbeddedJar(io::zip::ZipSource& source, const string& path,
                            const string& commandLine) {
    checkCommandUsesJar(path, commandLine);
    EmbeddedJar jar;
    jar.path = path;
    jar.source = std::shared_ptr<io::zip::ZipSource>(&source, [](io::zip::ZipSource*) {});
    io::zip::ZipReader reader(source);
    string why;
    if (!reader.readDirectory(jar.directory, why)) refuse(path, why);
    const io::zip::ZipDirectory& directory = jar.directory;
    // The last of them, as Java takes it.
    std::optional<io::zip::ZipEntry> manifest;
    for (const io::zip::ZipEntry& entry : directory.entries)
        if (lower(entry.name) == "meta-inf/manifest.mf") manifest = entry;
    if (!manifest) refuse(path, "it has no manifest (META-INF/MANIFEST.MF): it is not a jar.");
    const Attributes attributes = readManifest(reader, directory, *manifest, path);
    for (const char* name :
         {"implementation-title", "implementation-version", "implementation-vendor"})
        if (has(attributes, name)) jar.implementation[name] = attribute(attributes, name);

    if (startsEmbeddedJar(commandLine)) {
        jar.mainClass = trimmed(attribute(attributes, "main-class"));
        if (jar.mainClass.empty()) {
            refuse(path,
                   "its manifest names no Main-Class for -jar \"%EXEPATH%\". Name the class in "
                   "commandline instead: -cp \"%EXEPATH%\" com.example.Main.");
        }
        for (unsigned char c : jar.mainClass) {
            if (c <= ' ' || c == '"' || c == 0x7F)
                refuse(path,
                       "its manifest's Main-Class \"" + jar.mainClass + "\" is not a class name.");
        }
        if (has(attributes, "splashscreen-image")) {
            refuse(path,
                   "its manifest asks for a splash screen (SplashScreen-Image), which Java shows "
                   "only for java -jar. Show it with -splash:\"%EXEDIR%\\splash.png\" in "
                   "commandline and the image beside the launchers, or remove the attribute.");
        }
        if (has(attributes, "launcher-agent-class")) {
            refuse(path,
                   "its manifest starts an agent (Launcher-Agent-Class), which Java does only "
                   "for java -jar. Give the jar a Premain-Class and add "
                   "-javaagent:\"%EXEPATH%\" to commandline, or remove the attribute.");
        }
        jar.addOpens = modulePackages(attribute(attributes, "add-opens"));
        jar.addExports = modulePackages(attribute(attributes, "add-exports"));
        const string access = attribute(attributes, "enable-native-access");
        if (!access.empty() && access != "ALL-UNNAMED")
            refuse(path, "its manifest's Enable-Native-Access is \"" + access +
                             "\"; only ALL-UNNAMED is allowed.");
        jar.nativeAccess = !access.empty();
    }
    if (directory.entries.size() < 2) {
        refuse(path, "it holds a single entry; a jar holds at least its manifest and a class.");
    }
    jar.entriesLength = directory.directoryStart;
    // The first directory header must fit the length that the signed
    // launcher's layout gives it: some entry's name must be short enough.
    if (firstHeaderEntry(directory, directory.base).index == directory.entries.size()) {
        refuse(path, "none of its entries has a name of at most " +
                         std::to_string(firstHeaderNameLimit) +
                         " bytes (such as META-INF/), which the first directory entry needs.");
    }
    return jar;
}

void EmbeddedJar::writeTail(uint64_t imageLength,
                            const std::function<void(std::string_view)>& sink) const {
    // The headers go to sink a piece of at least this many bytes at a time.
    const size_t pieceLength = 1 << 20;
    // The first entry whose header fits the first place, then the others in
    // their order.
    const uint64_t entriesStart = imageLength + directory.base;
    FirstHeader first = firstHeaderEntry(directory, entriesStart);
    // Should none fit (offsets past 4 GiB need more room), the launcher
    // still is a zip file; only a signed one then is not read by Java.
    if (first.index == directory.entries.size()) first = {0, false};
    string out;
    io::zip::ZipEntry chosen = directory.entries[first.index];
    if (first.withoutExtra) chosen.extra.clear();
    out += io::zip::directoryHeader(chosen, entriesStart + chosen.localOffset, firstHeaderLength);
    uint64_t directorySize = 0;
    for (size_t i = 0; i < directory.entries.size(); ++i) {
        if (i == first.index) continue;
        const io::zip::ZipEntry entry = directory.entries[i];
        out += io::zip::directoryHeader(entry, entriesStart + entry.localOffset);
        if (out.size() >= pieceLength) {
            directorySize += out.size();
            sink(out);
            out.clear();
        }
    }
    directorySize += out.size();
    const uint64_t directoryOffset = imageLength + entriesLength;
    const uint64_t count = directory.entries.size();
    out += io::zip::zip64EndRecord(count, directorySize, directoryOffset);
    out += io::zip::zip64Locator(directoryOffset + directorySize);
    // The launcher's length a multiple of 8, as signing wants it: the
    // padding is the archive's comment, so that the end record's comment
    // reaches the file's end.
    const uint64_t length =
        directoryOffset + directorySize + f::end64::size + f::locator::size + f::end::size;
    const uint16_t padding = static_cast<uint16_t>((8 - length % 8) % 8);
    out += io::zip::endRecord(
        f::zip64Count, static_cast<uint32_t>(std::min<uint64_t>(directorySize, f::zip64Value)),
        static_cast<uint32_t>(std::min<uint64_t>(directoryOffset, f::zip64Value)), padding);
    out += string(padding, '\0');
    sink(out);
}

string EmbeddedJar::tail(uint64_t imageLength) const {
    string whole;
    writeTail(imageLength, [&whole](std::string_view piece) { whole += piece; });
    return whole;
}

uint64_t EmbeddedJar::launcherLength(uint64_t imageLength) const {
    uint64_t length = imageLength + entriesLength;
    writeTail(imageLength, [&length](std::string_view piece) { length += piece.size(); });
    return length;
}

void checkLauncherLength(const EmbeddedJar& jar, uint64_t imageLength, const string& name) {
    const uint64_t length = jar.launcherLength(imageLength);
    if (length < launcherLengthLimit) return;
    refuse(jar.path, name + " would be " + std::to_string(length) + " bytes (the program " +
                         std::to_string(imageLength) + ", the jar's entries " +
                         std::to_string(jar.entriesLength) + ", its directory and end records " +
                         std::to_string(length - imageLength - jar.entriesLength) +
                         "): a launcher must stay under 4 GiB (" +
                         std::to_string(launcherLengthLimit) +
                         " bytes), as Windows starts no larger program and signing cannot "
                         "place its certificate table past 4 GiB.");
}

void checkImageTakesJar(std::string_view image) {
    windows::pe::PeHeaders headers;
    string whyNot;
    if (!windows::pe::readHeaders(image, headers, whyNot)) {
        throw exceptions::IllegalArgumentException(
            "The launcher template cannot take a jar inside its launchers: " + whyNot);
    }
    // The signature goes into the DOS stub, between the DOS header and the
    // PE header.
    const uint32_t peHeader =
        windows::pe::readUint32(image, windows::pe::format::dos::newHeaderPointer);
    if (peHeader < jarSignatureOffset + jarSignatureLength) {
        throw exceptions::IllegalArgumentException(
            "The launcher template's PE header starts at byte " + std::to_string(peHeader) +
            ": a jar inside its launchers needs bytes " + std::to_string(jarSignatureOffset) +
            " to " + std::to_string(jarSignatureOffset + jarSignatureLength - 1) +
            " free in its DOS stub.");
    }
}

}  // namespace tavo
