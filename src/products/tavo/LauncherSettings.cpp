/*
 * Turns configuration keys into the ordered list of key and value pairs that follows the launch
 * command in the room. readLauncherSettings first collects the values, then checks them in a
 * second pass over the list; addJarSettings appends what a carried jar needs, and encodeRoom
 * writes the result as bytes. The list's order is the order in the room. A bad value throws, so a
 * caller never receives a partly checked list.
 */
#include "products/tavo/LauncherSettings.h"

#include <string.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "exceptions/IllegalArgumentException.h"
#include "products/CommandRoomFormat.h"
#include "products/JavaVersion.h"
#include "products/tavo/EmbeddedJar.h"
#include "products/tavo/Utf8.h"

using std::string;

namespace tavo {

namespace {

// Never returns, so the code after a check can rely on the value being good.
[[noreturn]] void refuse(const string& message) {
    throw exceptions::IllegalArgumentException(message);
}

namespace room = products::room;

// The version a user gave for key, checked strictly.
products::JavaVersion javaVersion(const string& key, const string& text) {
    products::JavaVersion version;
    if (!products::parseStrictJavaVersion(text.data(), text.size(), version)) {
        refuse(
            "The value of " + key +
            " is not a Java version of numbers separated by dots, such as 17 or 11.0.2: " + text);
    }
    return version;
}

void checkAddress(const string& address) {
    const string scheme = "https://";
    bool valid = address.compare(0, scheme.size(), scheme) == 0 && address.size() > scheme.size() &&
                 address[scheme.size()] != '/';
    // Taken as unsigned, the bytes of a non-ASCII character are 0x80 or more and fail the upper
    // bound.
    for (unsigned char c : address) valid = valid && c > 0x20 && c < 0x7F && c != '"';
    if (!valid) {
        refuse(
            "The value of javadownload is not an https address such as "
            "https://example.com/java (no blanks or quotes; non-ASCII characters "
            "percent-encoded): " +
            address);
    }
}

// A full path: the launcher does not look for it against the current
// directory, which a shortcut or a double-click sets anywhere.
void checkUserOptions(const string& path) {
    // %APPDATA%\a.txt has its closing sign at 8 and passes. %%\a names no variable, and %APPDATA%
    // alone has nothing after it; both fail the test on the next line.
    const size_t close = path.size() > 2 && path[0] == '%' ? path.find('%', 1) : string::npos;
    const bool variable = close != string::npos && close > 1 && close + 1 < path.size();
    // Setting bit 0x20 turns an ASCII capital into its small letter. C:\a is the shortest path
    // that passes; C:a.txt depends on the drive's current directory and does not.
    const bool drive = path.size() > 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') &&
                       path[1] == ':' && path[2] == '\\';
    const bool network = path.compare(0, 2, "\\\\") == 0 && path.size() > 2;
    // A path ending in a separator names a folder. back() is reached only when one of the three
    // forms matched, so an empty path never gets there.
    bool valid = (variable || drive || network) && path.back() != '\\' && path.back() != '/';
    // Bytes of non-ASCII characters pass. The test for control characters comes first, as strchr
    // would also find a zero byte, at the end of its list.
    for (unsigned char c : path) valid = valid && c >= 0x20 && !strchr("\"<>|*?", c);
    if (!valid) {
        refuse(
            "The value of useroptions must be the full path of a file, starting with a drive, "
            "\\\\ or a variable such as %APPDATA%, without quotes or < > | * ?: " +
            path);
    }
}

void checkRestartCode(const string& code) {
    // Leading zeros are refused, so each code has one spelling: 7 passes, 007 and 0 do not.
    bool valid = !code.empty() && code.size() <= 3 && code[0] != '0';
    for (char c : code) valid = valid && c >= '0' && c <= '9';
    // stoi runs only on one to three digits, so it can neither throw nor overflow; 256 gets this
    // far and is refused by the range.
    if (!valid || std::stoi(code) > 255)
        refuse("The value of restartcode must be a number from 1 to 255: " + code);
}

void checkName(const string& name) {
    // The limit counts bytes, not characters: 101 letters of two bytes each make 202 and are
    // refused.
    if (name.find('\\') != string::npos || name.size() > 200) {
        refuse(
            "The value of singleinstance must be a name of at most 200 bytes without a "
            "backslash: " +
            name);
    }
}

// The architectures of arch, trimmed of blanks, in lower case, joined by
// commas; each at most once.
string archList(const string& value) {
    const string choices =
        "; give x64, arm64 or x86, or several of them separated by commas in order of "
        "preference, such as arm64,x64: ";
    const char* const names[] = {room::arch::x64, room::arch::arm64, room::arch::x86};
    std::vector<string> taken;
    size_t at = 0;
    // At most equal, not less, so that an empty value and a trailing comma each give an empty
    // entry to refuse. For "x64," the first pass ends with at = 4, which is the size, and the
    // second finds nothing there; for "x64" at = 4 is past the size 3 and the loop ends.
    while (at <= value.size()) {
        const size_t comma = std::min(value.find(',', at), value.size());
        size_t from = at, to = comma;
        while (from < to && (value[from] == ' ' || value[from] == '\t')) ++from;
        while (to > from && (value[to - 1] == ' ' || value[to - 1] == '\t')) --to;
        string name = value.substr(from, to - from);
        at = comma + 1;
        if (name.empty()) refuse("The value of arch has an empty entry" + choices + value);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // The comparison is by text, as name is a string. The message repeats the entry as the
        // user wrote it, before lower case.
        if (std::find(std::begin(names), std::end(names), name) == std::end(names))
            refuse("The value of arch names \"" + value.substr(from, to - from) +
                   "\", which is not an architecture" + choices + value);
        // Compared in lower case, so x64,X64 counts as a repeat.
        if (std::find(taken.begin(), taken.end(), name) != taken.end())
            refuse("The value of arch names " + name + " more than once: " + value);
        taken.push_back(name);
    }
    // The user's order is kept, as it states the preference: "ARM64, x64" becomes "arm64,x64".
    string list;
    for (const string& name : taken) list += (list.empty() ? "" : ",") + name;
    return list;
}

// The flag key as configured, true or false; fallback when it is not given.
bool configuredFlag(util::config::Config& config, const char* key, bool fallback) {
    // A missing key gives fallback without an error; a given one must match exactly, so True is
    // refused.
    if (!config.hasKey(key)) return fallback;
    const string value = config.getString(key);
    if (value != room::flagOn && value != room::flagOff)
        refuse("The value of " + string(key) + " must be true or false: " + value);
    return value == room::flagOn;
}

}  // namespace

LauncherSettings readLauncherSettings(util::config::Config& config, bool jarInside) {
    LauncherSettings settings;
    for (const char* key :
         {room::key::minJava, room::key::maxJava, room::key::javaDownload,
          room::key::singleInstance, room::key::userOptions, room::key::restartCode}) {
        if (!config.hasKey(key)) continue;
        const string value = config.getString(key);
        // A zero ends each setting in the room, so one inside a value would cut it short and turn
        // its rest into another entry.
        checkNoZeroByte(key, value);
        checkUtf8(key, value);
        settings.push_back({key, value});
    }
    // A flag is written only where it differs from what the launcher does
    // anyway: an in-process launch, no log of Java's output, no box.
    for (const room::Flag& flag : {room::inProcessFlag, room::javaLogFlag, room::errorBoxFlag}) {
        // A flag given with its default value leaves no trace in the list, just like one not
        // given.
        if (configuredFlag(config, flag.key, flag.byDefault) != flag.byDefault)
            settings.push_back({flag.key, room::writtenValue(flag)});
    }
    // A launcher that carries its jar is usually run from wherever it was
    // downloaded to, where anyone may have put an options file beside it.
    const room::Flag& local = room::localOptionsFlag;
    // With the jar inside and no key given, the value is false, differs from the launcher's
    // default and is written. An explicit true matches that default and writes nothing.
    if (configuredFlag(config, local.key, /*fallback=*/!jarInside) != local.byDefault)
        settings.push_back({local.key, room::writtenValue(local)});
    // Kept out of the loop above because the list takes archList's normalized form, not the text
    // as given.
    if (config.hasKey(room::key::arch)) {
        const string arch = config.getString(room::key::arch);
        checkNoZeroByte(room::key::arch, arch);
        checkUtf8(room::key::arch, arch);
        settings.push_back({room::key::arch, archList(arch)});
    }
    const products::JavaVersion* minimum = nullptr;
    const products::JavaVersion* maximum = nullptr;
    // The versions live outside the loop because minimum and maximum point at them after it. A
    // pointer stays null when its key is missing, and the range is compared only when both are
    // set.
    products::JavaVersion versions[2];
    for (const auto& setting : settings) {
        if (setting.first == room::key::minJava)
            minimum = &(versions[0] = javaVersion(setting.first, setting.second));
        if (setting.first == room::key::maxJava)
            maximum = &(versions[1] = javaVersion(setting.first, setting.second));
        if (setting.first == room::key::javaDownload) checkAddress(setting.second);
        if (setting.first == room::key::singleInstance) checkName(setting.second);
        if (setting.first == room::key::userOptions) checkUserOptions(setting.second);
        if (setting.first == room::key::restartCode) checkRestartCode(setting.second);
    }
    // The launcher holds maxjava at the precision given: 17 takes every 17.x.
    if (minimum && maximum && products::versionAgainstRange(*minimum, nullptr, maximum) > 0) {
        refuse("The value of minjava (" + config.getString(room::key::minJava) +
               ") is above the value of maxjava (" + config.getString(room::key::maxJava) +
               "): no Java could run the application.");
    }
    return settings;
}

// Appends after whatever settings holds, without looking for a key already there. Empty values are
// left out, and the native access flag is written only when it differs from its default.
void addJarSettings(const EmbeddedJar& jar, LauncherSettings& settings) {
    if (!jar.mainClass.empty()) settings.push_back({room::key::mainClass, jar.mainClass});
    if (!jar.addOpens.empty()) settings.push_back({room::key::addOpens, jar.addOpens});
    if (!jar.addExports.empty()) settings.push_back({room::key::addExports, jar.addExports});
    if (jar.nativeAccess != room::nativeAccessFlag.byDefault)
        settings.push_back(
            {room::nativeAccessFlag.key, room::writtenValue(room::nativeAccessFlag)});
}

// The result includes the final zero, which checkLaunchCommandFits subtracts again to get the
// length that has to fit.
string encodeRoom(const char* prefix, const string& commandLine, const LauncherSettings& settings) {
    // This string hides the namespace alias of the same name, but a name before :: is looked up
    // among namespaces and types only, so the call below still finds the alias.
    string room;
    room::appendRoom(room, prefix, commandLine.data(), commandLine.size(), settings);
    return room;
}

}  // namespace tavo
