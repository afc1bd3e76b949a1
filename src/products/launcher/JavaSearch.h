// Where the launcher looks for the Java runtime, in this order:
// EXEDIR\jre\bin, EXEDIR\runtime\bin, JAVA_HOME\bin, the Java homes that
// installers recorded in the registry (newest version first), then the
// absolute directories of PATH. Never the current directory.
#ifndef TAVO_PRODUCTS_LAUNCHER_JAVASEARCH_H
#define TAVO_PRODUCTS_LAUNCHER_JAVASEARCH_H

#include "products/launcher/Text.h"

namespace launcher {

const size_t versionParts = 5;

// A version read from a registry key name, number by number: "17.0.2" is
// 17,0,2; Java 8's "1.8.0_392" counts as 8,0,392. Missing numbers are 0.
struct JavaVersion {
    unsigned parts[versionParts] = {};
};

JavaVersion parseJavaVersion(const wchar_t* name);

// Negative, zero or positive as a is older than, the same as or newer than b.
int compareJavaVersions(const JavaVersion& a, const JavaVersion& b);

// The Java home that holds the runtime at path: the folder above its bin
// folder, after links are resolved. False when path cannot be opened.
bool runtimeHome(const Text& path, Text& home);

// The Java version in the release file of the Java home that holds the
// runtime at path: the folder above its bin folder, after links are
// resolved (the javapath folder that installers put on PATH holds links).
// False when it cannot be read.
bool readRuntimeVersion(const Text& path, Text& version);

// Whether version lies between minimum and maximum, each compared number by
// number; maximum holds at the precision given (17 takes every 17.x). An
// empty bound does not limit.
bool versionFits(const Text& version, const Text& minimum, const Text& maximum);

// -1 when version is below minimum, 1 when above maximum, 0 when it fits.
int versionAgainstRange(const Text& version, const Text& minimum, const Text& maximum);

struct Candidate {
    Text path;    // the runtime's full path; empty for a note
    Text origin;  // where it came from, or the note: what was looked at in vain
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
