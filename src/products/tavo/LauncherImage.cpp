/*
 * Makes launchers out of a template as a view of its bytes plus a list of patches, so that the
 * template is not copied for each one. checkLauncherTemplate and checkLaunchCommandFits refuse
 * input that would give a broken launcher; readLauncherTemplate then drops a certificate table,
 * makeLauncher adds the command room, and stampKind adds subsystem and checksum. stampKind has to
 * come after the other patches, since its checksum covers them. The views point into the caller's
 * file contents, which must outlive the template and the images made from it.
 */
#include "products/tavo/LauncherImage.h"

#include <algorithm>

#include "exceptions/IllegalArgumentException.h"
#include "products/CommandRoomFormat.h"

using std::string;

namespace tavo {

namespace room = products::room;

// Images keep a pointer to their kind, so a kind must outlive them; these constants last for the
// whole run.
const LauncherKind consoleLauncher = {room::consolePrefix, 85, "using_java.exe",
                                      windows::pe::subsystemWindowsConsole};
const LauncherKind windowlessLauncher = {room::windowlessPrefix, 103, "using_javaw.exe",
                                         windows::pe::subsystemWindowsGui};
const LauncherKind serviceLauncher = {room::consolePrefix, 0, room::service::fileName,
                                      windows::pe::subsystemWindowsConsole};
const LauncherKind* const launcherKinds[2] = {&consoleLauncher, &windowlessLauncher};
const LauncherKind* const everyLauncherKind[3] = {&consoleLauncher, &windowlessLauncher,
                                                  &serviceLauncher};

namespace {

// Where a program's certificate table stands and how long it is: its data
// directory entry holds a file offset, not an address in memory. 0 when it
// has none.
void certificateTable(std::string_view file, const windows::pe::PeHeaders& headers,
                      uint64_t& offset, uint64_t& size) {
    offset = size = 0;
    // The count must exceed the index: a header with 4 entries has indexes 0 to 3, and the
    // certificate entry, index 4, is then not there to read.
    if (headers.dataDirectoryCount <= windows::pe::certificateDirectory) return;
    const size_t entry = headers.directoryEntry(windows::pe::certificateDirectory);
    offset = windows::pe::readUint32(file, entry + windows::pe::format::directory::address);
    size = windows::pe::readUint32(file, entry + windows::pe::format::directory::size);
    if (size == 0) offset = 0;
}

// why continues the sentence after the path, so it starts with a verb.
[[noreturn]] void refuseTemplate(const string& path, const string& why) {
    throw exceptions::IllegalArgumentException("The launcher template " + path + " " + why +
                                               " No launcher was written.");
}

}  // namespace

LauncherTemplate readLauncherTemplate(std::string_view file) {
    LauncherTemplate result;
    result.bytes = file;
    result.isProgram = windows::pe::readHeaders(file, result.headers);
    if (!result.isProgram) return result;
    uint64_t offset, size;
    certificateTable(file, result.headers, offset, size);
    // Both values were read as 32 bits into 64, so the sum cannot wrap. A table that runs past the
    // end of the file is left in place, with its entry.
    if (size != 0 && offset + size <= file.size()) {
        // Signing pads the image with zeros to a multiple of 8 bytes before
        // the table: the padding after the last section goes with it.
        uint64_t end = offset;
        uint64_t lastSection = 0;
        for (const auto& section : result.headers.sections)
            lastSection = std::max(lastSection, section.rawEnd);
        // The first test keeps the unsigned subtraction from wrapping. With the last section
        // ending at 1004 and the table at 1008, four zeros between them are cut too and end
        // becomes 1004; a gap of 8 or more, or one holding another byte, stays.
        if (lastSection <= offset && offset - lastSection < 8 &&
            file.substr(static_cast<size_t>(lastSection), static_cast<size_t>(offset - lastSection))
                    .find_first_not_of('\0') == std::string_view::npos)
            end = lastSection;
        result.bytes = file.substr(0, static_cast<size_t>(end));
        // The eight zeros cover the entry's offset and size, four bytes each. Without this patch
        // the header would point at a table that is gone.
        result.patches.push_back(
            {result.headers.directoryEntry(windows::pe::certificateDirectory), string(8, '\0')});
    }
    // Summed once here, before any patch; stampKind corrects it for the patches instead of reading
    // the whole template again for each launcher.
    result.wordSum = windows::pe::wordSum(result.bytes);
    return result;
}

// The order decides which message a file gets: a truncated program is reported with its byte
// counts before the structure check can refuse it for a less telling reason.
void checkLauncherTemplate(std::string_view file, const string& path) {
    windows::pe::PeHeaders headers;
    string whyNot;
    if (!windows::pe::readHeaders(file, headers, whyNot)) {
        // A file that is no program at all is taken as it is.
        if (windows::pe::hasPeSignature(file))
            refuseTemplate(path, "is damaged, Windows would not load its launchers: " + whyNot);
        return;
    }
    for (size_t i = 0; i < headers.sections.size(); ++i) {
        const auto& section = headers.sections[i];
        // A section without bytes in the file cannot be cut short, wherever its start points.
        if (section.rawStart == section.rawEnd || section.rawEnd <= file.size()) continue;
        refuseTemplate(path, "is cut short: its section " + std::to_string(i + 1) + " of " +
                                 std::to_string(headers.sections.size()) + " ends at byte " +
                                 std::to_string(section.rawEnd) + ", but the file holds " +
                                 std::to_string(file.size()) + " bytes.");
    }
    if (!windows::pe::checkHeaderStructure(file, headers, whyNot))
        refuseTemplate(path, "is damaged, Windows would not load its launchers: " + whyNot);
    uint64_t offset, size;
    certificateTable(file, headers, offset, size);
    // readLauncherTemplate drops everything from the table on, so bytes after it would be lost. A
    // table at 5000 of 1000 bytes passes in a file of 6000 bytes and is refused in one of 6008.
    if (size != 0 && offset + size != file.size()) {
        refuseTemplate(path,
                       "has a certificate table that is not at the end of the file, where "
                       "signing puts it: it cannot be left out of the launchers.");
    }
    for (const auto& section : headers.sections) {
        // An empty section passed the length check above and may start past the end, where substr
        // would throw.
        if (section.rawStart >= file.size()) continue;
        const std::string_view start = file.substr(static_cast<size_t>(section.rawStart));
        for (const char* prefix : {room::consolePrefix, room::windowlessPrefix}) {
            if (start.substr(0, std::char_traits<char>::length(prefix)) == prefix) {
                refuseTemplate(path,
                               "is a launcher that tavo made, not the template: its command "
                               "room holds a launch command already. Use the exe_template.exe "
                               "that came with tavo.");
            }
        }
    }
}

// Ownership has to be read before the move, while other.base still points into other.owned. A
// moved string may keep its characters at another address, as short ones do, so an owned base is
// pointed at the new string.
LauncherImage& LauncherImage::operator=(LauncherImage&& other) noexcept {
    const bool own = other.ownsBase();
    kind = other.kind;
    owned = std::move(other.owned);
    base = own ? std::string_view(owned) : other.base;
    patches = std::move(other.patches);
    checksumOffset = other.checksumOffset;
    patchedWordSum = other.patchedWordSum;
    other.base = std::string_view();
    return *this;
}

string LauncherImage::bytes() const {
    string whole(base);
    // Going in list order lets a later patch win. A patch must lie within base: one running over
    // the end would lengthen the string, which is why launchCommandPatch cuts its bytes.
    for (const windows::pe::Patch& patch : patches)
        whole.replace(patch.offset, patch.bytes.size(), patch.bytes);
    return whole;
}

size_t findMarker(std::string_view image) {
    return image.find(room::marker, 0, room::markerLength);
}

void checkLaunchCommandFits(std::string_view templateImage, const string& commandLine,
                            const LauncherSettings& settings, const char* prefix) {
    const size_t startPos = findMarker(templateImage);
    if (startPos == string::npos) return;
    // Without the zero that ends it all.
    const size_t needed = encodeRoom(prefix, commandLine, settings).size() - 1;
    // What is left after prefix and command: the command's own zero, the tag and the settings,
    // less the final zero. It is 0 without settings.
    const size_t settingsLength =
        needed - std::char_traits<char>::length(prefix) - commandLine.size();
    const string what = settings.empty() ? "\" + commandline"
                                         : "\" + commandline + the launcher settings (" +
                                               std::to_string(settingsLength) + " bytes)";
    windows::pe::PeHeaders headers;
    if (windows::pe::readHeaders(templateImage, headers)) {
        // A Windows program reads its command from the room that its build
        // left for it, and the zero must stand there too.
        const size_t roomSize =
            windows::pe::roomAt(templateImage, headers, startPos, room::markerLength);
        if (needed + 1 <= roomSize) return;
        throw exceptions::IllegalArgumentException(
            "The command line is too long for the launcher template. The launch command \"" +
            string(prefix) + what + " and its terminating zero take " + std::to_string(needed + 1) +
            " bytes; the template's command room holds " + std::to_string(roomSize) + " bytes.");
    }
    // With the marker at 900 of 1000 bytes the room is 100: a command of 100 bytes fits without
    // its zero, one of 101 is refused. A program's room of 100 takes 99.
    const size_t roomSize = templateImage.size() - startPos;
    // The terminating zero may fall just past the end; nothing more may.
    if (needed <= roomSize) return;
    throw exceptions::IllegalArgumentException(
        "The command line is too long for the launcher template. The launch command \"" +
        string(prefix) + what + " is " + std::to_string(needed) +
        " bytes long; the template has room for " + std::to_string(roomSize) +
        " bytes from its marker to its end.");
}

windows::pe::Patch launchCommandPatch(std::string_view image, const string& room) {
    const size_t start = findMarker(image);
    if (start == string::npos) return {0, string()};
    string command = room;
    // Once checkLaunchCommandFits has passed, this cuts at most the final zero, and only in a file
    // that is no Windows program.
    command.resize(std::min(command.size(), image.size() - start));
    return {start, command};
}

LauncherImage makeLauncher(const LauncherTemplate& launcherTemplate, const LauncherKind& kind,
                           const string& commandLine, const LauncherSettings& settings) {
    LauncherImage image;
    image.kind = &kind;
    image.base = launcherTemplate.bytes;
    image.patches = launcherTemplate.patches;
    windows::pe::Patch command =
        launchCommandPatch(image.base, encodeRoom(kind.prefix, commandLine, settings));
    if (!command.bytes.empty()) image.patches.push_back(std::move(command));
    return image;
}

void stampKind(LauncherImage& image, const LauncherKind& kind, uint64_t wordSum) {
    windows::pe::PeHeaders headers;
    // The offsets come from the image's own base, so they also hold for a base that differs from
    // the template.
    if (!windows::pe::readHeaders(image.base, headers)) return;
    // The checksum and the subsystem stand side by side: one patch of six
    // bytes, the checksum computed with the new subsystem in place.
    windows::pe::Patch fields{headers.checksumOffset, string(6, '\0')};
    // The subsystem stands four bytes after the checksum, so it fills bytes 4 and 5 of the patch.
    windows::pe::writeUint16(&fields.bytes[headers.subsystemOffset - headers.checksumOffset],
                             kind.subsystem);
    image.patches.push_back(fields);
    image.checksumOffset = headers.checksumOffset;
    // The patch is already in the list, its checksum still zero, so the sum takes in the new
    // subsystem. The sum stays unfolded so that more bytes can be added to it later.
    image.patchedWordSum =
        windows::pe::patchedWordSum(image.base, wordSum, headers.checksumOffset, image.patches);
    // Written into the list's copy, as a change to fields would no longer reach the image. The
    // image's length is part of the checksum.
    windows::pe::writeUint32(&image.patches.back().bytes[0],
                             windows::pe::foldChecksum(image.patchedWordSum, image.size()));
}

string patchLauncherImage(std::string_view templateImage, const string& prefix,
                          const string& commandLine) {
    string image(templateImage);
    const windows::pe::Patch command =
        launchCommandPatch(templateImage, encodeRoom(prefix.c_str(), commandLine, {}));
    // Without a marker this replaces nothing at offset 0. No fit is checked here: a command too
    // long for the image is cut at its end.
    image.replace(command.offset, command.bytes.size(), command.bytes);
    return image;
}

}  // namespace tavo
