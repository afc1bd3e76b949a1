/*
 * Checks which texts parse accepts, how it divides them into keys and values, and what it reports
 * for a bad line. Lines end at CR, LF or both; empty lines and lines starting with # give no
 * entry, and the others must be key=value. Blanks are kept and case counts. Text and entries are
 * replaced only when the whole text is valid, so error details show the state from before the
 * call.
 */
#include "util/config/ConfigTestSupport.h"
#include "util/config/ConfigExceptions.h"

using util::config::ParseException;

namespace {

TEST_F(ConfigTest, ParsesKeysAndValues) {
    using Entries = std::map<std::string, std::string>;
    // The value keeps later equals signs: "a=1=2" gives a the value "1=2". A hash makes a comment
    // only as the first character, so " #a" is a key and "4#x" a value.
    static const struct {
        std::string text;
        Entries entries;
    } cases[] = {
        {"", {}},
        {"\r\n\n\r", {}},
        {"a=1=2", {{"a", "1=2"}}},
        {"a==2", {{"a", "=2"}}},
        {" a = b ", {{" a ", " b "}}},
        {" #a=1", {{" #a", "1"}}},
        {"=a=b", {{"a", "a=b"}}},
        {"#a=1\nb=2", {{"b", "2"}}},
        {"A=1\na=2", {{"A", "1"}, {"a", "2"}}},
        {"a=1\r\nb=2\rc=3\nd=4#x", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4#x"}}},
        {std::string("k\0=v\0", 5), {{std::string("k\0", 2), std::string("v\0", 2)}}},
    };
    for (const auto& c : cases) {
        config.parse(c.text);
        EXPECT_EQ(c.text, config.getText());
        // Equal counts plus a lookup of each expected key prove that there are no extra entries.
        // It is an ASSERT because the lookups below throw for a missing key.
        ASSERT_EQ(c.entries.size(), config.getKeyCount()) << c.text;
        for (const auto& entry : c.entries) EXPECT_EQ(entry.second, config.getString(entry.first));
    }
}

TEST_F(ConfigTest, InvalidLinesNameTheLineAndItsNumber) {
    static const struct {
        std::string text;
        std::string line;
        const char* number;
    } cases[] = {
        {"a=1\n\nb", "b", "2"},
        {"#c\r\nb", "b", "2"},
        {"a=", "a=", "1"},
        {"a", "a", "1"},
        {"=", "=", "1"},
        {"k==", "k==", "1"},
        {"x=1\n   ", "   ", "2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ("Parse error. The line is not a valid key=value line. " + details("", "") +
                      " Line: " + c.line + " LineNumber: " + c.number,
                  messageOf<ParseException>([&] { config.parse(c.text); }))
            << c.text;
    }
}

// The second line is the one reported; a later value never replaces an earlier one silently.
TEST_F(ConfigTest, DuplicateKeyIsAnError) {
    EXPECT_EQ("Duplicate key found while parsing. " + details("", "") +
                  " Line: a=2 LineNumber: 2",
              messageOf<ParseException>([&] { config.parse("a=1\na=2"); }));
}

TEST_F(ConfigTest, FailedParseChangesNothingAndShowsTheStoredState) {
    files.files["app.cfg"] = "a=1\n#note\n";
    config.load("app.cfg");
    // The first line is valid, but its key b must not be kept once the second line fails.
    const std::string message = messageOf<ParseException>([&] { config.parse("b=2\nbad"); });
    EXPECT_EQ("Parse error. The line is not a valid key=value line. " +
                  details("app.cfg", "a=1\n#note\n") + " Line: bad LineNumber: 2",
              message);
    expectUnchanged("a=1\n#note\n", 1);
    EXPECT_EQ("1", config.getString("a"));
    EXPECT_FALSE(config.hasKey("b"));
}

TEST_F(ConfigTest, DetailsShowTextOnlyUpToANulByte) {
    // All 8 bytes are stored, while the message below shows this text only as far as "a=1".
    config.parse(std::string("a=1\0tail", 8));
    EXPECT_EQ("Duplicate key found while parsing. " + details("", "a=1") +
                  " Line: x=1 LineNumber: 2",
              messageOf<ParseException>([&] { config.parse("x=1\nx=1"); }));
}

}  // namespace
