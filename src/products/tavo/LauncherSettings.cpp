#include "products/tavo/LauncherSettings.h"

#include "exceptions/IllegalArgumentException.h"
#include "products/tavo/tavo.h"

using std::string;

namespace tavo {

namespace {

[[noreturn]] void refuse(const string& message) {
    throw exceptions::IllegalArgumentException(message);
}

// The numbers of a Java version as the launcher compares them: "1.8" and
// older name the release in their second number.
std::vector<unsigned long> javaVersion(const string& key, const string& text) {
    std::vector<unsigned long> numbers;
    size_t i = 0;
    bool valid = !text.empty();
    while (valid && i <= text.size()) {
        const size_t dot = std::min(text.find('.', i), text.size());
        const string part = text.substr(i, dot - i);
        valid = !part.empty() && part.size() <= 9 &&
                part.find_first_not_of("0123456789") == string::npos;
        if (valid) numbers.push_back(std::stoul(part));
        i = dot + 1;
    }
    if (!valid) {
        refuse(
            "The value of " + key +
            " is not a Java version of numbers separated by dots, such as 17 or 11.0.2: " + text);
    }
    if (numbers.size() >= 2 && numbers[0] == 1) numbers.erase(numbers.begin());
    return numbers;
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
    for (const char* key : {"minjava", "maxjava", "javadownload", "singleinstance"}) {
        if (!config.hasKey(key)) continue;
        const string value = config.getString(key);
        checkNoZeroByte(key, value);
        checkUtf8(key, value);
        settings.push_back({key, value});
    }
    // Only an in-process launch is written: false is what the launcher does
    // anyway.
    if (config.hasKey("inprocess")) {
        const string value = config.getString("inprocess");
        if (value != "true" && value != "false")
            refuse("The value of inprocess must be true or false: " + value);
        if (value == "true") settings.push_back({"inprocess", "true"});
    }
    std::vector<unsigned long> minimum, maximum;
    for (const auto& setting : settings) {
        if (setting.first == "minjava") minimum = javaVersion(setting.first, setting.second);
        if (setting.first == "maxjava") maximum = javaVersion(setting.first, setting.second);
        if (setting.first == "javadownload") checkAddress(setting.second);
        if (setting.first == "singleinstance") checkName(setting.second);
    }
    // maxjava holds at the precision given: 17 takes every 17.x.
    if (!minimum.empty() && !maximum.empty()) {
        minimum.resize(std::min(minimum.size(), maximum.size()));
        minimum.resize(maximum.size(), 0);
        if (minimum > maximum) {
            refuse("The value of minjava (" + config.getString("minjava") +
                   ") is above the value of maxjava (" + config.getString("maxjava") +
                   "): no Java could run the application.");
        }
    }
    return settings;
}

string encodeLauncherSettings(const LauncherSettings& settings) {
    if (settings.empty()) return string();
    string encoded = string(1, '\0') + "TAVO1" + string(1, '\0');
    for (const auto& setting : settings)
        encoded += setting.first + "=" + setting.second + string(1, '\0');
    return encoded;
}

}  // namespace tavo
