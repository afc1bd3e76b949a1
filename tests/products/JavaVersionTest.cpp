/*
 * Checks the two parsers of Java versions and the comparisons built on them. The lenient parser
 * takes what runtimes report, in narrow or wide characters; the strict one takes configured values
 * and refuses what is not dotted numbers of at most nine digits. Both give five numbers and a
 * precision, which the range check needs to decide how much of a maximum counts.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "products/JavaVersion.h"

namespace {

using products::JavaVersion;

// Writes numbers and precision as one string, so that a failed comparison shows both: 1.8 gives
// 8.0.0.0.0/1.
std::string partsOf(const JavaVersion& version) {
    std::string text;
    for (size_t i = 0; i < JavaVersion::maxParts; ++i)
        text += (i ? "." : "") + std::to_string(version.parts[i]);
    return text + "/" + std::to_string(version.precision);
}

JavaVersion strict(const char* text) {
    JavaVersion version;
    // A refusal is reported but does not stop the caller, since ASSERT_TRUE cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(products::parseStrictJavaVersion(text, strlen(text), version)) << text;
    return version;
}

TEST(JavaVersionTest, ReadsRuntimeVersionsLeniently) {
    // A leading 1 before another number is dropped: 1.8.0_392 becomes 8, 0, 392 with precision 3.
    // The precision counts the numbers read, not those kept, so six numbers give 6 although parts
    // holds five.
    static const struct {
        const char* text;
        const char* parts;  // the five numbers / the precision
    } cases[] = {
        {"17", "17.0.0.0.0/1"},
        {"17.0.2+8", "17.0.2.8.0/4"},
        {"1.8", "8.0.0.0.0/1"},
        {"1.8.0_392", "8.0.392.0.0/3"},
        {"zulu-11", "11.0.0.0.0/1"},
        {"1", "1.0.0.0.0/1"},  // a lone 1 is not Java 8's numbering
        {"21.0.1.12.5.7", "21.0.1.12.5/6"},
        {"99999999999", "999999999.0.0.0.0/1"},  // held, not overflowed
        {"none", "0.0.0.0.0/0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.parts, partsOf(products::parseLenientJavaVersion(c.text))) << c.text;
        // Widening char by char is enough because the texts are ASCII.
        const std::wstring wide(c.text, c.text + strlen(c.text));
        EXPECT_EQ(c.parts, partsOf(products::parseLenientJavaVersion(wide.c_str()))) << c.text;
    }
}

TEST(JavaVersionTest, ReadsConfiguredVersionsStrictly) {
    static const struct {
        const char* text;
        const char* parts;  // empty: refused
    } cases[] = {
        {"17", "17.0.0.0.0/1"},
        {"11.0.2", "11.0.2.0.0/3"},
        {"1.8", "8.0.0.0.0/1"},
        {"1.8.0.392", "8.0.392.0.0/3"},
        {"1.2.3.4.5.6", "2.3.4.5.6/5"},
        {"999999999.0.1", "999999999.0.1.0.0/3"},
        {"", ""},
        {"17.", ""},
        {".17", ""},
        {"17..0", ""},
        {"17.0.2+8", ""},
        {" 17", ""},
        {"1234567890", ""},  // ten digits
        {"-1", ""},
    };
    for (const auto& c : cases) {
        JavaVersion version;
        const bool read = products::parseStrictJavaVersion(c.text, strlen(c.text), version);
        EXPECT_EQ(*c.parts != 0, read) << c.text;
        if (read) {
            EXPECT_EQ(c.parts, partsOf(version)) << c.text;
        }
    }
    // What tavo checks strictly the launcher reads leniently to the same
    // numbers at the same precision.
    for (const char* text : {"17", "1.8", "11.0.2", "1.8.0.392", "21.0.1.12.5"})
        EXPECT_EQ(partsOf(strict(text)), partsOf(products::parseLenientJavaVersion(text))) << text;
}

TEST(JavaVersionTest, ComparesAndHoldsTheMaximumAtItsPrecision) {
    static const struct {
        const char* version;
        const char* minimum;  // empty: no bound
        const char* maximum;
        int expected;
    } cases[] = {
        {"17.0.2", "", "", 0},         {"17.0.2", "17", "", 0},   {"11.0.20", "17", "", -1},
        {"17.0.1", "17.0.2", "", -1},  {"1.8.0_392", "8", "", 0}, {"1.8.0_392", "11", "", -1},
        {"17.0.9", "", "17", 0},       {"18", "", "17", 1},       {"17.0.3", "", "17.0.2", 1},
        {"17.0.2.1", "", "17.0.2", 0}, {"21.0.1", "11", "21", 0}, {"22", "11", "21", 1},
        {"1.8.0_392", "", "1.8", 0},   {"9", "", "1.8", 1},       {"17.0.10", "17.0.9", "", 0},
    };
    for (const auto& c : cases) {
        const JavaVersion version = products::parseLenientJavaVersion(c.version);
        JavaVersion minimum, maximum;
        if (*c.minimum) minimum = strict(c.minimum);
        if (*c.maximum) maximum = strict(c.maximum);
        EXPECT_EQ(c.expected,
                  products::versionAgainstRange(version, *c.minimum ? &minimum : nullptr,
                                                *c.maximum ? &maximum : nullptr))
            << c.version << " in [" << c.minimum << ", " << c.maximum << "]";
    }
    // The precisions differ, 1 and 2, yet the versions are equal: the comparison looks at the
    // numbers, which are 8.0.0.0.0 for both.
    EXPECT_EQ(0, products::compareJavaVersions(products::parseLenientJavaVersion("1.8"),
                                               products::parseLenientJavaVersion("8.0")));
}

}  // namespace
