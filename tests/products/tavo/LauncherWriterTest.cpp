#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <system_error>

#include "io/zip/ZipTestFile.h"
#include "products/CommandRoomFormat.h"
#include "products/tavo/EmbeddedJar.h"
#include "products/tavo/LauncherWriter.h"
#include "support/TestSupport.h"
#include "windows/pe/PeTestImage.h"

namespace {

TEST(LauncherWriterTest, TheJarIsCopiedFromTheSourceThatWasCheckedNotFromItsPathAgain) {
    testing_support::ScratchDirectory scratch;
    const std::string templateBytes = testing_support::makePeImage(
        std::string("<START>", 7) + std::string(600, '\0'), "second section");
    const std::string checked = testing_support::makeZip(
        {{"META-INF/", ""},
         {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: a.B\r\n\r\n"},
         {"a/B.class", "the checked class"}});
    testing_support::writeFile("app.jar", checked);
    const tavo::EmbeddedJar jar = tavo::readEmbeddedJar("app.jar", "-jar \"%EXEPATH%\"");
    // Another jar takes the name before the launchers are written (Windows
    // refuses to replace a file that is open: then the name keeps the
    // checked one).
    testing_support::writeFile(
        "other.jar", testing_support::makeZip({{"META-INF/MANIFEST.MF", "Main-Class: c.D\r\n\r\n"},
                                               {"c/D.class", std::string(5000, 'd')}}));
    std::error_code error;
    std::filesystem::rename("other.jar", "app.jar", error);

    // Every kind, the service launcher too: the jar goes into each of them.
    const tavo::LauncherTemplate launcherTemplate = tavo::readLauncherTemplate(templateBytes);
    std::vector<tavo::LauncherImage> images;
    for (const tavo::LauncherKind* kind : tavo::everyLauncherKind) {
        images.push_back(tavo::makeLauncher(launcherTemplate, *kind, "-jar \"%EXEPATH%\"", {}));
        images.back().patches.push_back(tavo::jarSignaturePatch());
        tavo::stampKind(images.back(), *kind, launcherTemplate.wordSum);
    }
    std::filesystem::create_directory("out");
    io::file::FileContents contents;
    std::ostringstream report;
    tavo::writeLaunchers("out", images, contents, &jar, report);
    for (const tavo::LauncherImage& image : images) {
        const std::string launcher =
            testing_support::readFile(std::string("out/") + image.kind->fileName);
        ASSERT_EQ(jar.launcherLength(image.size()), launcher.size()) << image.kind->fileName;
        EXPECT_EQ(checked.substr(0, static_cast<size_t>(jar.entriesLength)),
                  launcher.substr(image.size(), static_cast<size_t>(jar.entriesLength)))
            << image.kind->fileName;
        EXPECT_EQ(image.bytes().substr(0, image.checksumOffset),
                  launcher.substr(0, image.checksumOffset))
            << image.kind->fileName;
    }
}

// A run killed while it wrote the three launchers, after two had taken
// their place, and a later run that writes the two usual ones: the earlier
// set is put back whole before the new one is written, the service
// launcher's new file removed and its old one kept.
TEST(LauncherWriterTest, ARunOfTwoPutsRightWhatAnInterruptedRunOfThreeLeft) {
    testing_support::ScratchDirectory scratch;
    std::filesystem::create_directory("out");
    const std::map<std::string, std::string> left = {
        {"using_java.exe", "new java"},       {"using_java.exe.tavo-4242.old", "old java"},
        {"using_javaw.exe", "new javaw"},     {"using_javaw.exe.tavo-4242.old", "old javaw"},
        {"using_service.exe", "old service"}, {"using_service.exe.tavo-4242.new", "new service"},
    };
    for (const auto& [name, text] : left) testing_support::writeFile("out/" + name, text);
    testing_support::writeFile("template.exe", "head<START>" + std::string(40, '\0') + "tail");
    io::file::FileContents contents;
    io::file::FileHelper::loadWhole("template.exe", contents);
    const tavo::LauncherTemplate launcherTemplate =
        tavo::readLauncherTemplate(std::string_view(contents.data(), contents.size()));
    std::vector<tavo::LauncherImage> images;
    for (const tavo::LauncherKind* kind : tavo::launcherKinds)
        images.push_back(tavo::makeLauncher(launcherTemplate, *kind, "-jar a.jar"));
    std::ostringstream report;
    tavo::writeLaunchers("out", images, contents, nullptr, report);

    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("out"))
        found[entry.path().filename().string()] = testing_support::readFile(entry.path());
    const std::map<std::string, std::string> expected = {
        {"using_java.exe", images[0].bytes()},
        {"using_javaw.exe", images[1].bytes()},
        {"using_service.exe", "old service"},
    };
    EXPECT_EQ(expected, found);
    EXPECT_EQ(0u, report.str().find("An earlier run of tavo (process 4242) was cut off before its "
                                    "files were all in place: they are put back as they were.\n"))
        << report.str();
}

}  // namespace
