#include "products/tavo/tavo.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

#include "exceptions/Exception.h"
#include "exceptions/IllegalArgumentException.h"
#include "io/file/FileHelper.h"
#include "io/file/FileLoader.h"
#include "io/file/FileSaver.h"
#include "products/tavo/Branding.h"
#include "products/tavo/LauncherSettings.h"
#include "products/tavo/Version.h"
#include "util/Assertion.h"
#include "util/Helpers.h"
#include "util/config/Config.h"
#include "util/config/ConfigFactory.h"
#include "util/parser/ArgumentParser.h"
#include "util/parser/ArgumentParserHelpers.h"
#include "windows/file/ProcessPaths.h"
#include "windows/pe/PeImage.h"

using std::string;

namespace tavo {

const char* const consoleRuntimePrefix = "java.exe ";
const char* const windowlessRuntimePrefix = "javaw.exe ";

namespace {

const char* const usageLine = "tavo.exe [-help] [-cfg configfile.txt]\n";
const char* const marker = "<START>";

size_t findMarker(std::string_view image) {
    return image.find(marker, 0, 7);
}

string hexByte(char byte) {
    const char* const digits = "0123456789ABCDEF";
    const unsigned char value = static_cast<unsigned char>(byte);
    return string("0x") + digits[value >> 4] + digits[value & 15];
}

}  // namespace

string banner() {
    return string("tavo ") + TAVO_VERSION + " - native Windows launchers for Java applications\n" +
           TAVO_WEBSITE + "\n" +
           "Writes using_java.exe and using_javaw.exe from a key=value file.\n";
}

string getModuleDirectory() {
    return util::parser::directoryOfPath(windows::file::getModuleFileName());
}

namespace {

// Overwrites the first marker with the launch command and its zero, cut at
// the image's end. Returns where it wrote (npos when there is no marker) and
// the bytes it replaced in original.
size_t overwriteMarker(char* image, size_t size, const string& runtimePrefix,
                       const string& commandLine, int assertionLine, string& original) {
    const size_t startPos = findMarker(std::string_view(image, size));
    if (startPos == string::npos) {
        assertionFailed("startPos != string::npos", __FILE__, assertionLine);
        return startPos;
    }
    const string launchCommand = runtimePrefix + commandLine + string(1, '\0');
    const size_t written = std::min(launchCommand.size(), size - startPos);
    original.assign(image + startPos, written);
    launchCommand.copy(image + startPos, written);
    return startPos;
}

}  // namespace

string patchLauncherImage(const string& templateImage, const string& runtimePrefix,
                          const string& commandLine, int assertionLine) {
    string image = templateImage;
    string original;
    overwriteMarker(&image[0], image.size(), runtimePrefix, commandLine, assertionLine, original);
    return image;
}

ScopedLauncherPatch::ScopedLauncherPatch(char* image, size_t size, const string& runtimePrefix,
                                         const string& commandLine, int assertionLine)
    : _image(image),
      _start(overwriteMarker(image, size, runtimePrefix, commandLine, assertionLine, _original)) {}

ScopedLauncherPatch::~ScopedLauncherPatch() {
    if (_start != string::npos) _original.copy(_image + _start, _original.size());
}

void checkLaunchCommandFits(std::string_view templateImage, const string& commandLine,
                            const string& settings) {
    const size_t startPos = findMarker(templateImage);
    if (startPos == string::npos) return;
    const size_t needed =
        string(windowlessRuntimePrefix).size() + commandLine.size() + settings.size();
    const string what = settings.empty() ? "\" + commandline"
                                         : "\" + commandline + the launcher settings (" +
                                               std::to_string(settings.size()) + " bytes)";
    windows::pe::PeHeaders headers;
    if (windows::pe::readHeaders(templateImage, headers)) {
        // A Windows program reads its command from the room that its build
        // left for it, and the zero must stand there too.
        const size_t room = windows::pe::roomAt(templateImage, headers, startPos, 7);
        if (needed + 1 <= room) return;
        throw exceptions::IllegalArgumentException(
            "The command line is too long for the launcher template. The launch command \"" +
            string(windowlessRuntimePrefix) + what + " and its terminating zero take " +
            std::to_string(needed + 1) + " bytes; the template's command room holds " +
            std::to_string(room) + " bytes.");
    }
    const size_t room = templateImage.size() - startPos;
    // The terminating zero may fall just past the end; nothing more may.
    if (needed <= room) return;
    throw exceptions::IllegalArgumentException(
        "The command line is too long for the launcher template. The launch command \"" +
        string(windowlessRuntimePrefix) + what + " is " + std::to_string(needed) +
        " bytes long; the template has room for " + std::to_string(room) +
        " bytes from its marker to its end.");
}

void checkUtf8(const string& key, const string& value) {
    const size_t bad = firstInvalidUtf8(value);
    if (bad == string::npos) return;
    throw exceptions::IllegalArgumentException(
        "The value of " + key + " is not valid UTF-8: the byte " + hexByte(value[bad]) +
        " at offset " + std::to_string(bad) +
        " of the value cannot stand there. Save the configuration file as UTF-8.");
}

size_t firstInvalidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
        } else {
            return i;
        }
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= text.size()) return i;
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return i;
        }
        i += length;
    }
    return string::npos;
}

ScopedPeHeaderPatch::ScopedPeHeaderPatch(char* image, size_t size,
                                         const windows::pe::PeHeaders& headers, uint16_t subsystem)
    : _field(image + headers.checksumOffset), _original(_field, 6) {
    windows::pe::writeUint16(image + headers.subsystemOffset, subsystem);
    windows::pe::writeUint32(
        _field, windows::pe::checksum(std::string_view(image, size), headers.checksumOffset));
}

ScopedPeHeaderPatch::~ScopedPeHeaderPatch() {
    _original.copy(_field, _original.size());
}

void checkNoZeroByte(const string& key, const string& value) {
    const string::size_type zero = value.find('\0');
    if (zero == string::npos) return;
    throw exceptions::IllegalArgumentException(
        "The value of " + key + " holds a zero byte at position " + std::to_string(zero) +
        "; the launchers would see it end there.");
}

namespace {

// The two launcher kinds, in the order they are written.
const struct LauncherKind {
    const char* prefix;
    int assertionLine;
    const char* name;  // appended to the output directory
    uint16_t subsystem;
} kinds[] = {
    {consoleRuntimePrefix, consoleAssertionLine, "\\using_java.exe",
     windows::pe::subsystemWindowsConsole},
    {windowlessRuntimePrefix, windowlessAssertionLine, "\\using_javaw.exe",
     windows::pe::subsystemWindowsGui},
};

// Both launchers from the one template image, patched in place and put back
// between them; a Windows program template also gets each kind's subsystem
// and a checksum that matches its bytes.
void writeLaunchers(io::file::FileContents& templateImage, const string& commandLine,
                    const string& outputDirectory) {
    windows::pe::PeHeaders headers;
    const bool isProgram = windows::pe::readHeaders(
        std::string_view(templateImage.data(), templateImage.size()), headers);
    for (const LauncherKind& kind : kinds) {
        ScopedLauncherPatch patch(templateImage.data(), templateImage.size(), kind.prefix,
                                  commandLine, kind.assertionLine);
        size_t start = patch.start() == string::npos ? 0 : patch.start();
        size_t end = start + patch.length();
        std::optional<ScopedPeHeaderPatch> header;
        if (isProgram) {
            header.emplace(templateImage.data(), templateImage.size(), headers, kind.subsystem);
            const size_t fieldsEnd = headers.subsystemOffset + 2;
            end = patch.length() == 0 ? fieldsEnd : std::max(end, fieldsEnd);
            start = patch.length() == 0 ? headers.checksumOffset
                                        : std::min(start, headers.checksumOffset);
        }
        io::file::FileHelper::saveContents(outputDirectory + kind.name, templateImage, start,
                                           end - start);
    }
}

// Launchers with the application's own resources: both are made, and so
// checked, before the first is written.
void writeBrandedLaunchers(std::string_view templateImage, const string& commandLine,
                           const string& outputDirectory, const Branding& branding) {
    string images[2];
    for (size_t i = 0; i < 2; ++i) {
        const string patched = patchLauncherImage(string(templateImage), kinds[i].prefix,
                                                  commandLine, kinds[i].assertionLine);
        images[i] = brandLauncher(patched, branding, kinds[i].name + 1);
        windows::pe::PeHeaders headers;
        windows::pe::readHeaders(images[i], headers);
        windows::pe::writeUint16(&images[i][headers.subsystemOffset], kinds[i].subsystem);
        windows::pe::writeUint32(&images[i][headers.checksumOffset],
                                 windows::pe::checksum(images[i], headers.checksumOffset));
    }
    for (size_t i = 0; i < 2; ++i)
        io::file::FileHelper::save(outputDirectory + kinds[i].name, images[i],
                                   io::file::noExtraFlags);
}

void generate(int argc, const char* const* argv) {
    io::file::DefaultFileLoader loader;
    io::file::DefaultFileSaver saver;

    const string templatePath = getModuleDirectory() + "\\system\\" + "exe_template.exe";
    // The template is read once and, where the system allows, not copied.
    io::file::FileContents templateImage;
    io::file::FileHelper::loadWhole(templatePath, templateImage);

    util::parser::ArgumentParser arguments;
    arguments.addFlag("-cfg", 1, 1, true);
    arguments.addFlag("-help", 0, 0, true);
    arguments.parse(static_cast<uint32_t>(argc - 1), argv + 1);
    if (arguments.hasFlag("-help")) {
        std::cout << usageLine;
        return;
    }
    const string configFile = arguments.getArgument("-cfg");

    util::config::ConfigFactoryImpl factory;
    std::unique_ptr<util::config::Config> config =
        factory.createFromFile(configFile, loader, saver);
    const string commandLine = config->getString("commandline");
    const string outputDirectory =
        config->hasKey("outputdir") ? config->getString("outputdir") : string(".");

    checkNoZeroByte("commandline", commandLine);
    checkNoZeroByte("outputdir", outputDirectory);
    checkUtf8("commandline", commandLine);
    const std::string_view templateView(templateImage.data(), templateImage.size());
    // The launcher's settings ride in the room behind the command's zero.
    const string settings = encodeLauncherSettings(readLauncherSettings(*config));
    checkLaunchCommandFits(templateView, commandLine, settings);
    const Branding branding = readBranding(*config, loader);
    const string roomContents = commandLine + settings;
    if (branding.any) {
        writeBrandedLaunchers(templateView, roomContents, outputDirectory, branding);
    } else {
        writeLaunchers(templateImage, roomContents, outputDirectory);
    }
    std::cout << "Files generated.\n";
}

}  // namespace

int run(int argc, const char* const* argv) {
    try {
        std::cout << banner();
        if (argc <= 1) {
            std::cout << usageLine;
            std::cout.flush();
            return 0;
        }
        generate(argc, argv);
        std::cout.flush();
        return 0;
    } catch (const exceptions::Exception& e) {
        std::cout << e << std::endl;
        return -1;
    }
}

}  // namespace tavo
