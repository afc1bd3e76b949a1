// The launchers as tavo makes them from the template: the command room found
// and filled, and in a Windows program the kind's subsystem and a checksum
// that matches the launcher's bytes.
#ifndef TAVO_PRODUCTS_TAVO_LAUNCHERIMAGE_H
#define TAVO_PRODUCTS_TAVO_LAUNCHERIMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "products/CommandRoomFormat.h"
#include "products/tavo/LauncherSettings.h"
#include "windows/pe/PeImage.h"

namespace tavo {

// The launcher kinds. Every run makes the two of launcherKinds, in that
// order, and with the key service the service launcher after them.
struct LauncherKind {
    const char* prefix;    // the runtime prefix of its launch command
    int assertionLine;     // where a template without the marker is reported; 0: not
    const char* fileName;  // within the output directory
    uint16_t subsystem;    // for a Windows program template
};
extern const LauncherKind consoleLauncher;     // using_java.exe, console
extern const LauncherKind windowlessLauncher;  // using_javaw.exe, windowless
// using_service.exe: made as the console launcher is, its room holding the
// service's settings. A template without the marker is reported for the
// two others only.
extern const LauncherKind serviceLauncher;
extern const LauncherKind* const launcherKinds[2];
// Every kind, for what an interrupted run may have left of any of them.
extern const LauncherKind* const everyLauncherKind[3];

// The template as it is read once for every launcher.
struct LauncherTemplate {
    std::string_view bytes;  // what the launchers are made of
    bool isProgram = false;  // a Windows program (PE): headers are then read
    windows::pe::PeHeaders headers;
    uint64_t wordSum = 0;   // of bytes, for the checksums of a program's launchers
    util::Patches patches;  // for every launcher, before its command
};

// The template read from file: a signed program's certificate table, which
// its end holds, is left out of bytes and its data directory entry zeroed by
// patches, so that the launchers come out unsigned and ready to sign.
LauncherTemplate readLauncherTemplate(std::string_view file);

// Throws exceptions::IllegalArgumentException, naming path, for a template
// that cannot give working launchers: a Windows program whose header
// structure is damaged (see windows::pe::readHeaders and
// checkHeaderStructure: a section table past the end of the file or of its
// headers, an optional header too short for its magic), whose sections run
// past the end of the file or whose certificate table is not at its end, or
// a launcher that tavo made (a section starts with a launch
// command, where the template's room starts with the marker). A template without the marker passes:
// the caller reports it.
void checkLauncherTemplate(std::string_view file, const std::string& path);

// One launcher's bytes: base with patches over it, later patches winning.
// An unbranded launcher's base is the template itself, so that making it
// copies nothing; a branded launcher owns its base. Patches never change the
// length.
struct LauncherImage {
    const LauncherKind* kind = nullptr;  // as made by makeLauncher
    std::string owned;                   // the base, when it is the launcher's own
    std::string_view base;               // owned or the template's bytes
    std::vector<windows::pe::Patch> patches;
    // Once stamped, for a Windows program: where its checksum stands, and
    // the unfolded word sum of the patched image with that field counted as
    // zero, from which a longer launcher's checksum goes on.
    size_t checksumOffset = 0;
    uint64_t patchedWordSum = 0;

    LauncherImage() {}
    LauncherImage(const LauncherImage&) = delete;
    LauncherImage& operator=(const LauncherImage&) = delete;
    LauncherImage(LauncherImage&& other) noexcept { *this = std::move(other); }
    LauncherImage& operator=(LauncherImage&& other) noexcept;

    size_t size() const { return base.size(); }
    bool ownsBase() const { return !base.empty() && base.data() == owned.data(); }
    // The whole launcher as one string.
    std::string bytes() const;
};

// Where the first marker stands in image, or npos.
size_t findMarker(std::string_view image);

// Throws exceptions::IllegalArgumentException when the launch command with
// prefix (by default the longer of the two) does not fit the template. In a
// Windows program (PE) template the room is the marker and the zeros after
// it within its section, and the command and its terminating zero must fit
// inside. In any other file the command may reach the file's end and only
// the zero may fall past it. A template without the marker passes: its
// launchers have no command. settings follow the command in the room.
void checkLaunchCommandFits(std::string_view templateImage, const std::string& commandLine,
                            const LauncherSettings& settings = LauncherSettings(),
                            const char* prefix = products::room::windowlessPrefix);

// The patch that writes room (encodeRoom's bytes) over the first marker of
// image, cut at the image's end; nothing to patch (an empty patch at 0) when
// image has no marker.
windows::pe::Patch launchCommandPatch(std::string_view image, const std::string& room);

// The launcher of kind from the template, its launch command and settings
// in its room; unstamped.
LauncherImage makeLauncher(const LauncherTemplate& launcherTemplate, const LauncherKind& kind,
                           const std::string& commandLine,
                           const LauncherSettings& settings = LauncherSettings());

// For a Windows program: patches the subsystem of kind and then the checksum
// over the launcher as it stands, and keeps the checksum's offset and the
// patched word sum. wordSum is that of image.base. Anything else is left as
// it is.
void stampKind(LauncherImage& image, const LauncherKind& kind, uint64_t wordSum);

// The launcher's bytes with prefix and commandLine at the marker; a copy of
// templateImage when it has no marker.
std::string patchLauncherImage(std::string_view templateImage, const std::string& prefix,
                               const std::string& commandLine);

}  // namespace tavo

#endif
