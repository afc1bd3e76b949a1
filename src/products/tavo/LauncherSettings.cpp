#include "products/tavo/LauncherSettings.h"

#include "exceptions/IllegalArgumentException.h"
#include "products/CommandRoomFormat.h"
#include "products/JavaVersion.h"
#include "products/tavo/EmbeddedJar.h"
#include "products/tavo/Utf8.h"

using std::string;

namespace tavo {

namespace {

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
    for (unsigned char c : address) valid = valid && c > 0x20 && c < 0x7F && c != '"';
    if (!valid) {
        refuse(
            "The value of javadownload is not an https address such as "
            "https://example.com/java (no blanks or quotes; non-ASCII characters "
            "percent-encoded): " +
            address);
    }
}

void checkName(const string& name) {
    if (name.find('\\') != string::npos || name.size() > 200) {
        refuse(
            "The value of singleinstance must be a name of at most 200 bytes without a "
            "backslash: " +
            name);
    }
}

}  // namespace

LauncherSettings readLauncherSettings(util::config::Config& config) {
    LauncherSettings settings;
    for (const char* key : {room::key::minJava, room::key::maxJava, room::key::javaDownload,
                            room::key::singleInstance}) {
        if (!config.hasKey(key)) continue;
        const string value = config.getString(key);
        checkNoZeroByte(key, value);
        checkUtf8(key, value);
        settings.push_back({key, value});
    }
    // Only an in-process launch is written: false is what the launcher does
    // anyway.
    if (config.hasKey(room::key::inProcess)) {
        const string value = config.getString(room::key::inProcess);
        if (value != room::flagOn && value != "false")
            refuse("The value of inprocess must be true or false: " + value);
        if (value == room::flagOn) settings.push_back({room::key::inProcess, room::flagOn});
    }
    const products::JavaVersion* minimum = nullptr;
    const products::JavaVersion* maximum = nullptr;
    products::JavaVersion versions[2];
    for (const auto& setting : settings) {
        if (setting.first == room::key::minJava)
            minimum = &(versions[0] = javaVersion(setting.first, setting.second));
        if (setting.first == room::key::maxJava)
            maximum = &(versions[1] = javaVersion(setting.first, setting.second));
        if (setting.first == room::key::javaDownload) checkAddress(setting.second);
        if (setting.first == room::key::singleInstance) checkName(setting.second);
    }
    // The launcher holds maxjava at the precision given: 17 takes every 17.x.
    if (minimum && maximum && products::versionAgainstRange(*minimum, nullptr, maximum) > 0) {
        refuse("The value of minjava (" + config.getString(room::key::minJava) +
               ") is above the value of maxjava (" + config.getString(room::key::maxJava) +
               "): no Java could run the application.");
    }
    return settings;
}

void addJarSettings(const EmbeddedJar& jar, LauncherSettings& settings) {
    if (!jar.mainClass.empty()) settings.push_back({room::key::mainClass, jar.mainClass});
    if (!jar.addOpens.empty()) settings.push_back({room::key::addOpens, jar.addOpens});
    if (!jar.addExports.empty()) settings.push_back({room::key::addExports, jar.addExports});
    if (jar.nativeAccess) settings.push_back({room::key::nativeAccess, room::flagOn});
}

string encodeLauncherSettings(const LauncherSettings& settings) {
    if (settings.empty()) return string();
    string encoded = string(1, '\0') + room::settingsTag + string(1, '\0');
    for (const auto& setting : settings)
        encoded += setting.first + room::keyValueSeparator + setting.second + string(1, '\0');
    return encoded;
}

}  // namespace tavo
