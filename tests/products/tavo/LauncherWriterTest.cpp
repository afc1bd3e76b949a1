#include <gtest/gtest.h>

#include <filesystem>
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

    const tavo::LauncherTemplate launcherTemplate = tavo::readLauncherTemplate(templateBytes);
    tavo::LauncherImage images[2];
    for (size_t i = 0; i < 2; ++i) {
        images[i] =
            tavo::makeLauncher(launcherTemplate, *tavo::launcherKinds[i], "-jar \"%EXEPATH%\"", {});
        images[i].patches.push_back(tavo::jarSignaturePatch());
        tavo::stampKind(images[i], *tavo::launcherKinds[i], launcherTemplate.wordSum);
    }
    std::filesystem::create_directory("out");
    io::file::FileContents contents;
    std::ostringstream report;
    tavo::writeLaunchers("out", images, contents, &jar, report);
    for (size_t i = 0; i < 2; ++i) {
        const std::string launcher =
            testing_support::readFile(std::string("out/") + tavo::launcherKinds[i]->fileName);
        ASSERT_EQ(jar.launcherLength(images[i].size()), launcher.size()) << i;
        EXPECT_EQ(checked.substr(0, static_cast<size_t>(jar.entriesLength)),
                  launcher.substr(images[i].size(), static_cast<size_t>(jar.entriesLength)))
            << tavo::launcherKinds[i]->fileName;
    }
}

}  // namespace
