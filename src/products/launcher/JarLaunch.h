// A launcher that carries the application's jar: Java cannot take the
// launcher with -jar once it is signed, but reads it as a class path. So
// "-jar <the launcher's own path>" becomes "-cp <own path> <main class>",
// and the options that the jar's manifest asks of -jar come before it, as
// far as the runtime chosen accepts them. tavo read the main class and the
// options from the jar; the launcher never reads zip files.
#ifndef TAVO_PRODUCTS_LAUNCHER_JARLAUNCH_H
#define TAVO_PRODUCTS_LAUNCHER_JARLAUNCH_H

#include "products/CommandRoomFormat.h"
#include "products/launcher/Expansion.h"
#include "products/launcher/Text.h"

namespace launcher {

// What tavo wrote about the jar inside the launcher; empty: no jar to start.
struct JarStart {
    Text mainClass;
    Text addOpens;    // blank-separated module/package pairs
    Text addExports;  // the same
    bool nativeAccess = products::room::nativeAccessFlag.byDefault;
};

const size_t noJarStart = static_cast<size_t>(-1);

// Replaces the first "-jar" that is followed by launcherPath (compared
// without case) with "-cp", launcherPath and jar's main class. Returns where
// the "-cp" stands, where the options of jarOptions go; noJarStart when
// there is no main class or no such pair (the command names its own class).
size_t startJarFromClassPath(List<Argument>& arguments, const Text& launcherPath,
                             const JarStart& jar);

// Where the command names the launcher itself as its class path, as
// "-cp <launcherPath> <class>" does (-classpath and --class-path too; the
// path compared without case), among the Java options before the main
// class: the index of that -cp; noJarStart when it does not.
size_t launcherClassPath(const List<Argument>& arguments, const Text& launcherPath);

// Drops from options, as the options files give them (an option that takes
// a separate value is followed by it), those that would set the class path
// in place of the launcher: -cp, -classpath and --class-path with their
// values (or joined to them by =), and -Djava.class.path=... Adds each
// dropped option, with its value, to dropped.
void dropClassPathOptions(List<Text>& options, List<Text>& dropped);

// The options jar's manifest asks of -jar, for a runtime of javaVersion (as
// its release file gives it; empty when unknown): --add-opens and
// --add-exports from Java 9, --enable-native-access from Java 17. A runtime
// of unknown version gets them all.
void jarOptions(const JarStart& jar, const Text& javaVersion, List<Argument>& options);

}  // namespace launcher

#endif
