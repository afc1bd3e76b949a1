#include "products/tavo/tavo.h"

#include <iostream>
#include <memory>

#include "exceptions/Exception.h"
#include "io/file/FileHelper.h"
#include "io/file/FileLoader.h"
#include "io/file/FileSaver.h"
#include "products/tavo/Branding.h"
#include "products/tavo/LauncherImage.h"
#include "products/tavo/LauncherSettings.h"
#include "products/tavo/Utf8.h"
#include "products/tavo/Version.h"
#include "util/Assertion.h"
#include "util/config/Config.h"
#include "util/config/ConfigFactory.h"
#include "util/parser/ArgumentParser.h"
#include "util/parser/ArgumentParserHelpers.h"
#include "windows/file/ProcessPaths.h"

using std::string;

namespace tavo {

namespace {

const char* const usageLine = "tavo.exe [-help] [-cfg configfile.txt]\n";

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

// Both launchers, made and checked before the first is written. A template
// without the marker is reported once for each kind.
void makeLaunchers(const LauncherTemplate& launcherTemplate, const string& roomContents,
                   const Branding& branding, LauncherImage (&images)[2]) {
    for (size_t i = 0; i < 2; ++i) {
        const LauncherKind& kind = *launcherKinds[i];
        if (findMarker(launcherTemplate.bytes) == string::npos)
            assertionFailed("startPos != string::npos", __FILE__, kind.assertionLine);
        images[i] = makeLauncher(launcherTemplate, kind, roomContents);
        uint64_t wordSum = launcherTemplate.wordSum;
        if (branding.any) {
            images[i].owned = brandLauncher(images[i].bytes(), branding, kind.fileName);
            images[i].base = images[i].owned;
            images[i].patches.clear();
            wordSum = windows::pe::wordSum(images[i].base);
        }
        stampKind(images[i], kind, wordSum);
    }
}

// Writes both launchers into outputDirectory. An unbranded launcher is the
// template with patches: it is written from the template's loaded contents
// without a copy of them.
void writeLaunchers(const string& outputDirectory, LauncherImage (&images)[2],
                    io::file::FileContents& templateContents) {
    for (size_t i = 0; i < 2; ++i) {
        const string path = outputDirectory + "\\" + launcherKinds[i]->fileName;
        if (images[i].ownsBase()) {
            io::file::FileHelper::save(path, images[i].bytes(), io::file::noExtraFlags);
        } else {
            io::file::FileHelper::saveContents(path, templateContents, images[i].patches);
        }
    }
}

void generate(int argc, const char* const* argv) {
    io::file::DefaultFileLoader loader;
    io::file::DefaultFileSaver saver;

    const string templatePath = getModuleDirectory() + "\\system\\" + "exe_template.exe";
    // The template is read once and, where the system allows, not copied.
    io::file::FileContents templateContents;
    io::file::FileHelper::loadWhole(templatePath, templateContents);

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
    const std::string_view templateView(templateContents.data(), templateContents.size());
    // The launcher's settings ride in the room behind the command's zero.
    const string settings = encodeLauncherSettings(readLauncherSettings(*config));
    checkLaunchCommandFits(templateView, commandLine, settings);
    const Branding branding = readBranding(*config, loader);

    LauncherImage images[2];
    makeLaunchers(readLauncherTemplate(templateView), commandLine + settings, branding, images);
    writeLaunchers(outputDirectory, images, templateContents);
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
