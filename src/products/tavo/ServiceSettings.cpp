/*
 * Checks the service keys of the configuration and turns them into the settings of the service
 * launcher's room. readServiceSettings passes each value through its own check, and the first one
 * that fails ends in refuse, which throws with the rule and the offending value.
 * serviceLauncherSettings then relies on those checks and tests nothing again. Between the two
 * calls the caller may still change the display name.
 */
#include "products/tavo/ServiceSettings.h"

#include <algorithm>

#include "exceptions/IllegalArgumentException.h"
#include "products/CommandRoomFormat.h"
#include "products/tavo/Branding.h"

using std::string;

namespace tavo {

namespace {

namespace room = products::room;
namespace format = products::room::service;

// Marked as not returning, so that account can end in a call of it without a return value.
[[noreturn]] void refuse(const string& message) {
    throw exceptions::IllegalArgumentException(message);
}

const string nameRule = "1 to " + std::to_string(format::maxNameLength) +
                        " ASCII letters, digits, '-', '_' and '.' that starts with a letter or "
                        "digit and does not end in '.'";
const string deviceRule =
    "a DOS device name (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9), in any case and with "
    "any extension";

// Maps ASCII letters only and does not depend on the locale, which is enough for the ASCII names
// compared here.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalInAnyCase(const string& a, const string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether name follows nameRule.
bool isServiceName(const string& name) {
    // The test for an empty name must come first, since name[0] and name.back() need at least one
    // character.
    if (name.empty() || name.size() > format::maxNameLength || !isLetterOrDigit(name[0]) ||
        name.back() == '.')
        return false;
    for (char c : name)
        if (!isLetterOrDigit(c) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

// Whether the part of name before its first '.' is a DOS device name.
bool isDeviceName(const string& name) {
    // Without a dot, find gives npos and substr takes the whole name. "con.backup" gives "con" and
    // is refused, while "console" is not.
    const string base = name.substr(0, name.find('.'));
    for (const char* device : {"con", "prn", "aux", "nul"})
        if (equalInAnyCase(base, device)) return true;
    // Exactly four characters, so "com1" is a device name but "com10" is not. The size test also
    // guards base[3].
    return base.size() == 4 &&
           (equalInAnyCase(base.substr(0, 3), "com") || equalInAnyCase(base.substr(0, 3), "lpt")) &&
           base[3] >= '0' && base[3] <= '9';
}

void checkName(const string& name) {
    if (!isServiceName(name))
        refuse("The value of service must be a service name of " + nameRule + ": " + name);
    if (isDeviceName(name)) refuse("The value of service must not be " + deviceRule + ": " + name);
}

std::vector<string> dependencies(const string& value) {
    const string key = room::key::serviceDependencies;
    const string rule = "The value of " + key + " must be service names separated by commas";
    std::vector<string> names;
    // The loop also runs with start equal to the size, so that a trailing comma is noticed: for
    // "a," the second round starts at 2, finds an empty entry and refuses it. An empty value is
    // refused in the same way.
    for (size_t start = 0; start <= value.size();) {
        // Past the last comma find gives npos, which std::min turns into the end of the value.
        const size_t comma = std::min(value.find(',', start), value.size());
        const string entry = value.substr(start, comma - start);
        const size_t first = entry.find_first_not_of(" \t");
        const string name = first == string::npos
                                ? string()
                                : entry.substr(first, entry.find_last_not_of(" \t") + 1 - first);
        // Tested before isServiceName, which would refuse an empty name too, but with a message
        // that does not say what is wrong.
        if (name.empty()) refuse(rule + "; it holds an empty name: " + value);
        if (!isServiceName(name))
            refuse(rule + ", each of " + nameRule + "; \"" + name + "\" is not: " + value);
        if (isDeviceName(name))
            refuse(rule + ", none of them " + deviceRule + "; \"" + name + "\" is one: " + value);
        names.push_back(name);
        start = comma + 1;
    }
    return names;
}

string account(const string& value) {
    for (const char* name : {format::account::localSystem, format::account::localService,
                             format::account::networkService, format::account::virtualAccount}) {
        // Returns the spelling of the table and not the one given, so "LOCALSYSTEM" and
        // "localsystem" end up as the same setting.
        if (equalInAnyCase(value, name)) return name;
    }
    refuse("The value of " + string(room::key::serviceAccount) + " must be " +
           format::account::localSystem + ", " + format::account::localService + ", " +
           format::account::networkService + " or " + format::account::virtualAccount +
           " (in any case): " + value);
}

unsigned stopTimeout(const string& value) {
    // Leading zeros do not count: 015 is 15.
    const string digits = value.substr(std::min(value.find_first_not_of('0'), value.size()));
    // The order matters: std::stoul is reached only with one to three digits, so it can neither
    // throw nor overflow. "0600" becomes 600 and passes; "000" leaves no digits and is refused, as
    // 0 is below the minimum.
    const bool valid = !value.empty() && value.find_first_not_of("0123456789") == string::npos &&
                       digits.size() <= 3 && !digits.empty() &&
                       std::stoul(digits) >= format::minStopTimeout &&
                       std::stoul(digits) <= format::maxStopTimeout;
    if (!valid) {
        refuse("The value of " + string(room::key::serviceStopTimeout) +
               " must be a number of seconds from " + std::to_string(format::minStopTimeout) +
               " to " + std::to_string(format::maxStopTimeout) + ": " + value);
    }
    return static_cast<unsigned>(std::stoul(digits));
}

}  // namespace

std::optional<ServiceSettings> readServiceSettings(util::config::Config& config) {
    if (!config.hasKey(room::key::service)) {
        // Without a service these keys would have no effect, so they are refused rather than
        // silently ignored.
        for (const char* key : {room::key::serviceAccount, room::key::serviceStopTimeout,
                                room::key::serviceDependencies}) {
            if (config.hasKey(key)) {
                refuse("The key " + string(key) + " is given without " + room::key::service +
                       ": it sets up the service launcher, which tavo makes only when " +
                       room::key::service + " names the service.");
            }
        }
        return std::nullopt;
    }
    ServiceSettings settings;
    settings.name = config.getString(room::key::service);
    checkName(settings.name);
    // Without the key the service gets the virtual account; a key that is given must name one of
    // the four accounts, so an empty value is refused.
    settings.account = config.hasKey(room::key::serviceAccount)
                           ? account(config.getString(room::key::serviceAccount))
                           : string(format::account::virtualAccount);
    settings.stopTimeout = config.hasKey(room::key::serviceStopTimeout)
                               ? stopTimeout(config.getString(room::key::serviceStopTimeout))
                               : format::defaultStopTimeout;
    if (config.hasKey(room::key::serviceDependencies))
        settings.dependencies = dependencies(config.getString(room::key::serviceDependencies));
    // Only the configuration is asked here. A product name from the jar's manifest is not known
    // yet; generate puts it into displayName later.
    const string product = brandingValue(config, "product");
    settings.displayName = product.empty() ? settings.name : product;
    settings.description = brandingValue(config, "description");
    return settings;
}

LauncherSettings serviceLauncherSettings(const LauncherSettings& consoleSettings,
                                         const ServiceSettings& service) {
    LauncherSettings settings;
    // The other settings keep their order, and what was added to the console launcher's settings,
    // such as those for a jar, is carried over as well.
    for (const auto& setting : consoleSettings) {
        if (setting.first != room::key::singleInstance && setting.first != room::key::inProcess)
            settings.push_back(setting);
    }
    settings.push_back({room::key::service, service.name});
    settings.push_back({room::key::serviceAccount, service.account});
    settings.push_back({room::key::serviceStopTimeout, std::to_string(service.stopTimeout)});
    if (!service.dependencies.empty()) {
        // Joining with commas loses nothing, because isServiceName lets no comma into a name:
        // {"Tcpip", "Dnscache"} becomes "Tcpip,Dnscache".
        string joined;
        for (const string& name : service.dependencies)
            joined += (joined.empty() ? "" : ",") + name;
        settings.push_back({room::key::serviceDependencies, joined});
    }
    settings.push_back({room::key::serviceDisplayName, service.displayName});
    if (!service.description.empty())
        settings.push_back({room::key::serviceDescription, service.description});
    return settings;
}

}  // namespace tavo
