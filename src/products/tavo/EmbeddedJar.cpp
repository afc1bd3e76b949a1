#include "products/tavo/EmbeddedJar.h"

#include <algorithm>
#include <cctype>

#include "exceptions/IllegalArgumentException.h"
#include "io/file/FileExceptions.h"
#include "io/file/FileHelper.h"
#include "io/zip/ZipFormat.h"
#include "io/zip/ZipWriter.h"
#include "products/CommandLineWords.h"
#include "products/CommandRoomFormat.h"
#include "util/Coding.h"
#include "windows/pe/PeImage.h"

using std::string;

namespace tavo {

namespace {

namespace f = io::zip::format;

const char* const exePath = products::room::exePathReference;
const size_t manifestLimit = 1 << 20;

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

// The main section's attributes of a manifest: names in lower case, values
// with their continuation lines joined.
std::vector<std::pair<string, string>> mainAttributes(const string& manifest) {
    std::vector<std::pair<string, string>> attributes;
    size_t at = 0;
    while (at < manifest.size()) {
        size_t end = manifest.find_first_of("\r\n", at);
        if (end == string::npos) end = manifest.size();
        const string line = manifest.substr(at, end - at);
        at = end;
        if (at < manifest.size() && manifest[at] == '\r') ++at;
        if (at < manifest.size() && manifest[at] == '\n') ++at;
        if (line.empty()) break;  // the main section ends at the first blank line
        if (line[0] == ' ') {
            if (!attributes.empty()) attributes.back().second += line.substr(1);
            continue;
        }
        const size_t colon = line.find(": ");
        if (colon == string::npos) continue;
        attributes.push_back({lower(line.substr(0, colon)), line.substr(colon + 2)});
    }
    return attributes;
}

string attribute(const std::vector<std::pair<string, string>>& attributes, const string& name) {
    for (const auto& a : attributes)
        if (a.first == name) return a.second;
    return string();
}

bool has(const std::vector<std::pair<string, string>>& attributes, const string& name) {
    for (const auto& a : attributes)
        if (a.first == name) return true;
    return false;
}

// The value's blank-separated words, each of the characters of a module or
// package name.
string nameList(const string& jar, const string& name, const string& value) {
    string list;
    for (const string& word : words(value)) {
        for (unsigned char c : word) {
            if (!(std::isalnum(c) || c == '.' || c == '/' || c == '_' || c == '$' || c == '-'))
                refuse(jar, "its manifest's " + name + " holds \"" + word +
                                "\", which is not a module/package pair.");
        }
        list += (list.empty() ? "" : " ") + word;
    }
    return list;
}

// The first entry whose directory header, with the entries starting at
// entriesStart, fits the first place; the count of entries when none does.
size_t firstHeaderEntry(const io::zip::ZipDirectory& directory, uint64_t entriesStart) {
    for (size_t i = 0; i < directory.entries.size(); ++i) {
        const auto& entry = directory.entries[i];
        if (io::zip::directoryHeader(entry, entriesStart + entry.localOffset).size() <=
            firstHeaderLength)
            return i;
    }
    return directory.entries.size();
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
    io::zip::ZipFileSource file;
    string why;
    if (!file.open(path, why)) {
        throw io::file::CouldNotLoadFileException(io::file::FileHelper::createErrorMessage(
            "An error occured when trying to open the file for reading.", path, why));
    }
    return readEmbeddedJar(file, path, commandLine);
}

EmbeddedJar readEmbeddedJar(io::zip::ZipSource& source, const string& path,
                            const string& commandLine) {
    checkCommandUsesJar(path, commandLine);
    EmbeddedJar jar;
    jar.path = path;
    io::zip::ZipReader reader(source);
    string why;
    if (!reader.readDirectory(jar.directory, why)) refuse(path, why);
    const io::zip::ZipDirectory& directory = jar.directory;
    const io::zip::ZipEntry* manifest = nullptr;
    for (const io::zip::ZipEntry& entry : directory.entries)
        if (lower(entry.name) == "meta-inf/manifest.mf") manifest = &entry;
    if (!manifest) refuse(path, "it has no manifest (META-INF/MANIFEST.MF): it is not a jar.");
    string text;
    if (!reader.readEntry(directory, *manifest, manifestLimit, text, why)) refuse(path, why);
    const auto attributes = mainAttributes(text);

    if (startsEmbeddedJar(commandLine)) {
        jar.mainClass = attribute(attributes, "main-class");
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
        jar.addOpens = nameList(path, "Add-Opens", attribute(attributes, "add-opens"));
        jar.addExports = nameList(path, "Add-Exports", attribute(attributes, "add-exports"));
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
    if (firstHeaderEntry(directory, directory.base) == directory.entries.size()) {
        refuse(path, "none of its entries has a name of at most " +
                         std::to_string(firstHeaderNameLimit) +
                         " bytes (such as META-INF/), which the first directory entry needs.");
    }
    return jar;
}

string EmbeddedJar::tail(uint64_t imageLength) const {
    // The first entry whose header fits the first place, then the others in
    // their order.
    const uint64_t entriesStart = imageLength + directory.base;
    size_t first = firstHeaderEntry(directory, entriesStart);
    // Should none fit (offsets past 4 GiB need more room), the launcher
    // still is a zip file; only a signed one then is not read by Java.
    if (first == directory.entries.size()) first = 0;
    string out;
    const auto& chosen = directory.entries[first];
    out += io::zip::directoryHeader(chosen, entriesStart + chosen.localOffset, firstHeaderLength);
    for (size_t i = 0; i < directory.entries.size(); ++i) {
        if (i == first) continue;
        const auto& entry = directory.entries[i];
        out += io::zip::directoryHeader(entry, entriesStart + entry.localOffset);
    }
    const uint64_t directoryOffset = imageLength + entriesLength;
    const uint64_t directorySize = out.size();
    const uint64_t count = directory.entries.size();
    out += io::zip::zip64EndRecord(count, directorySize, directoryOffset);
    out += io::zip::zip64Locator(directoryOffset + directorySize);
    // The launcher's length a multiple of 8, as signing wants it: the
    // padding is the archive's comment, so that the end record's comment
    // reaches the file's end.
    const uint64_t length = directoryOffset + out.size() + f::end::size;
    const uint16_t padding = static_cast<uint16_t>((8 - length % 8) % 8);
    out += io::zip::endRecord(
        f::zip64Count, static_cast<uint32_t>(std::min<uint64_t>(directorySize, f::zip64Value)),
        static_cast<uint32_t>(std::min<uint64_t>(directoryOffset, f::zip64Value)), padding);
    return out + string(padding, '\0');
}

uint64_t EmbeddedJar::launcherLength(uint64_t imageLength) const {
    return imageLength + entriesLength + tail(imageLength).size();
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
