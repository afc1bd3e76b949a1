// The user's own Java options in NAME.vmoptions.
#include <gtest/gtest.h>

#include <string>

#include "launcher/LauncherTestSupport.h"
#include "products/launcher/Expansion.h"
#include "products/launcher/OptionsFile.h"

using namespace launcher;

namespace {

std::wstring optionsOf(const std::string& file) {
    List<Text> options;
    EXPECT_TRUE(parseOptions(file.data(), file.size(), options));
    std::wstring joined;
    for (size_t i = 0; i < options.count; ++i) joined += (i ? L"|" : L"") + str(options[i]);
    return joined;
}

TEST(OptionsFileTest, OneOptionALine) {
    EXPECT_EQ(L"-Xmx2g|-Dname=a b c|-Dq=\"x\"|%EXEDIR%\\x",
              optionsOf("\xEF\xBB\xBF-Xmx2g\r\n\n   # a comment\n\t-Dname=a b c  \r\n#-Xss1m\n"
                        "-Dq=\"x\"\n%EXEDIR%\\x"));
    EXPECT_EQ(L"-Dn=Caf\u00e9", optionsOf("-Dn=Caf\xC3\xA9\n"));
    EXPECT_EQ(L"", optionsOf(""));
    List<Text> options;
    const std::string latin1 = "-Dn=Caf\xE9\n";
    EXPECT_FALSE(parseOptions(latin1.data(), latin1.size(), options));
}

TEST(OptionsFileTest, OptionsGoBeforeWhatEndsJavaOptions) {
    const struct {
        const wchar_t* configured;
        size_t at;
    } cases[] = {
        {L"-cp x Main a", 2},
        {L"-classpath x -Xmx1g Main", 3},
        {L"--class-path x Main", 2},
        {L"-Xmx1g -jar a.jar -x", 1},
        {L"-m mod/app.Main", 0},
        {L"--module-path mods --module mod/app.Main", 2},
        {L"--module=mod/app.Main", 0},
        {L"-Xss1m @args.txt", 1},
        {L"-Dx=1 Hello.java arg", 1},
        {L"--add-opens java.base/java.lang=ALL-UNNAMED -p mods -m m/M", 4},
        {L"--add-modules=java.sql Main", 1},
        {L"-Xmx1g -Dy=2", 2},
        {L"", 0},
    };
    for (const auto& c : cases) {
        List<Text> arguments;
        expandArguments(c.configured, arguments);
        EXPECT_EQ(c.at, optionsInsertPoint(arguments)) << c.configured;
    }
}

TEST(OptionsFileTest, PathBesideTheLauncher) {
    EXPECT_EQ(L"C:\\app\\using_java.vmoptions",
              str(optionsFilePath(Text(L"C:\\app\\using_java.exe"))));
    EXPECT_EQ(L"C:\\my.app\\Editor.vmoptions", str(optionsFilePath(Text(L"C:\\my.app\\Editor"))));
}

}  // namespace
