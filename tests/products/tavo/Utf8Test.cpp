/*
 * Checks that malformed UTF-8 is found at the right offset and reported with the key it belongs
 * to, and that well-formed text converts to UTF-16.
 */
#include <gtest/gtest.h>

#include "exceptions/IllegalArgumentException.h"
#include "products/tavo/Utf8.h"
#include "support/TestSupport.h"

namespace {

TEST(Utf8Test, Utf8Validation) {
    // The offset is that of the first byte of the bad sequence, not of the byte that breaks it: in
    // "\xE2\x28\xA1" the second byte is wrong, yet 0 is expected.
    const struct {
        std::string text;
        size_t firstBad;
    } cases[] = {
        {"plain -jar app.jar", std::string::npos},
        {"Caf\xC3\xA9 \xCE\xA9mega \xE2\x82\xAC \xF0\x9F\x98\x80", std::string::npos},
        {"Caf\xE9 x", 3},         // a Latin-1 e acute
        {"ab\xC3", 2},            // cut at the end
        {"\xC0\xAF", 0},          // overlong slash
        {"x\xE0\x80\xAF", 1},     // overlong in three bytes
        {"xx\xED\xA0\x80", 2},    // a surrogate
        {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
        {"ok \xE2\x82", 3},       // three-byte form cut short
        {"\xE2\x28\xA1", 0},      // bad continuation
        {"\xFF", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.firstBad, tavo::firstInvalidUtf8(c.text)) << c.text;
    }
    // "-Dname=" is 7 bytes and "Caf" is 3, so the bad byte is at offset 10.
    EXPECT_EQ(
        "The value of commandline is not valid UTF-8: the byte 0xE9 at offset 10 of the "
        "value cannot stand there. Save the configuration file as UTF-8.",
        testing_support::messageOf<exceptions::IllegalArgumentException>(
            [&] { tavo::checkUtf8("commandline", "-Dname=Caf\xE9"); }));
}

TEST(Utf8Test, Utf16FromUtf8) {
    // U+1F600 lies above U+FFFF and so takes two UTF-16 units, D83D and DE00.
    EXPECT_EQ(u"Caf\u00e9 \u03a9mega \u20ac \U0001F600",
              tavo::utf16("Caf\xC3\xA9 \xCE\xA9mega \xE2\x82\xAC \xF0\x9F\x98\x80"));
}

}  // namespace
