/*
 * Checks lookups in a parsed configuration: presence and count of keys, and conversion to integer
 * and boolean. A typed getter needs the key first, so a missing one gives getInt the same message
 * as getString, while a value that can't be converted raises NumberFormatException. Of the two
 * conversion messages, just the boolean one carries the configuration details.
 */
#include "exceptions/NumberFormatException.h"
#include "util/config/ConfigExceptions.h"
#include "util/config/ConfigTestSupport.h"

using exceptions::NumberFormatException;
using util::config::KeyDoesNotExistException;

namespace {

TEST_F(ConfigTest, MissingKeyMessage) {
    const std::string text = "#a=1\nb=2";
    config.parse(text);
    EXPECT_FALSE(config.hasKey("a"));
    EXPECT_TRUE(config.hasKey("b"));
    // Keys are compared exactly, so a trailing blank makes a different key.
    EXPECT_FALSE(config.hasKey("b "));
    EXPECT_EQ(1u, config.getKeyCount());
    EXPECT_EQ("The key does not exist. " + details("", text) + " Key: a",
              messageOf<KeyDoesNotExistException>([&] { config.getString("a"); }));
    // The typed getters fail with the same message.
    EXPECT_EQ("The key does not exist. " + details("", text) + " Key: a",
              messageOf<KeyDoesNotExistException>([&] { config.getInt("a"); }));
}

TEST_F(ConfigTest, GetInt) {
    // Leading white space, a sign and leading zeros are accepted, and reading stops at the first
    // character that is no digit: "42abc" gives 42.
    static const struct {
        const char* value;
        int32_t expected;
    } good[] = {
        {"0", 0},         {"42", 42},   {"-17", -17}, {"+5", 5},
        {" 42", 42},      {"\t\v\f7", 7}, {"42abc", 42}, {"007", 7},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
    };
    for (const auto& c : good) {
        config.parse(std::string("k=") + c.value);
        EXPECT_EQ(c.expected, config.getInt("k")) << c.value;
    }
    // "0" is the one spelling of zero accepted here: "00", "-0" and " 0" fail although "007" gives
    // 7. Values outside 32 bits must fail rather than wrap; 4294967296 would wrap to 0.
    static const char* const bad[] = {"00",  "-0",         " 0",          "abc",        "+",
                                      "- 5", "2147483648", "-2147483649", "4294967296", "99999999999999"};
    for (const char* value : bad) {
        config.parse(std::string("k=") + value);
        EXPECT_EQ(std::string("Error parsing the string [") + value + "] to an integer",
                  messageOf<NumberFormatException>([&] { config.getInt("k"); }))
            << value;
    }
}

TEST_F(ConfigTest, GetBool) {
    // Words count in all lower or all upper case, so "True" fails, and unlike getInt no leading
    // blank is skipped.
    static const struct {
        const char* value;
        bool expected;
    } good[] = {{"true", true}, {"TRUE", true}, {"1", true},
                {"false", false}, {"FALSE", false}, {"0", false}};
    for (const auto& c : good) {
        config.parse(std::string("k=") + c.value);
        EXPECT_EQ(c.expected, config.getBool("k")) << c.value;
    }
    for (const char* value : {"True", "yes", " true"}) {
        const std::string text = std::string("k=") + value;
        config.parse(text);
        EXPECT_EQ(std::string("The value, ") + value + ", could not be converted into a boolean. " +
                      details("", text),
                  messageOf<NumberFormatException>([&] { config.getBool("k"); }))
            << value;
    }
}

TEST_F(ConfigTest, GetTextFollowsLaterEdits) {
    config.parse("a=1\n\n#c\r\n");
    // Bound once and not fetched again: the last check passes only if getText refers to the live
    // text instead of a copy.
    const std::string& text = config.getText();
    EXPECT_EQ("a=1\n\n#c\r\n", text);
    config.setString("a", "2");
    EXPECT_EQ("a=2\n\n#c\r\n", text);
}

}  // namespace
