/*
 * Turns a command line and a key=value file into a set of launchers. run prints the banner,
 * answers a missing command line with the usage line and turns an Exception into a message and a
 * failing exit code. generate loads the template and the configuration, checks them and builds the
 * images before writeLaunchers gets to the output folder, so a key refused on the way leaves that
 * folder alone. The steps build on each other: the jar's settings must be in place before the
 * plans copy them, and the manifest's values before the service gets its display name.
 */
#include "products/tavo/tavo.h"

#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "exceptions/Exception.h"
#include "exceptions/IllegalArgumentException.h"
#include "io/file/FileHelper.h"
#include "io/file/FileLoader.h"
#include "io/file/FileSaver.h"
#include "platform/Kernel32.h"
#include "products/CommandRoomFormat.h"
#include "products/tavo/Branding.h"
#include "products/tavo/EmbeddedJar.h"
#include "products/tavo/LauncherImage.h"
#include "products/tavo/LauncherSettings.h"
#include "products/tavo/LauncherWriter.h"
#include "products/tavo/ManifestBranding.h"
#include "products/tavo/ServiceSettings.h"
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

// Java finds a zip's end record only in the last 65,557 bytes of the file
// (the record's 22 and the longest comment), and a signature goes after it.
const char* const signingNote =
    "The jar is inside the launchers: Java finds it in a signed launcher only while the "
    "certificate table is at most 65,528 bytes (see the README).\n";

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

// One launcher to make: its kind and what its room tells it besides the
// command.
struct LauncherPlan {
    const LauncherKind* kind;
    LauncherSettings settings;
};

// The launchers of plans, made and checked before the first is written. A
// template without the marker is reported once for each of the two usual
// kinds, and refused.
std::vector<LauncherImage> makeLaunchers(const LauncherTemplate& launcherTemplate,
                                         const string& templatePath, const string& commandLine,
                                         const std::vector<LauncherPlan>& plans,
                                         const Branding& branding,
                                         const util::Patches& extraPatches) {
    if (findMarker(launcherTemplate.bytes) == string::npos) {
        for (const LauncherKind* kind : launcherKinds)
            assertionFailed("startPos != string::npos", __FILE__, kind->assertionLine);
        throw exceptions::IllegalArgumentException(
            "The launcher template " + platform::displayPath(templatePath) +
            " has no command room: the marker <START> is not in it. Use the exe_template.exe "
            "that came with tavo. No launcher was written.");
    }
    std::vector<LauncherImage> images;
    for (const LauncherPlan& plan : plans) {
        const LauncherKind& kind = *plan.kind;
        LauncherImage image = makeLauncher(launcherTemplate, kind, commandLine, plan.settings);
        // Added before the branding below, so that image.bytes() is taken with these patches in
        // the list.
        image.patches.insert(image.patches.end(), extraPatches.begin(), extraPatches.end());
        // Without branding the template's sum is handed on, which saves summing the same bytes for
        // each launcher.
        uint64_t wordSum = launcherTemplate.wordSum;
        if (branding.any) {
            // Branding gives a whole new file that the image has to own. The patches were made for
            // the template's bytes, so they are dropped once base is the branded file.
            image.owned = brandLauncher(image.bytes(), branding, kind.fileName);
            image.base = image.owned;
            image.patches.clear();
            // The template's sum no longer fits the branded bytes, so it is taken afresh.
            wordSum = windows::pe::wordSum(image.base);
        }
        // Comes last, because it needs the final base and the sum that belongs to it.
        stampKind(image, kind, wordSum);
        images.push_back(std::move(image));
    }
    return images;
}

void generate(int argc, const char* const* argv) {
    io::file::DefaultFileLoader loader;
    io::file::DefaultFileSaver saver;

    // Looked up beside the running program and not in the current folder, so tavo can be started
    // from anywhere.
    const string templatePath = getModuleDirectory() + "\\system\\" + "exe_template.exe";
    // The template is read once and, where the system allows, not copied.
    io::file::FileContents templateContents;
    io::file::FileHelper::loadWhole(templatePath, templateContents);

    util::parser::ArgumentParser arguments;
    arguments.addFlag("-cfg", 1, 1, true);
    arguments.addFlag("-help", 0, 0, true);
    // Skips the program's name in argv[0]. run has already made sure that at least one argument
    // follows it.
    arguments.parse(static_cast<uint32_t>(argc - 1), argv + 1);
    if (arguments.hasFlag("-help")) {
        std::cout << usageLine;
        return;
    }
    const string configFile = arguments.getArgument("-cfg");

    util::config::ConfigFactoryImpl factory;
    std::unique_ptr<util::config::Config> config =
        factory.createFromFile(configFile, loader, saver);
    // A jar alone is a whole configuration: the launchers start it.
    const string commandLine = config->hasKey("commandline") || !config->hasKey("jar")
                                   ? config->getString("commandline")
                                   : string("-jar \"") + products::room::exePathReference + "\"";
    // Without the key the launchers go into the current folder.
    const string outputDirectory =
        config->hasKey("outputdir") ? config->getString("outputdir") : string(".");

    checkNoZeroByte("commandline", commandLine);
    checkNoZeroByteInName("outputdir", outputDirectory);
    checkUtf8("commandline", commandLine);
    // Only a view: templateContents must outlive it, and writeLaunchers needs those contents again
    // at the end.
    const std::string_view templateView(templateContents.data(), templateContents.size());
    checkLauncherTemplate(templateView, platform::displayPath(templatePath));
    std::optional<EmbeddedJar> jar;
    if (config->hasKey("jar")) {
        const string jarPath = config->getString("jar");
        checkNoZeroByteInName("jar", jarPath);
        checkUtf8("jar", jarPath);
        // Asked before the jar is read, so that an unsuitable template is refused without that
        // work.
        checkImageTakesJar(templateView);
        jar = readEmbeddedJar(jarPath, commandLine);
    }
    // The launcher's settings ride in the room behind the command's zero.
    LauncherSettings settings = readLauncherSettings(*config, /*jarInside=*/jar.has_value());
    // Must come before the plans are made, since each plan takes its own copy of settings.
    if (jar) addJarSettings(*jar, settings);
    std::optional<ServiceSettings> service = readServiceSettings(*config);
    std::vector<LauncherPlan> plans = {{&consoleLauncher, settings},
                                       {&windowlessLauncher, settings}};
    // One check serves both usual launchers, as they share the command and the settings.
    checkLaunchCommandFits(templateView, commandLine, settings);
    Branding branding = readBranding(*config, loader);
    // Said once the launchers stand.
    std::vector<string> manifestLines;
    // Runs after readBranding, and fills only what the configuration does not give. The lines are
    // kept back, so a run that fails later does not report values that went into no launcher.
    if (jar) manifestLines = addManifestBranding(branding, *config, jar->implementation);
    if (service) {
        // The service is shown by the product's name, the jar's title where
        // the configuration names none.
        if (!branding.product.empty()) service->displayName = branding.product;
        // The display name is copied into the plan here, so it must be final by now.
        plans.push_back({&serviceLauncher, serviceLauncherSettings(settings, *service)});
        // The service launcher needs its own check: its settings differ from those checked above,
        // and its prefix takes room as well.
        checkLaunchCommandFits(templateView, commandLine, plans.back().settings,
                               serviceLauncher.prefix);
    }

    util::Patches extraPatches;
    if (jar) extraPatches.push_back(jarSignaturePatch());
    const std::vector<LauncherImage> images =
        makeLaunchers(readLauncherTemplate(templateView), templatePath, commandLine, plans,
                      branding, extraPatches);
    // All lengths are checked before the first launcher is written. Without a jar nothing is
    // appended, and the loop does not run.
    for (size_t i = 0; jar && i < images.size(); ++i)
        checkLauncherLength(*jar, images[i].size(), images[i].kind->fileName);
    writeLaunchers(outputDirectory, images, templateContents, jar ? &*jar : nullptr, std::cout);
    for (const string& line : manifestLines) std::cout << line;
    if (jar) std::cout << signingNote;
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
        // The message goes to standard output, like the rest of what tavo says, and the exit code
        // tells a calling script of the failure.
        std::cout << e << std::endl;
        return -1;
    }
}

}  // namespace tavo
