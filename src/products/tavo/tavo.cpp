#include "products/tavo/tavo.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "exceptions/Exception.h"
#include "exceptions/IllegalArgumentException.h"
#include "io/file/FileHelper.h"
#include "io/file/FileLoader.h"
#include "io/file/FileSaver.h"
#include "products/tavo/Version.h"
#include "util/Assertion.h"
#include "util/Helpers.h"
#include "util/config/Config.h"
#include "util/config/ConfigFactory.h"
#include "util/parser/ArgumentParser.h"
#include "util/parser/ArgumentParserHelpers.h"
#include "windows/file/ProcessPaths.h"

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

}  // namespace

string banner() {
    return string("tavo ") + TAVO_VERSION + " - native Windows launchers for Java applications\n" +
           TAVO_WEBSITE + "\n" + "Writes using_java.exe and using_javaw.exe from a key=value file.\n";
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
    overwriteMarker(&image[0], image.size(), runtimePrefix, commandLine, assertionLine,
                    original);
    return image;
}

ScopedLauncherPatch::ScopedLauncherPatch(char* image, size_t size, const string& runtimePrefix,
                                         const string& commandLine, int assertionLine)
    : _image(image),
      _start(overwriteMarker(image, size, runtimePrefix, commandLine, assertionLine,
                             _original)) {}

ScopedLauncherPatch::~ScopedLauncherPatch() {
    if (_start != string::npos) _original.copy(_image + _start, _original.size());
}

void checkLaunchCommandFits(std::string_view templateImage, const string& commandLine) {
    const size_t startPos = findMarker(templateImage);
    if (startPos == string::npos) return;
    const size_t room = templateImage.size() - startPos;
    const size_t needed = string(windowlessRuntimePrefix).size() + commandLine.size();
    // The terminating zero may fall just past the end; nothing more may.
    if (needed <= room) return;
    throw exceptions::IllegalArgumentException(
        "The command line is too long for the launcher template. The launch command \"" +
        string(windowlessRuntimePrefix) + "\" + commandline is " + std::to_string(needed) +
        " bytes long; the template has room for " + std::to_string(room) +
        " bytes from its marker to its end.");
}

void checkNoZeroByte(const string& key, const string& value) {
    const string::size_type zero = value.find('\0');
    if (zero == string::npos) return;
    throw exceptions::IllegalArgumentException(
        "The value of " + key + " holds a zero byte at position " + std::to_string(zero) +
        "; the launchers would see it end there.");
}

namespace {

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
    checkLaunchCommandFits(std::string_view(templateImage.data(), templateImage.size()),
                           commandLine);
    // Both launchers are written from the one template image, patched in
    // place and put back between them.
    const struct {
        const char* prefix;
        int assertionLine;
        const char* name;
    } kinds[] = {
        {consoleRuntimePrefix, consoleAssertionLine, "\\using_java.exe"},
        {windowlessRuntimePrefix, windowlessAssertionLine, "\\using_javaw.exe"},
    };
    for (const auto& kind : kinds) {
        ScopedLauncherPatch patch(templateImage.data(), templateImage.size(), kind.prefix,
                                  commandLine, kind.assertionLine);
        const size_t start = patch.start() == string::npos ? 0 : patch.start();
        io::file::FileHelper::saveContents(outputDirectory + kind.name, templateImage, start,
                                           patch.length());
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
