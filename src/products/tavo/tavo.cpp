#include "products/tavo/tavo.h"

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

string::size_type findMarker(const string& image) {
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
string::size_type overwriteMarker(string& image, const string& runtimePrefix,
                                  const string& commandLine, int assertionLine,
                                  string& original) {
    const string::size_type startPos = findMarker(image);
    if (startPos == string::npos) {
        assertionFailed("startPos != string::npos", __FILE__, assertionLine);
        return startPos;
    }
    const string launchCommand = runtimePrefix + commandLine + string(1, '\0');
    const string::size_type written = std::min(launchCommand.size(), image.size() - startPos);
    original.assign(image, startPos, written);
    image.replace(startPos, written, launchCommand, 0, written);
    return startPos;
}

}  // namespace

string patchLauncherImage(const string& templateImage, const string& runtimePrefix,
                          const string& commandLine, int assertionLine) {
    string image = templateImage;
    string original;
    overwriteMarker(image, runtimePrefix, commandLine, assertionLine, original);
    return image;
}

ScopedLauncherPatch::ScopedLauncherPatch(string& image, const string& runtimePrefix,
                                         const string& commandLine, int assertionLine)
    : _image(image),
      _start(overwriteMarker(image, runtimePrefix, commandLine, assertionLine, _original)) {}

ScopedLauncherPatch::~ScopedLauncherPatch() {
    if (_start != string::npos) _image.replace(_start, _original.size(), _original);
}

void checkLaunchCommandFits(const string& templateImage, const string& commandLine) {
    const string::size_type startPos = findMarker(templateImage);
    if (startPos == string::npos) return;
    const string::size_type room = templateImage.size() - startPos;
    const string::size_type needed = string(windowlessRuntimePrefix).size() + commandLine.size();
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
    string templateImage = loader.load(templatePath, 0);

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
    checkLaunchCommandFits(templateImage, commandLine);
    // Both launchers are written from the one template buffer, patched in
    // place and put back between them.
    {
        ScopedLauncherPatch console(templateImage, consoleRuntimePrefix, commandLine,
                                    consoleAssertionLine);
        io::file::FileHelper::save(outputDirectory + "\\using_java.exe", templateImage,
                                   io::file::noExtraFlags);
    }
    {
        ScopedLauncherPatch windowless(templateImage, windowlessRuntimePrefix, commandLine,
                                       windowlessAssertionLine);
        io::file::FileHelper::save(outputDirectory + "\\using_javaw.exe", templateImage,
                                   io::file::noExtraFlags);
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
