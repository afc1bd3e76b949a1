/*
 * Checks the configuration keys that set up the service launcher, by looking at the bytes that end
 * up in the launcher's room. roomsOf takes a configuration text through reading, checking and
 * encoding, and returns what follows the command for the console and the service launcher. outcome
 * narrows that to the value of one key, or to the refusal message, so that accepted and refused
 * input fit in the same tables. The last test compares whole rooms instead, which also fixes the
 * order of the settings and shows that the console launcher's room is not changed by a service.
 */
#include <gtest/gtest.h>

#include "exceptions/IllegalArgumentException.h"
#include "products/tavo/LauncherSettings.h"
#include "products/tavo/ServiceSettings.h"
#include "support/TestSupport.h"
#include "util/config/ConfigImpl.h"

namespace {

// A literal's bytes, zeros inside it included.
template <size_t N>
std::string bytes(const char (&text)[N]) {
    // N counts the zero the compiler adds to a literal, so N - 1 drops that one and keeps those
    // written out: "\0inprocess=true\0" keeps both of its zeros. Building the string from the
    // pointer alone would stop at the first zero.
    return std::string(text, N - 1);
}

struct Rooms {
    std::string console;  // what follows the command's zero in each room
    std::string service;  // empty: no service launcher
};

// What the console and the service launcher's rooms hold behind the
// command "-jar a.jar" for the configuration text (the windowless
// launcher's settings are the console launcher's).
Rooms roomsOf(const std::string& text, bool jarInside = false) {
    testing_support::InMemoryFiles files;
    util::config::ConfigImpl config(files, files);
    config.parse("commandline=-jar a.jar\n" + text);
    // jarInside affects the launcher settings, and through them the service launcher's: with it
    // and no localoptions key, the room holds localoptions=false.
    const tavo::LauncherSettings settings = tavo::readLauncherSettings(config, jarInside);
    // Empty when the configuration names no service; the service room then stays an empty string.
    // Bad service keys throw from here or from the encoding steps, and roomsOf lets the exception
    // through to outcome.
    const std::optional<tavo::ServiceSettings> service = tavo::readServiceSettings(config);
    // "java.exe " is 9 bytes, "-jar a.jar" is 10 and the zero makes 20. The length is given
    // because the zero would otherwise be lost, and the rooms cut off below would then begin with
    // it instead of with TAVO1.
    const std::string command("java.exe -jar a.jar\0", 20);
    Rooms rooms;
    rooms.console = tavo::encodeRoom("java.exe ", "-jar a.jar", settings).substr(command.size());
    if (service) {
        // The service launcher gets the same command; only its settings differ, derived from the
        // common ones and the service's.
        rooms.service = tavo::encodeRoom("java.exe ", "-jar a.jar",
                                         tavo::serviceLauncherSettings(settings, *service))
                            .substr(command.size());
    }
    return rooms;
}

// The value the service launcher's room holds for key, "(none)" when it
// holds none, or "refused: " and the message the configuration is refused
// with.
std::string outcome(const std::string& text, const std::string& key) {
    Rooms rooms;
    // Only a refused configuration becomes text. Any other exception leaves this function and
    // fails the test.
    try {
        rooms = roomsOf(text);
    } catch (const exceptions::IllegalArgumentException& e) {
        return "refused: " + e.getMessage();
    }
    // The zero in front and the "=" behind make the key match whole: "service" does not match
    // "serviceaccount=". The first setting is found too, since the zero after TAVO1 stands before
    // it. The length 1 is needed, as "\0" alone would give an empty string.
    const std::string at = std::string("\0", 1) + key + "=";
    const size_t start = rooms.service.find(at);
    if (start == std::string::npos) return "(none)";
    const size_t value = start + at.size();
    // The value runs up to the next zero, so "servicestoptimeout=15\0" gives "15".
    return rooms.service.substr(value, rooms.service.find('\0', value) - value);
}

// This wording and the next are shared by the messages for service and for servicedependencies, so
// both keys are held to the same rules.
const std::string nameRule =
    "1 to 80 ASCII letters, digits, '-', '_' and '.' that starts with a letter or digit and does "
    "not end in '.'";
const std::string deviceRule =
    "a DOS device name (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9), in any case and with any "
    "extension";

TEST(ServiceSettingsTest, TheServiceNameIsCheckedAndWrittenAsGiven) {
    const std::string longest(80, 'n');
    const std::string badName =
        "refused: The value of service must be a service name of " + nameRule + ": ";
    const std::string device = "refused: The value of service must not be " + deviceRule + ": ";
    // A device is recognised by the part before the first dot, in any case: "LPT0.a.b" is refused,
    // while "my.nul" passes because that part is "my". "COM10" has a digit too many and "lpt" has
    // none, so both are ordinary names. The 80 byte name passes and the same name with one more
    // letter is refused.
    static const struct {
        std::string value;
        std::string expected;
    } cases[] = {
        {"MyApp", "MyApp"},
        {"My-App_2.0", "My-App_2.0"},
        {"1st.service", "1st.service"},
        {longest, longest},
        // Names that only begin like a device are names.
        {"CONSOLE", "CONSOLE"},
        {"COM10", "COM10"},
        {"lpt", "lpt"},
        {"auxiliary.log", "auxiliary.log"},
        {"my.nul", "my.nul"},
        {longest + "n", badName + longest + "n"},
        {"-app", badName + "-app"},
        {"_app", badName + "_app"},
        {".app", badName + ".app"},
        {"app.", badName + "app."},
        {"my app", badName + "my app"},
        {"my\\app", badName + "my\\app"},
        {"Caf\xC3\xA9", badName + "Caf\xC3\xA9"},
        {"CON", device + "CON"},
        {"con", device + "con"},
        {"Prn", device + "Prn"},
        {"AUX", device + "AUX"},
        {"nul.txt", device + "nul.txt"},
        {"Com1.log", device + "Com1.log"},
        {"COM0", device + "COM0"},
        {"lpt9", device + "lpt9"},
        {"LPT0.a.b", device + "LPT0.a.b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, outcome("service=" + c.value + "\n", "service")) << c.value;
}

TEST(ServiceSettingsTest, TheAccountIsTakenInAnyCaseAndWrittenInItsOwn) {
    const std::string refused =
        "refused: The value of serviceaccount must be LocalSystem, LocalService, NetworkService "
        "or virtual (in any case): ";
    // Without the key the account is virtual. An accepted value is written in its fixed spelling,
    // not as typed, while a refusal repeats the text as given. Blanks are not trimmed here, so "
    // virtual" is refused.
    static const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {"", "virtual"},
        {"serviceaccount=LocalSystem\n", "LocalSystem"},
        {"serviceaccount=localsystem\n", "LocalSystem"},
        {"serviceaccount=LOCALSERVICE\n", "LocalService"},
        {"serviceaccount=networkService\n", "NetworkService"},
        {"serviceaccount=Virtual\n", "virtual"},
        {"serviceaccount=Local System\n", refused + "Local System"},
        {"serviceaccount=NT AUTHORITY\\LocalService\n", refused + "NT AUTHORITY\\LocalService"},
        {"serviceaccount= virtual\n", refused + " virtual"},
        {"serviceaccount=Administrator\n", refused + "Administrator"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, outcome("service=Svc\n" + c.line, "serviceaccount")) << c.line;
}

TEST(ServiceSettingsTest, TheStopTimeoutIsDecimalSecondsFrom1To600) {
    const std::string refused =
        "refused: The value of servicestoptimeout must be a number of seconds from 1 to 600: ";
    // The number is written anew, so "045" becomes "45", read as decimal and not as octal. The
    // last value is 2 to the power of 64 plus 15: in 64-bit arithmetic that wraps it would turn
    // into a valid 15, so overflow must be caught.
    static const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {"", "15"},
        {"servicestoptimeout=1\n", "1"},
        {"servicestoptimeout=600\n", "600"},
        {"servicestoptimeout=045\n", "45"},
        {"servicestoptimeout=0\n", refused + "0"},
        {"servicestoptimeout=601\n", refused + "601"},
        {"servicestoptimeout=+5\n", refused + "+5"},
        {"servicestoptimeout=-1\n", refused + "-1"},
        {"servicestoptimeout= 15\n", refused + " 15"},
        {"servicestoptimeout=15s\n", refused + "15s"},
        {"servicestoptimeout=0x10\n", refused + "0x10"},
        {"servicestoptimeout=18446744073709551631\n", refused + "18446744073709551631"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, outcome("service=Svc\n" + c.line, "servicestoptimeout")) << c.line;
}

TEST(ServiceSettingsTest, DependenciesAreServiceNamesJoinedByCommasWithoutBlanks) {
    const std::string rule =
        "refused: The value of servicedependencies must be service names separated by commas";
    // Blanks and tabs around each name are trimmed before it is checked, and the names are joined
    // again with bare commas. A value of blanks alone is one empty name and is refused; only
    // leaving out the key means no dependencies, and then no setting is written. The messages
    // quote the trimmed name, such as "my svc", but end with the value as it was given.
    static const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {"", "(none)"},
        {"servicedependencies=Tcpip\n", "Tcpip"},
        {"servicedependencies= Tcpip ,\tDnscache\t,RpcSs \n", "Tcpip,Dnscache,RpcSs"},
        {"servicedependencies=a,,b\n", rule + "; it holds an empty name: a,,b"},
        {"servicedependencies=a,\n", rule + "; it holds an empty name: a,"},
        {"servicedependencies= , a\n", rule + "; it holds an empty name:  , a"},
        {"servicedependencies= \n", rule + "; it holds an empty name:  "},
        {"servicedependencies=a, my svc\n",
         rule + ", each of " + nameRule + "; \"my svc\" is not: a, my svc"},
        {"servicedependencies=a;b\n", rule + ", each of " + nameRule + "; \"a;b\" is not: a;b"},
        {"servicedependencies=Tcpip,com1.sys\n",
         rule + ", none of them " + deviceRule + "; \"com1.sys\" is one: Tcpip,com1.sys"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, outcome("service=Svc\n" + c.line, "servicedependencies")) << c.line;
}

TEST(ServiceSettingsTest, TheServiceKeysWithoutServiceAreRefused) {
    // The value x would also be refused as an account or a timeout, so the expected message shows
    // that the missing service is reported ahead of a bad value.
    for (const char* key : {"serviceaccount", "servicestoptimeout", "servicedependencies"}) {
        EXPECT_EQ(std::string("refused: The key ") + key +
                      " is given without service: it sets up the service launcher, which tavo "
                      "makes only when service names the service.",
                  outcome(std::string(key) + "=x\n", "service"))
            << key;
    }
}

TEST(ServiceSettingsTest, TheDisplayNameAndDescriptionComeFromTheBranding) {
    // The display name is product, or the service name when there is no product. A description has
    // no such fallback and is left out. In the refused row the offset counts from the start of the
    // value: "Caf" fills 0 to 2, so the bad byte is at 3.
    static const struct {
        std::string lines;
        std::string displayName;
        std::string description;
    } cases[] = {
        {"", "Svc", "(none)"},
        {"product=Caf\xC3\xA9 App\n", "Caf\xC3\xA9 App", "(none)"},
        {"description=Runs the app\n", "Svc", "Runs the app"},
        {"product=App\ndescription=Runs the app\n", "App", "Runs the app"},
        {"product=Caf\xE9\n",
         "refused: The value of product is not valid UTF-8: the byte 0xE9 at offset 3 of the value "
         "cannot stand there. Save the configuration file as UTF-8.",
         ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.displayName, outcome("service=Svc\n" + c.lines, "servicedisplayname"))
            << c.lines;
        // An empty description marks the refused row, whose message the check above has already
        // compared.
        if (!c.description.empty()) {
            EXPECT_EQ(c.description, outcome("service=Svc\n" + c.lines, "servicedescription"))
                << c.lines;
        }
    }
}

// The service launcher's room: the console launcher's settings but those a
// service does not use, then the service's, every one written; the other
// launchers' rooms as they are without service.
TEST(ServiceSettingsTest, OnlyTheServiceLaunchersRoomHoldsTheService) {
    // singleinstance and inprocess are the two of these settings that must be missing from the
    // service launcher's room.
    const std::string common =
        "minjava=11\nsingleinstance=App\nuseroptions=%APPDATA%\\App\\app.vmoptions\n"
        "restartcode=75\ninprocess=true\nerrorbox=false\nlocaloptions=false\n";
    const Rooms without = roomsOf(common);
    EXPECT_EQ("", without.service);
    const Rooms with = roomsOf(common +
                               "service=App.Svc\nserviceaccount=networkservice\n"
                               "servicestoptimeout=30\nservicedependencies=Tcpip, Dnscache\n"
                               "product=App\ndescription=Runs App\n");
    // The service keys, product and description must not change a byte of the console launcher's
    // room.
    EXPECT_EQ(without.console, with.console);
    EXPECT_NE(std::string::npos, with.console.find(bytes("\0singleinstance=App\0")));
    EXPECT_NE(std::string::npos, with.console.find(bytes("\0inprocess=true\0")));
    // Each setting ends with a zero and one more zero closes the list, hence the two at the end.
    // The values stand as they are after checking: networkservice in its fixed spelling and the
    // dependencies without the blank.
    EXPECT_EQ(bytes("TAVO1\0minjava=11\0useroptions=%APPDATA%\\App\\app.vmoptions\0"
                    "restartcode=75\0errorbox=false\0localoptions=false\0service=App.Svc\0"
                    "serviceaccount=NetworkService\0servicestoptimeout=30\0"
                    "servicedependencies=Tcpip,Dnscache\0servicedisplayname=App\0"
                    "servicedescription=Runs App\0\0"),
              with.service);
    // Defaults, and a jar's localoptions as the console launcher gets it.
    EXPECT_EQ(bytes("TAVO1\0localoptions=false\0service=Svc\0serviceaccount=virtual\0"
                    "servicestoptimeout=15\0servicedisplayname=Svc\0\0"),
              roomsOf("service=Svc\n", /*jarInside=*/true).service);
}

}  // namespace
