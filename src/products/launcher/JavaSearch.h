// Where the launcher looks for the Java runtime, in this order:
// EXEDIR\jre\bin, EXEDIR\runtime\bin, JAVA_HOME\bin, the Java homes that
// installers recorded in the registry (64-bit ones first, each bitness
// newest first), then the absolute directories of PATH. Never the current
// directory.
#ifndef TAVO_PRODUCTS_LAUNCHER_JAVASEARCH_H
#define TAVO_PRODUCTS_LAUNCHER_JAVASEARCH_H

#include "products/JavaVersion.h"
#include "products/launcher/Text.h"

namespace launcher {

using products::compareJavaVersions;
using products::JavaVersion;

// A version as a runtime or an installer writes it (see
// products::parseLenientJavaVersion).
inline JavaVersion parseJavaVersion(const wchar_t* text) {
    return products::parseLenientJavaVersion(text);
}

// The folder two levels above runtimePath (bin\java.exe). False when
// there is none.
bool homeOfRuntime(const Text& runtimePath, Text& home);

// The Java homes that may hold the runtime at path: the folder above its
// bin folder after links are resolved (the javapath folder that installers
// put on PATH holds links); where the system cannot resolve them (some
// network shares and RAM disks), the folder above bin as the system opens
// path, then as written, each once. None when path cannot be opened.
void runtimeHomes(const Text& path, List<Text>& homes);

// runtimeHomes for a runtime that the system resolved to finalPath (empty
// when it could not), opens as fullPath, and that was written as written.
void runtimeHomesOf(const Text& finalPath, const Text& fullPath, const Text& written,
                    List<Text>& homes);

// The first of runtimeHomes. False when there is none.
bool runtimeHome(const Text& path, Text& home);

// The Java version in the release file of the first of runtimeHomes that
// has one. False when none can be read.
bool readRuntimeVersion(const Text& path, Text& version);

// The value of key (JAVA_VERSION, OS_ARCH) in the release file of the
// first of runtimeHomes that has it, unquoted. False when none does.
bool readRuntimeRelease(const Text& path, const char* key, Text& value);

// -1 when version is below minimum, 1 when above maximum (at the precision
// maximum gives), 0 when it fits. An empty bound does not limit.
int versionAgainstRange(const Text& version, const Text& minimum, const Text& maximum);

// The places the launcher looks, in order.
enum class Place : unsigned char { bundled, javaHome, registry, path };

struct Candidate {
    Text path;    // the runtime's full path; empty for a note
    Text origin;  // where it came from, or the note: what was looked at in vain
    Place place = Place::bundled;
};

// Every candidate runtime (java.exe or javaw.exe) in search order, EXEDIR
// being exeDir, with notes in their places for what gave no candidate (an
// unset JAVA_HOME, a registry without Java homes).
void listCandidates(const wchar_t* runtime, const Text& exeDir, List<Candidate>& candidates);

// path joined to rest with one backslash between them.
Text joinPath(const Text& directory, const wchar_t* rest);

// A home directory as written in a variable: surrounding quotes dropped.
Text unquoted(const Text& value);

bool isAbsolute(const wchar_t* path);
bool isFile(const Text& path);

}  // namespace launcher

#endif
