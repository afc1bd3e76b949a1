// The service launcher: the keys that ask for it and set up its service,
// checked, and the settings of its command room.
#ifndef TAVO_PRODUCTS_TAVO_SERVICESETTINGS_H
#define TAVO_PRODUCTS_TAVO_SERVICESETTINGS_H

#include <optional>
#include <string>
#include <vector>

#include "products/tavo/LauncherSettings.h"
#include "util/config/Config.h"

namespace tavo {

// The service as the optional keys service (its name), serviceaccount,
// servicestoptimeout and servicedependencies configure it, with the display
// name and the description it takes from product and description.
struct ServiceSettings {
    std::string name;
    std::string account;                    // one of products::room::service::account's names
    unsigned stopTimeout = 0;               // seconds
    std::vector<std::string> dependencies;  // service names, blanks around them dropped
    std::string displayName;                // product, or else name
    std::string description;                // description; empty: not given
};

// Reads and checks the keys; nothing when service is not given. Throws
// exceptions::IllegalArgumentException for
//  - a service name, or a name among the dependencies, that is not 1 to 80
//    ASCII letters, digits, '-', '_' and '.', starting with a letter or
//    digit and not ending in '.', or whose part before its first '.' is a
//    DOS device name (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9) in any
//    case;
//  - an empty dependency (names are separated by commas, blanks around them
//    allowed);
//  - an account other than LocalSystem, LocalService, NetworkService and
//    virtual, which are taken in any case;
//  - a stop timeout that is not decimal digits for 1 to 600 seconds;
//  - serviceaccount, servicestoptimeout or servicedependencies without
//    service;
//  - with service, a product or description that holds a zero byte or is
//    not UTF-8 (with the messages of the branding's checks).
std::optional<ServiceSettings> readServiceSettings(util::config::Config& config);

// The settings of the service launcher's room: consoleSettings (those of
// the console launcher) without singleinstance and inprocess, which a
// service does not use, followed by service, serviceaccount,
// servicestoptimeout, servicedependencies (only when there are any, joined
// by commas), servicedisplayname and servicedescription (only when given).
LauncherSettings serviceLauncherSettings(const LauncherSettings& consoleSettings,
                                         const ServiceSettings& service);

}  // namespace tavo

#endif
