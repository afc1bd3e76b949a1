// The application's jar inside its launchers (the jar key): the jar checked
// and read without loading it, what its manifest tells the launcher, and the
// zip records that make each launcher a zip file of its own, one that Java
// reads as a class path before and after the launcher is signed.
//
// A launcher with a jar is laid out as
//
//   launcher image | the jar's entries, as they are | central directory |
//   ZIP64 end record | ZIP64 locator | end record | padding
//
// with every offset counted from the launcher's start. The end record holds
// the entry count 0xFFFF, so that every reader takes the ZIP64 values. Once
// signed, the file ends in a certificate table, past the end record's
// comment: Java then accepts the end record only if a directory header
// stands at (end record - directory size) and a local header at that
// position minus the directory offset. So the first directory header takes
// exactly 76 bytes (the two ZIP64 records' length), and the launcher holds
// "PK\3\4" at offset 76, inside the image's DOS stub.
#ifndef TAVO_PRODUCTS_TAVO_EMBEDDEDJAR_H
#define TAVO_PRODUCTS_TAVO_EMBEDDEDJAR_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/zip/ZipDirectory.h"
#include "io/zip/ZipFormat.h"
#include "util/Patch.h"
#include "windows/pe/PeFormat.h"

namespace tavo {

struct EmbeddedJar {
    std::string path;  // as configured
    // The jar's bytes, held open from the check to the copy, so that the
    // launchers get the bytes that were checked even if the file at path is
    // replaced in between.
    std::shared_ptr<io::zip::ZipSource> source;
    io::zip::ZipDirectory directory;
    uint64_t entriesLength = 0;  // the jar's bytes before its central directory, copied as they are

    // What the launcher is told: with "-jar %EXEPATH%" in the command, the
    // class to start and the options that the manifest asks of -jar.
    std::string mainClass;
    std::string addOpens;    // blank-separated module/package pairs
    std::string addExports;  // the same
    bool nativeAccess = false;
    // The manifest's Implementation-Title, Implementation-Version and
    // Implementation-Vendor, those it has, by their names in lower case,
    // as Java gives them (nothing trimmed).
    std::map<std::string, std::string> implementation;

    // The records that follow the entries in a launcher whose image is
    // imageLength bytes long, padding included, given to sink in pieces of
    // about 1 MiB: the directory of a jar of millions of entries is never
    // held whole.
    void writeTail(uint64_t imageLength, const std::function<void(std::string_view)>& sink) const;
    // The same, whole.
    std::string tail(uint64_t imageLength) const;
    // The launcher's whole length.
    uint64_t launcherLength(uint64_t imageLength) const;
};

// The length the first directory header takes: that of the two ZIP64
// records.
const size_t firstHeaderLength = io::zip::format::end64::size + io::zip::format::locator::size;
// The longest name that fits the first directory header.
const size_t firstHeaderNameLimit = firstHeaderLength - io::zip::format::central::size;
static_assert(firstHeaderLength > io::zip::format::central::size,
              "the first directory header must hold a header with a name");

// Where the second local header signature stands, and the patch that puts
// it there.
const size_t jarSignatureOffset = firstHeaderLength;
const size_t jarSignatureLength = 4;
static_assert(jarSignatureOffset >= windows::pe::format::dos::headerSize,
              "the jar signature must stand in the DOS stub, past the DOS header");
util::Patch jarSignaturePatch();

// Whether commandLine starts the jar: "-jar" followed by %EXEPATH%, quoted
// or not.
bool startsEmbeddedJar(const std::string& commandLine);

// Reads and checks the jar at path for commandLine, the manifest as java
// -jar reads it (see JarManifest.h): the Main-Class trimmed as Java trims it,
// of Add-Opens and Add-Exports only the module/package pairs that Java acts
// on. The file stays open in the jar's source. Throws
// io::file::CouldNotLoadFileException, with the reason, when the file cannot
// be opened; exceptions::IllegalArgumentException, naming the jar, when it
// cannot be read, is not a zip file, is damaged, holds an entry Java cannot
// read, has no manifest, has a manifest Java refuses (larger than
// 16,000,000 bytes, a line Java does not read), has no Main-Class while the
// command starts the jar, or asks -jar for what a class path cannot give
// (SplashScreen-Image, Launcher-Agent-Class); also when the command does not
// use %EXEPATH%, so that the jar would never be used.
EmbeddedJar readEmbeddedJar(const std::string& path, const std::string& commandLine);

// The same, with the jar's bytes read from source, which must outlive the
// jar (the launchers' writer reads the entries from it); path names the jar
// in messages.
EmbeddedJar readEmbeddedJar(io::zip::ZipSource& source, const std::string& path,
                            const std::string& commandLine);

// The length a launcher must stay under: Windows starts no larger program,
// and the certificate table that signing appends is found by a 32-bit
// offset.
const uint64_t launcherLengthLimit = uint64_t(1) << 32;

// Throws exceptions::IllegalArgumentException, naming the jar and the
// launcher's name, when the launcher of an image of imageLength bytes with
// jar inside would take launcherLengthLimit bytes or more.
void checkLauncherLength(const EmbeddedJar& jar, uint64_t imageLength, const std::string& name);

// Throws exceptions::IllegalArgumentException, with the reason, when the
// launcher image is not a Windows program or has no room for the jar
// signature in its DOS stub.
void checkImageTakesJar(std::string_view image);

}  // namespace tavo

#endif
