/*
 * Checks how a program's version, product and company are taken from a jar's manifest where the
 * configuration leaves them open. The version parser is tested on its own first, for the four
 * numbers it yields or the reason it gives for a refusal. The other tests send a configuration and
 * a manifest through choose, which reads the configured branding and then lets the manifest add to
 * it; that order gives configured values precedence. They compare both the final branding and the
 * exact lines returned with it.
 */
#include <gtest/gtest.h>

#include "products/tavo/ManifestBranding.h"
#include "support/TestSupport.h"
#include "util/config/ConfigImpl.h"

namespace {

TEST(ManifestBrandingTest, TheVersionIsTheNumbersItStartsWith) {
    static const struct {
        const char* text;
        uint16_t version[4];
    } good[] = {
        {"2.4.1-SNAPSHOT", {2, 4, 1, 0}},
        {"3.0-beta1", {3, 0, 0, 0}},
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"1.2.3.4.99999", {1, 2, 3, 4}},
        {"7", {7, 0, 0, 0}},
        {"1.", {1, 0, 0, 0}},
        {"1..2", {1, 0, 0, 0}},
        {"1.2 build 7", {1, 2, 0, 0}},
        {"65535.007", {65535, 7, 0, 0}},
        {"0000065535", {65535, 0, 0, 0}},
        {"2024.10.1+git.abc", {2024, 10, 1, 0}},
    };
    for (const auto& c : good) {
        // Filled with nines so that a place the parser fails to write shows up: "7" must turn the
        // last three into 0.
        uint16_t version[4] = {9, 9, 9, 9};
        std::string why;
        EXPECT_TRUE(tavo::parseLeadingVersion(c.text, version, why)) << c.text;
        EXPECT_EQ(std::vector<uint16_t>(c.version, c.version + 4),
                  std::vector<uint16_t>(version, version + 4))
            << c.text;
    }
    // One number above 65535 refuses the whole text, even after a usable one, as in "1.70000-rc".
    // The long row of nines does not fit in 64 bits and must still be reported digit for digit.
    static const struct {
        const char* text;
        const char* why;
    } bad[] = {
        {"65536", "its number 65536 is above 65535"},
        {"1.70000-rc", "its number 70000 is above 65535"},
        {"99999999999999999999", "its number 99999999999999999999 is above 65535"},
        {"v1.0", "it does not start with a number"},
        {"", "it does not start with a number"},
        {".1", "it does not start with a number"},
        {" 7", "it does not start with a number"},
    };
    for (const auto& c : bad) {
        uint16_t version[4] = {9, 9, 9, 9};
        std::string why;
        EXPECT_FALSE(tavo::parseLeadingVersion(c.text, version, why)) << c.text;
        EXPECT_EQ(c.why, why) << c.text;
        // A refusal leaves the caller's array as it was: for "1.70000-rc" the leading 1 must not
        // show up in it.
        EXPECT_EQ(std::vector<uint16_t>(4, 9), std::vector<uint16_t>(version, version + 4))
            << c.text;
    }
}

struct Chosen {
    tavo::Branding branding;
    std::vector<std::string> lines;
};

// The branding of config (lines of key=value) with the manifest's main
// section.
Chosen choose(const std::string& config, const std::map<std::string, std::string>& manifest) {
    testing_support::InMemoryFiles files;
    util::config::ConfigImpl parsed(files, files);
    parsed.parse("jar=app.jar\n" + config);
    Chosen chosen;
    // The configuration goes first because addManifestBranding works on this same branding and
    // keeps what is already set: product=Other survives an Implementation-Title.
    chosen.branding = tavo::readBranding(parsed, files);
    chosen.lines = tavo::addManifestBranding(chosen.branding, parsed, manifest);
    return chosen;
}

// Adds no separator, since each expected line carries its own line break. An empty list gives "",
// which the tests take as nothing said.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line;
    return all;
}

std::string versionOf(const tavo::Branding& branding) {
    if (!branding.hasVersion) return "none";
    std::string text;
    for (uint16_t number : branding.version)
        text += (text.empty() ? "" : ".") + std::to_string(number);
    return text + " " + branding.versionText;
}

TEST(ManifestBrandingTest, TheManifestFillsWhatTheConfigurationLeavesOpen) {
    // The keys are in lower case, while the expected lines spell them Implementation-Title and so
    // on. The blanks around two of the values must be trimmed: " My App\t" comes out as "My App".
    const std::map<std::string, std::string> full = {
        {"implementation-title", " My App\t"},
        {"implementation-version", "2.4.1-SNAPSHOT "},
        {"implementation-vendor", "Caf\xC3\xA9 GmbH"},
    };
    // A key that the configuration sets keeps its value and gets no line, so the last row, with
    // all three set, expects no lines.
    static const struct {
        const char* config;
        const char* product;
        const char* version;
        const char* company;
        const char* lines;
    } cases[] = {
        {"", "My App", "2.4.1.0 2.4.1-SNAPSHOT", "Caf\xC3\xA9 GmbH",
         "product \"My App\" from the jar's Implementation-Title.\n"
         "version \"2.4.1-SNAPSHOT\" (2.4.1.0) from the jar's Implementation-Version.\n"
         "company \"Caf\xC3\xA9 GmbH\" from the jar's Implementation-Vendor.\n"},
        {"product=Other\nversion=5.1\n", "Other", "5.1.0.0 5.1", "Caf\xC3\xA9 GmbH",
         "company \"Caf\xC3\xA9 GmbH\" from the jar's Implementation-Vendor.\n"},
        {"company=Own\n", "My App", "2.4.1.0 2.4.1-SNAPSHOT", "Own",
         "product \"My App\" from the jar's Implementation-Title.\n"
         "version \"2.4.1-SNAPSHOT\" (2.4.1.0) from the jar's Implementation-Version.\n"},
        {"product=P\nversion=1\ncompany=C\n", "P", "1.0.0.0 1", "C", ""},
    };
    for (const auto& c : cases) {
        const Chosen chosen = choose(c.config, full);
        EXPECT_TRUE(chosen.branding.any) << c.config;
        EXPECT_EQ(c.product, chosen.branding.product) << c.config;
        EXPECT_EQ(c.version, versionOf(chosen.branding)) << c.config;
        EXPECT_EQ(c.company, chosen.branding.company) << c.config;
        EXPECT_EQ(c.lines, joined(chosen.lines)) << c.config;
    }
    // Nothing in the manifest: nothing branded, nothing said.
    const Chosen none = choose("", {{"main-class", "com.example.Main"}});
    EXPECT_FALSE(none.branding.any);
    EXPECT_EQ("", joined(none.lines));
}

TEST(ManifestBrandingTest, UnusableValuesAreLeftOutWithALine) {
    // Only the version lines quote the refused value; a title or vendor is refused without showing
    // its content. A tab inside a value counts as a control character, but at the ends it is
    // trimmed, so " \t " becomes empty and is passed over without a line.
    static const struct {
        const char* attribute;
        std::string value;
        const char* line;
    } cases[] = {
        {"implementation-version", "v1.0",
         "The jar's Implementation-Version \"v1.0\" is left out: it does not start with a "
         "number.\n"},
        {"implementation-version", "65536",
         "The jar's Implementation-Version \"65536\" is left out: its number 65536 is above "
         "65535.\n"},
        {"implementation-title", "Bad \xC3(",
         "The jar's Implementation-Title is left out: it is not valid UTF-8.\n"},
        {"implementation-vendor", "A\x1B[31mB",
         "The jar's Implementation-Vendor is left out: it holds a control character.\n"},
        {"implementation-title", "a\tb",
         "The jar's Implementation-Title is left out: it holds a control character.\n"},
        {"implementation-title", std::string(1025, 'x'),
         "The jar's Implementation-Title is left out: it is 1025 bytes long, more than the "
         "1024 bytes taken from a manifest.\n"},
        {"implementation-title", " \t ", ""},
    };
    for (const auto& c : cases) {
        // The attribute is the only source of branding in each run, so any must stay false once
        // its value is left out.
        const Chosen chosen = choose("", {{c.attribute, c.value}});
        EXPECT_EQ(c.line, joined(chosen.lines)) << c.value;
        EXPECT_FALSE(chosen.branding.any) << c.value;
        EXPECT_FALSE(chosen.branding.hasVersion) << c.value;
        EXPECT_EQ("", chosen.branding.product + chosen.branding.company) << c.value;
    }
    // The longest value taken.
    const Chosen longest = choose("", {{"implementation-title", std::string(1024, 'x')}});
    // 1024 bytes are taken whole and 1025 are refused above, so the limit is inclusive and a
    // longer value is not shortened to fit.
    EXPECT_EQ(std::string(1024, 'x'), longest.branding.product);
}

}  // namespace
