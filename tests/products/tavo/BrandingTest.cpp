/*
 * Checks how version, texts and icon for the launchers are read from a configuration. parseVersion
 * is called directly for the forms a number may take; readBranding runs on a parsed ConfigImpl
 * whose files come from memory. Refusals are compared by their full message.
 */
#include <gtest/gtest.h>

#include "exceptions/IllegalArgumentException.h"
#include "products/tavo/Branding.h"
#include "support/TestSupport.h"
#include "util/config/ConfigImpl.h"

namespace {

TEST(BrandingTest, VersionsOfOneToFourNumbers) {
    // Leading zeros do not count against a number: 0000065535 is taken as 65535, while 0065536
    // below is refused for its value.
    const struct {
        const char* text;
        uint16_t version[4];
    } good[] = {
        {"2", {2, 0, 0, 0}},
        {"2.1", {2, 1, 0, 0}},
        {"1.2.3.4", {1, 2, 3, 4}},
        {"0.0.65535.007", {0, 0, 65535, 7}},
        {"000001.0000065535", {1, 65535, 0, 0}},
    };
    for (const auto& c : good) {
        // Filled with nines so that a number left unwritten shows: 2 has to give 2, 0, 0, 0.
        uint16_t version[4] = {9, 9, 9, 9};
        tavo::parseVersion(c.text, version);
        EXPECT_EQ(std::vector<uint16_t>(c.version, c.version + 4),
                  std::vector<uint16_t>(version, version + 4))
            << c.text;
    }
    for (const char* bad : {"", "1.2.3.4.5", "1..2", ".1", "1.", "65536", "1.-2", "v1.0", "1.0 ",
                            "1.0-beta", "123456", "99999999999999999999", "0065536"}) {
        EXPECT_EQ(std::string("The value of version is not 1 to 4 numbers from 0 to 65535 "
                              "separated by dots, such as 2.1.0: ") +
                      bad,
                  testing_support::messageOf<exceptions::IllegalArgumentException>([&] {
                      uint16_t version[4];
                      tavo::parseVersion(bad, version);
                  }))
            << bad;
    }
}

TEST(BrandingTest, KeysAreReadAndChecked) {
    testing_support::InMemoryFiles files;
    const std::string png =
        std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + std::string(13, '\0');
    // An icon file with one image: 6 bytes of header and a directory entry of 16 make 22 (0x16),
    // where the PNG starts; its first 16 bytes and 13 zeros make the size 29 (0x1d).
    files.files["app.ico"] = std::string("\0\0\1\0\1\0", 6) + std::string(8, '\0') +
                             std::string("\x1d\0\0\0\x16\0\0\0", 8) + png;
    util::config::ConfigImpl config(files, files);
    config.parse("commandline=x\nicon=app.ico\nversion=3.1\nproduct=Caf\xC3\xA9\n");
    const tavo::Branding branding = tavo::readBranding(config, files);
    EXPECT_TRUE(branding.any);
    ASSERT_EQ(1u, branding.icon.size());
    EXPECT_EQ(png, branding.icon[0].data);
    EXPECT_EQ(3, branding.version[0]);
    EXPECT_EQ(1, branding.version[1]);
    EXPECT_EQ("3.1", branding.versionText);

    util::config::ConfigImpl plain(files, files);
    plain.parse("commandline=x\noutputdir=out\n");
    // Neither commandline nor outputdir is a branding key, so any stays false.
    EXPECT_FALSE(tavo::readBranding(plain, files).any);

    const struct {
        std::string line;
        std::string message;
    } bad[] = {
        {"company=Caf\xE9",
         "The value of company is not valid UTF-8: the byte 0xE9 at offset 3 of the value cannot "
         "stand there. Save the configuration file as UTF-8."},
        {std::string("copyright=a\0b", 13),
         "The value of copyright holds a zero byte at "
         "position 1; the launchers would see it end there."},
        {"version=1.x",
         "The value of version is not 1 to 4 numbers from 0 to 65535 separated "
         "by dots, such as 2.1.0: 1.x"},
    };
    for (const auto& c : bad) {
        util::config::ConfigImpl wrong(files, files);
        wrong.parse("commandline=x\n" + c.line + "\n");
        EXPECT_EQ(c.message, testing_support::messageOf<exceptions::IllegalArgumentException>(
                                 [&] { tavo::readBranding(wrong, files); }))
            << c.line;
    }
}

}  // namespace
