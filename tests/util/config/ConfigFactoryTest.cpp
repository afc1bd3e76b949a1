#include "io/file/FileExceptions.h"
#include "util/config/ConfigExceptions.h"
#include "util/config/ConfigFactory.h"
#include "util/config/ConfigTestSupport.h"

using util::config::ConfigFactoryImpl;
using util::config::ParseException;

namespace {

TEST_F(ConfigTest, CreateFromFileLoadsThroughTheLoader) {
    files.files["app.cfg"] = "#c\ncommandline=-jar app.jar\n\n";
    auto loaded = ConfigFactoryImpl().createFromFile("app.cfg", files, files);
    EXPECT_EQ("-jar app.jar", loaded->getString("commandline"));
    EXPECT_EQ(std::vector<std::string>{"app.cfg"}, files.loads);
}

TEST_F(ConfigTest, CreateFromFileParseErrorShowsEmptyDetails) {
    files.files["app.cfg"] = "broken";
    EXPECT_EQ("Parse error. The line is not a valid key=value line. " + details("", "") +
                  " Line: broken LineNumber: 1",
              messageOf<ParseException>(
                  [&] { ConfigFactoryImpl().createFromFile("app.cfg", files, files); }));
}

TEST_F(ConfigTest, LoaderFailurePassesThroughUnchanged) {
    EXPECT_EQ("in-memory load failed: none.cfg",
              messageOf<io::file::CouldNotLoadFileException>(
                  [&] { ConfigFactoryImpl().createFromFile("none.cfg", files, files); }));
}

TEST_F(ConfigTest, DetailsNameTheLoadedFile) {
    files.files["app.cfg"] = "a=1";
    config.load("app.cfg");
    EXPECT_EQ("The key does not exist. " + details("app.cfg", "a=1") + " Key: b",
              messageOf<util::config::KeyDoesNotExistException>([&] { config.getString("b"); }));
}

TEST_F(ConfigTest, SaveTargetsTheLoadedFileUnlessNamed) {
    files.files["app.cfg"] = "#keep\r\na=1\r\n\r\n";
    config.load("app.cfg");
    config.setString("a", "2");
    config.save("other.cfg");
    config.save("");
    ASSERT_EQ(2u, files.saves.size());
    EXPECT_EQ("other.cfg", files.saves[0].filename);
    EXPECT_EQ("app.cfg", files.saves[1].filename);
    EXPECT_EQ("#keep\r\na=2\r\n\r\n", files.saves[1].data);
    EXPECT_EQ(std::ios_base::openmode(), files.saves[1].flags);
}

TEST_F(ConfigTest, CreateFromTextHasNoFileName) {
    auto made = ConfigFactoryImpl().createFromText("a=1", files, files);
    made->save("");
    ASSERT_EQ(1u, files.saves.size());
    EXPECT_EQ("", files.saves[0].filename);
    EXPECT_THROW(ConfigFactoryImpl().createFromText("a", files, files), ParseException);
}

TEST_F(ConfigTest, ReloadReplacesSettingsOrKeepsThemOnFailure) {
    files.files["app.cfg"] = "a=1\nb=2";
    config.load("app.cfg");
    files.files["app.cfg"] = "c=3";
    config.reload();
    expectUnchanged("c=3", 1);
    files.files["app.cfg"] = "c";
    EXPECT_THROW(config.reload(), ParseException);
    expectUnchanged("c=3", 1);
    files.failLoads = true;
    EXPECT_THROW(config.reload(), io::file::CouldNotLoadFileException);
    expectUnchanged("c=3", 1);
    files.failLoads = false;
    config.save("");
    EXPECT_EQ("app.cfg", files.saves.back().filename);
}

TEST_F(ConfigTest, SaverFailurePassesThroughAndChangesNothing) {
    config.parse("a=1");
    files.failSaves = true;
    EXPECT_EQ("in-memory save failed: x.cfg",
              messageOf<io::file::CouldNotSaveFileException>([&] { config.save("x.cfg"); }));
    expectUnchanged("a=1", 1);
}

}  // namespace
