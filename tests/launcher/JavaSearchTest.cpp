// Where the launcher looks for Java, and how it holds versions against the
// configured range.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "launcher/LauncherTestSupport.h"
#include "products/launcher/JavaSearch.h"

using namespace launcher;

namespace {

// Parts not listed in a case are zero, and the loop compares them too. A leading 1 is dropped when
// another number follows, so 1.8.0_392 reads as 8, 0, 392, but a lone 1 stays. Text before the
// first digit is skipped, and a name without digits gives all zeros.
TEST(JavaSearchTest, ReadsVersionsFromKeyNames) {
    const struct {
        const wchar_t* name;
        unsigned parts[JavaVersion::maxParts];
    } cases[] = {
        {L"17", {17}},
        {L"17.0.2", {17, 0, 2}},
        {L"1.8", {8}},
        {L"1.8.0_392", {8, 0, 392}},
        {L"21.0.1.12", {21, 0, 1, 12}},
        {L"zulu-11", {11}},
        {L"1", {1}},
        {L"none", {}},
    };
    for (const auto& c : cases) {
        const JavaVersion version = parseJavaVersion(c.name);
        for (size_t i = 0; i < JavaVersion::maxParts; ++i)
            EXPECT_EQ(c.parts[i], version.parts[i]) << c.name << " part " << i;
    }
}

TEST(JavaSearchTest, ReadsAConfiguredVersionAsTavoChecksIt) {
    // tavo takes minjava and maxjava only when they parse strictly; the
    // launcher reads the same text leniently, and must see the same numbers
    // at the same precision.
    const char* versions[] = {"17",          "1.8",         "11.0.2", "1.8.0.392",
                              "21.0.1.12.5", "1.2.3.4.5.6", "1",      "999999999.0.1"};
    for (const char* text : versions) {
        products::JavaVersion checked;
        ASSERT_TRUE(products::parseStrictJavaVersion(text, strlen(text), checked)) << text;
        // Widening character by character is enough, as the versions are plain ASCII.
        const std::wstring wide(text, text + strlen(text));
        const JavaVersion read = parseJavaVersion(wide.c_str());
        for (size_t i = 0; i < JavaVersion::maxParts; ++i)
            EXPECT_EQ(checked.parts[i], read.parts[i]) << text << " part " << i;
        // Precision has to agree as well as the numbers: a maximum of 17 admits 17.0.9, while
        // 17.0.2 as a maximum shuts out 17.0.3.
        EXPECT_EQ(checked.precision, read.precision) << text;
    }
}

TEST(JavaSearchTest, ComparesNumberByNumber) {
    const struct {
        const wchar_t* older;
        const wchar_t* newer;
    } cases[] = {
        {L"8.0.392.8", L"21.0.1.12"}, {L"9", L"17"},           {L"1.8.0_392", L"9"},
        {L"17", L"17.0.1"},           {L"17.0.9", L"17.0.10"},
    };
    // Numbers are compared, not text: as text 17.0.10 would come before 17.0.9, and 9 after 17.
    // Both orders are tried, so the sign must turn with the arguments.
    for (const auto& c : cases) {
        EXPECT_LT(compareJavaVersions(parseJavaVersion(c.older), parseJavaVersion(c.newer)), 0)
            << c.older << " < " << c.newer;
        EXPECT_GT(compareJavaVersions(parseJavaVersion(c.newer), parseJavaVersion(c.older)), 0);
    }
    // Missing parts count as zero and precision plays no role here, so 1.8, read as 8, equals 8.0.
    EXPECT_EQ(0, compareJavaVersions(parseJavaVersion(L"1.8"), parseJavaVersion(L"8.0")));
}

TEST(JavaSearchTest, PathsAndQuotedHomes) {
    EXPECT_EQ(L"C:\\j\\bin", str(joinPath(Text(L"C:\\j"), L"bin")));
    // A drive's root already ends in a backslash, and no second one is added.
    EXPECT_EQ(L"Y:\\jre", str(joinPath(Text(L"Y:\\"), L"jre")));
    EXPECT_EQ(L"C:\\Java home", str(unquoted(Text(L"\"C:\\Java home\""))));
    EXPECT_EQ(L"C:\\Java", str(unquoted(Text(L"C:\\Java"))));
    // A single quote mark is not a pair, so it is left as it is.
    EXPECT_EQ(L"\"", str(unquoted(Text(L"\""))));
    EXPECT_TRUE(isAbsolute(L"C:\\x"));
    EXPECT_TRUE(isAbsolute(L"\\\\server\\share"));
    // A drive letter without a backslash means the current folder of that drive, and a leading
    // backslash alone means the current drive. Both depend on the process's state, so neither is
    // absolute.
    EXPECT_FALSE(isAbsolute(L"C:x"));
    EXPECT_FALSE(isAbsolute(L"relative\\bin"));
    EXPECT_FALSE(isAbsolute(L"\\rooted"));
}

// A home is the folder above bin, so a java.exe that is not in a bin folder yields none. The
// second case has the same home from two paths and lists it once. In the third the two spellings
// differ as text, so both stay, the opened path's first.
TEST(JavaSearchTest, JavaHomesAsResolvedThenAsOpenedThenAsWritten) {
    const struct {
        const wchar_t* finalPath;  // empty: the system could not resolve it
        const wchar_t* fullPath;
        const wchar_t* written;
        const wchar_t* homes;
    } cases[] = {
        {L"C:\\jdk\\bin\\java.exe", L"C:\\javapath\\java.exe", L"C:\\javapath\\java.exe",
         L"C:\\jdk"},
        {L"", L"R:\\jre\\bin\\java.exe", L"R:\\jre\\bin\\java.exe", L"R:\\jre"},
        {L"", L"\\\\nas\\apps\\jre\\bin\\java.exe", L"\\\\nas\\apps\\jre\\bin\\..\\bin\\java.exe",
         L"\\\\nas\\apps\\jre|\\\\nas\\apps\\jre\\bin\\.."},
        {L"", L"", L"C:\\a\\bin\\java.exe", L"C:\\a"},
        {L"", L"", L"java.exe", L""},
    };
    for (const auto& c : cases) {
        List<Text> homes;
        runtimeHomesOf(Text(c.finalPath), Text(c.fullPath), Text(c.written), homes);
        std::wstring joined;
        // The bar cannot occur in a Windows path, so the joined text shows both the number of
        // homes and their order.
        for (size_t i = 0; i < homes.count; ++i) joined += (i ? L"|" : L"") + str(homes[i]);
        EXPECT_EQ(std::wstring(c.homes), joined) << c.written;
    }
}

// The result is -1 below the range, 0 inside it and 1 above it, and an empty bound sets no limit.
// The maximum is compared only as far as it is written: 17.0.9 is within 17, but 17.0.3 is above
// 17.0.2. Bounds go through the same 1.x rule, so 1.8.0_392 meets a minimum of 8.
TEST(JavaSearchTest, VersionsAgainstTheRange) {
    const struct {
        const wchar_t* version;
        const wchar_t* minimum;
        const wchar_t* maximum;
        int expected;
    } cases[] = {
        {L"17.0.2", L"", L"", 0},       {L"17.0.2", L"17", L"", 0},
        {L"11.0.20", L"17", L"", -1},   {L"17.0.1", L"17.0.2", L"", -1},
        {L"1.8.0_392", L"8", L"", 0},                                // Java 8's own numbering
        {L"1.8.0_392", L"11", L"", -1}, {L"17.0.9", L"", L"17", 0},  // 17 takes every 17.x
        {L"18", L"", L"17", 1},         {L"17.0.3", L"", L"17.0.2", 1},
        {L"21.0.1", L"11", L"21", 0},   {L"22", L"11", L"21", 1},
        {L"1.8.0_392", L"", L"1.8", 0},  // 1.8 is 8
        {L"9", L"", L"1.8", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected,
                  versionAgainstRange(Text(c.version), Text(c.minimum), Text(c.maximum)))
            << c.version << " in [" << c.minimum << ", " << c.maximum << "]";
    }
}

}  // namespace
