/*
 * Checks how a Java command line that starts the launcher's own executable as a jar is rewritten
 * to use it as the class path, and which JVM options are added or dropped. The tests build
 * argument or option lists, pass them to the launcher's functions and compare the outcome as text
 * joined with bars. startJarFromClassPath and dropClassPathOptions change the list they are given,
 * so the list itself is checked afterwards. Functions that look for a place in the command return
 * its index, or noJarStart when there is none.
 */
#include <gtest/gtest.h>

#include <string>

#include "products/CommandRoomFormat.h"
#include "products/JarStartCases.h"
#include "products/launcher/JarLaunch.h"

using namespace launcher;

namespace {

// The blank must survive inside one argument, and cases that spell the path in other letter case
// must still match it.
const wchar_t* const ownPath = L"C:\\Apps\\My App\\MyApp.exe";

// The bar depends on the index and not on the text so far, so an empty first argument would still
// show.
std::wstring joined(const List<Argument>& arguments) {
    std::wstring text;
    for (size_t i = 0; i < arguments.count; ++i)
        text += (i ? L"|" : L"") + std::wstring(arguments[i].text.c_str());
    return text;
}

// Sets only the text of each argument; the other members keep their defaults. The list is added
// to, not cleared, so callers pass a fresh one.
List<Argument>& argumentsOf(List<Argument>& list, std::initializer_list<const wchar_t*> texts) {
    for (const wchar_t* text : texts) list.add(Argument()).text = Text(text);
    return list;
}

// The pair of -jar and path turns into three arguments, -cp, the path as the command spelled it,
// and the main class, while everything before and after keeps its order. The result is the index
// where -jar stood: 1 when -Xmx1g comes first. A command that does not qualify must stay
// untouched.
TEST(JarLaunchTest, JarOfTheLauncherItselfBecomesItsClassPath) {
    JarStart jar;
    jar.mainClass = Text(L"com.example.Main");
    const struct {
        std::initializer_list<const wchar_t*> arguments;
        size_t at;
        const wchar_t* expected;
    } cases[] = {
        {{L"-Xmx1g", L"-jar", ownPath, L"a", L"b"},
         1,
         L"-Xmx1g|-cp|C:\\Apps\\My App\\MyApp.exe|com.example.Main|a|b"},
        {{L"-jar", L"c:\\apps\\my app\\myapp.EXE"},
         0,
         L"-cp|c:\\apps\\my app\\myapp.EXE|com.example.Main"},
        // The command names its own class, or starts another jar.
        {{L"-cp", ownPath, L"com.example.Other"},
         noJarStart,
         L"-cp|C:\\Apps\\My App\\MyApp.exe|com.example.Other"},
        {{L"-jar", L"C:\\Apps\\other.jar", ownPath},
         noJarStart,
         L"-jar|C:\\Apps\\other.jar|C:\\Apps\\My App\\MyApp.exe"},
    };
    for (const auto& c : cases) {
        List<Argument> arguments;
        argumentsOf(arguments, c.arguments);
        EXPECT_EQ(c.at, startJarFromClassPath(arguments, Text(ownPath), jar)) << c.expected;
        EXPECT_EQ(std::wstring(c.expected), joined(arguments));
    }
    // Without a main class there is nothing to put behind the class path, so even the launcher's
    // own jar is no match.
    List<Argument> noMainClass;
    argumentsOf(noMainClass, {L"-jar", ownPath});
    EXPECT_EQ(noJarStart, startJarFromClassPath(noMainClass, Text(ownPath), JarStart()));
}

// A JVM refuses to start on an option it does not know, so the version decides what is passed.
// Java 8, whose version begins with 1.8, has no modules and gets nothing; 11 gets the opens and
// exports; 17 also gets native access.
TEST(JarLaunchTest, OptionsAsTheRuntimeAcceptsThem) {
    JarStart jar;
    jar.mainClass = Text(L"a.B");
    // The two blanks between the packages must not produce an empty --add-opens.
    jar.addOpens = Text(L"java.base/java.lang  java.base/java.util");
    jar.addExports = Text(L"java.desktop/sun.awt");
    jar.nativeAccess = true;
    const std::wstring opens =
        L"--add-opens|java.base/java.lang=ALL-UNNAMED|--add-opens|java.base/java.util=ALL-UNNAMED|"
        L"--add-exports|java.desktop/sun.awt=ALL-UNNAMED";
    const struct {
        const wchar_t* version;
        std::wstring expected;
    } cases[] = {
        {L"1.8.0_392", L""},
        {L"11.0.21", opens},
        {L"17.0.2", opens + L"|--enable-native-access=ALL-UNNAMED"},
        {L"", opens + L"|--enable-native-access=ALL-UNNAMED"},  // unknown: all of them
    };
    for (const auto& c : cases) {
        List<Argument> options;
        jarOptions(jar, Text(c.version), options);
        EXPECT_EQ(c.expected, joined(options)) << c.version;
    }
}

TEST(JarLaunchTest, StartsTheJarExactlyWhereTavoSaysTheCommandDoes) {
    // Must be set before expandArguments runs, so that a command referring to this variable
    // expands to ownPath.
    SetEnvironmentVariableW(products::room::exePathVariableWide, ownPath);
    JarStart jar;
    jar.mainClass = Text(L"a.Main");
    for (const auto& c : jar_start_cases::cases) {
        const std::string narrow(c.commandLine);  // ASCII
        const std::wstring command(narrow.begin(), narrow.end());
        List<Argument> arguments;
        expandArguments(command.c_str(), arguments);
        EXPECT_EQ(c.startsTheJar,
                  startJarFromClassPath(arguments, Text(ownPath), jar) != noJarStart)
            << c.commandLine;
    }
    // The environment belongs to the whole process, so the variable is removed again for the tests
    // that follow.
    SetEnvironmentVariableW(products::room::exePathVariableWide, nullptr);
}

// An option with a separate value takes that value along, and the two are reported as one entry,
// such as -cp evil.jar. A -cp at the very end is dropped alone. Names must match in full: -cpx
// stays, and so does -Djava.class.path.extra=1, because the equals sign does not follow directly
// after path.
TEST(JarLaunchTest, OptionsThatSetTheClassPathAreDropped) {
    static const struct {
        std::initializer_list<const wchar_t*> options;
        const wchar_t* kept;
        const wchar_t* dropped;
    } cases[] = {
        {{L"-Xmx1g", L"-cp", L"evil.jar", L"-Dx=1"}, L"-Xmx1g|-Dx=1", L"-cp evil.jar"},
        {{L"-classpath", L"a;b", L"--class-path", L"c"}, L"", L"-classpath a;b|--class-path c"},
        {{L"--class-path=c", L"-cp=d", L"-classpath=e"}, L"", L"--class-path=c|-cp=d|-classpath=e"},
        {{L"-Djava.class.path=x.jar", L"-Djava.class.path.extra=1"},
         L"-Djava.class.path.extra=1",
         L"-Djava.class.path=x.jar"},
        {{L"-Xss2m", L"-cp"}, L"-Xss2m", L"-cp"},  // its value missing
        {{L"-cpx", L"--class-pathy=1", L"-p", L"mods", L"-Dname=-cp"},
         L"-cpx|--class-pathy=1|-p|mods|-Dname=-cp",
         L""},
    };
    for (const auto& c : cases) {
        List<Text> options;
        for (const wchar_t* option : c.options) options.add(Text(option));
        List<Text> dropped;
        dropClassPathOptions(options, dropped);
        std::wstring kept;
        for (size_t i = 0; i < options.count; ++i)
            kept += (i ? L"|" : L"") + std::wstring(options[i].c_str());
        std::wstring gone;
        for (size_t i = 0; i < dropped.count; ++i)
            gone += (i ? L"|" : L"") + std::wstring(dropped[i].c_str());
        EXPECT_EQ(c.kept, kept) << c.kept;
        EXPECT_EQ(c.dropped, gone) << c.kept;
    }
}

// Gives the index of the class path option whose value is the launcher, in any of its three
// spellings and whatever the letter case. The search ends at the main class: in the fourth case
// the second -cp comes after Main and is an argument of the application. The module path -p does
// not count, nor does a -cp without a value.
TEST(JarLaunchTest, TheLaunchersOwnClassPathWhereTheCommandNamesIt) {
    const struct {
        std::initializer_list<const wchar_t*> arguments;
        size_t at;
    } cases[] = {
        {{L"-cp", ownPath, L"com.example.Other", L"x"}, 0},
        {{L"-Xmx1g", L"-classpath", L"c:\\apps\\my app\\myapp.exe", L"Main"}, 1},
        {{L"--class-path", ownPath, L"Main"}, 0},
        {{L"-cp", L"lib.jar", L"Main", L"-cp", ownPath}, noJarStart},  // the application's
        {{L"-cp", L"lib.jar", L"Main"}, noJarStart},
        {{L"-p", ownPath, L"-m", L"mod/Main"}, noJarStart},
        {{L"-cp"}, noJarStart},
    };
    for (const auto& c : cases) {
        List<Argument> arguments;
        argumentsOf(arguments, c.arguments);
        EXPECT_EQ(c.at, launcherClassPath(arguments, Text(ownPath))) << joined(arguments);
    }
}

}  // namespace
