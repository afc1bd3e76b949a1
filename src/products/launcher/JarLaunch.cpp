/*
 * Edits the lists that make up Java's command line, so that Java runs the launcher's own file as a
 * class path. startJarFromClassPath rewrites the command and returns an index, and jarOptions
 * builds the list that belongs at that place. launcherClassPath and dropClassPathOptions both
 * leave it to setsClassPath to say what a class path option is. Nothing is kept between calls, and
 * a returned index holds only until its list changes.
 */
#include "products/launcher/JarLaunch.h"

#include <wchar.h>

#include "products/JavaVersion.h"
#include "products/launcher/OptionsFile.h"

namespace launcher {

namespace {

void addArgument(List<Argument>& arguments, const Text& text) {
    Argument& argument = arguments.add(Argument());
    argument.text = text;
    argument.literal = true;
}

// option and each word of pairs followed by "=ALL-UNNAMED".
void addForEach(List<Argument>& options, const wchar_t* option, const Text& pairs) {
    const wchar_t* p = pairs.c_str();
    while (*p) {
        while (*p == L' ') ++p;
        const wchar_t* start = p;
        while (*p && *p != L' ') ++p;
        // Only blanks at the end give an empty word, and the outer loop then stops. "a/b  c/d "
        // adds four arguments: option, a/b=ALL-UNNAMED, option, c/d=ALL-UNNAMED.
        if (p == start) continue;
        addArgument(options, Text(option));
        Text target;
        target.append(start, static_cast<size_t>(p - start)).append(L"=ALL-UNNAMED");
        addArgument(options, target);
    }
}

// Whether option sets the class path; separate: its value is the next
// option.
bool setsClassPath(const Text& option, bool& separate) {
    static const wchar_t* const names[] = {L"-cp", L"-classpath", L"--class-path"};
    separate = false;
    for (const wchar_t* name : names) {
        const size_t length = wcslen(name);
        if (option == name) {
            separate = true;
            return true;
        }
        // The name matched in full, so data[length] is at most the ending zero. "-cp=x" counts,
        // "-cpx" does not.
        if (wcsncmp(option.c_str(), name, length) == 0 && option.data[length] == L'=') return true;
    }
    return wcsncmp(option.c_str(), L"-Djava.class.path=", 18) == 0;
}

}  // namespace

size_t launcherClassPath(const List<Argument>& arguments, const Text& launcherPath) {
    const size_t end = optionsInsertPoint(arguments);
    for (size_t i = 0; i + 1 < end; ++i) {
        bool separate = false;
        if (!setsClassPath(arguments[i].text, separate) || !separate) continue;
        if (_wcsicmp(arguments[i + 1].text.c_str(), launcherPath.c_str()) == 0) return i;
        // Skipped, so that a value spelled like an option is not taken for one.
        ++i;  // its value
    }
    return noJarStart;
}

void dropClassPathOptions(List<Text>& options, List<Text>& dropped) {
    // Compacts in place: kept never passes i, so no option is overwritten before it is read.
    // {-Xmx1g, -cp, a.jar, -Dx=1} leaves {-Xmx1g, -Dx=1} and drops "-cp a.jar".
    size_t kept = 0;
    for (size_t i = 0; i < options.count; ++i) {
        bool separate = false;
        if (!setsClassPath(options[i], separate)) {
            if (kept != i) options[kept] = options[i];
            ++kept;
            continue;
        }
        Text& what = dropped.add(options[i]);
        if (separate && i + 1 < options.count) what.append(L' ').append(options[++i]);
    }
    options.keepFirst(kept);
}

size_t startJarFromClassPath(List<Argument>& arguments, const Text& launcherPath,
                             const JarStart& jar) {
    if (jar.mainClass.empty()) return noJarStart;
    for (size_t i = 0; i + 1 < arguments.count; ++i) {
        if (!(arguments[i].text == L"-jar") ||
            _wcsicmp(arguments[i + 1].text.c_str(), launcherPath.c_str()) != 0)
            continue;
        // The list grows by one: what follows the path moves up.
        arguments.add(Argument());
        // Runs from the end, so that each argument is copied before its slot is reused: {-jar, L,
        // a, b} becomes {-cp, L, Main, a, b}.
        for (size_t k = arguments.count - 1; k > i + 2; --k) arguments[k] = arguments[k - 1];
        arguments[i + 2].text = jar.mainClass;
        arguments[i + 2].literal = true;
        arguments[i].text = Text(L"-cp");
        return i;
    }
    return noJarStart;
}

void jarOptions(const JarStart& jar, const Text& javaVersion, List<Argument>& options) {
    const unsigned major =
        javaVersion.empty() ? 0 : products::parseLenientJavaVersion(javaVersion.c_str()).parts[0];
    const bool known = major != 0;
    // Java 8 would refuse to start with these options, as it does not know them.
    if (!known || major >= 9) {
        addForEach(options, L"--add-opens", jar.addOpens);
        addForEach(options, L"--add-exports", jar.addExports);
    }
    if (jar.nativeAccess && (!known || major >= 17))
        addArgument(options, Text(L"--enable-native-access=ALL-UNNAMED"));
}

}  // namespace launcher
