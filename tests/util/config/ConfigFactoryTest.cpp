/*
 * Checks how a configuration is created, loaded, saved and reloaded through the loader and saver
 * it is given. InMemoryFiles plays both roles, so files.files supplies contents while files.loads
 * and files.saves show the traffic. Loading stores the file name, which later saves, reloads and
 * error details use. Exceptions from the loader or saver reach the caller unchanged, and a failed
 * operation leaves the held text and keys alone.
 */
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

// The details describe the stored state, not the text being parsed. Nothing is stored before the
// first parse succeeds, so file name and text are both empty here.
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
    // Saving under another name does not change the remembered one: the save with an empty name
    // after it still goes to app.cfg.
    config.save("other.cfg");
    config.save("");
    ASSERT_EQ(2u, files.saves.size());
    EXPECT_EQ("other.cfg", files.saves[0].filename);
    EXPECT_EQ("app.cfg", files.saves[1].filename);
    // Comment, blank line and CR LF endings survive an edit; just the value differs.
    EXPECT_EQ("#keep\r\na=2\r\n\r\n", files.saves[1].data);
    EXPECT_EQ(std::ios_base::openmode(), files.saves[1].flags);
}

TEST_F(ConfigTest, CreateFromTextHasNoFileName) {
    auto made = ConfigFactoryImpl().createFromText("a=1", files, files);
    // With no remembered name, the empty name is handed to the saver as it is.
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
    // The new text replaces the old entries instead of merging with them, so a and b are gone and
    // one key is left.
    expectUnchanged("c=3", 1);
    files.files["app.cfg"] = "c";
    EXPECT_THROW(config.reload(), ParseException);
    expectUnchanged("c=3", 1);
    // Now the load itself fails, before there is any text to parse; the settings of the last good
    // reload must stay.
    files.failLoads = true;
    EXPECT_THROW(config.reload(), io::file::CouldNotLoadFileException);
    expectUnchanged("c=3", 1);
    files.failLoads = false;
    // Shows that the file name outlived both failed reloads as well.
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

namespace {

TEST_F(ConfigTest, ByteOrderMarkIsSkippedAndKeptOnSave) {
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows, and the c of commandline is one.
    const std::string text = "\xEF\xBB\xBF" "commandline=-jar app.jar\r\noutputdir=out\r\n";
    files.files["app.cfg"] = text;
    config.load("app.cfg");
    // The mark must not become part of the first key, or this lookup would fail.
    EXPECT_EQ("-jar app.jar", config.getString("commandline"));
    EXPECT_EQ(2u, config.getKeyCount());
    config.save("");
    EXPECT_EQ(text, files.saves.at(0).data);
}

TEST_F(ConfigTest, Utf16FileIsNamedAsSuch) {
    const std::string expected =
        "The configuration file app.cfg is UTF-16 text (\"Unicode\" in Notepad). Save it as "
        "UTF-8 and run again.";
    // Explicit lengths keep the NUL bytes in the strings. The last case has no mark, so
    // recognising UTF-16 can't depend on one.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"little endian with mark", std::string("\xFF\xFE" "c\0=\0x\0", 8)},
        {"big endian with mark", std::string("\xFE\xFF\0c\0=\0x", 8)},
        {"little endian without mark", std::string("c\0=\0x\0", 6)},
    };
    for (const auto& c : cases) {
        files.files["app.cfg"] = c.text;
        EXPECT_EQ(expected, messageOf<ParseException>([&] { config.load("app.cfg"); }))
            << c.what;
        // The same config object serves all cases, so each failed load must leave it empty for the
        // next.
        expectUnchanged("", 0);
    }
}

}  // namespace
