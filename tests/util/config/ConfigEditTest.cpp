/*
 * Checks edits of a parsed configuration: setting values, commenting keys out and bringing them
 * back. An edit rewrites the text, and the key entries must match it afterwards; a failed edit
 * must leave both as they were. The ConfigTest fixture supplies config, each test fills it with
 * parse, and the outcome is read through getText, the getters or expectUnchanged.
 */
#include "util/config/ConfigExceptions.h"
#include "util/config/ConfigTestSupport.h"

using util::config::KeyDoesNotExistException;
using util::config::ParseException;

namespace {

// The key must start its line: with "#a=0\nxa=5\na=1", setting a skips the comment and the key xa
// and changes the third line.
TEST_F(ConfigTest, SetStringChangesOnlyTheKeysLine) {
    static const struct {
        std::string text;
        std::string key;
        std::string value;
        std::string expected;
    } cases[] = {
        {"a=1\nb=2", "a", "xyz", "a=xyz\nb=2"},
        {"#a=0\nxa=5\na=1", "a", "2", "#a=0\nxa=5\na=2"},
        {"a=1\nb=2", "a", "x\nc=3", "a=x\nc=3\nb=2"},
    };
    for (const auto& c : cases) {
        config.parse(c.text);
        config.setString(c.key, c.value);
        EXPECT_EQ(c.expected, config.getText()) << c.text;
        // A line feed in the value starts a new line in the text, so "x\nc=3" leaves a with "x"
        // alone. Without a line feed, find gives npos and substr keeps the whole value.
        EXPECT_EQ(c.value.substr(0, c.value.find('\n')), config.getString(c.key));
    }
}

TEST_F(ConfigTest, SetStringFailuresChangeNothing) {
    const std::string text = "a=1\nb=2";
    config.parse(text);
    EXPECT_EQ("Parse error. The line is not a valid key=value line. " + details("", text) +
                  " Line: b= LineNumber: 2",
              messageOf<ParseException>([&] { config.setString("b", ""); }));
    expectUnchanged(text, 2);
    EXPECT_EQ("Parse error. The line is not a valid key=value line. " + details("", text) +
                  " Line: c LineNumber: 2",
              messageOf<ParseException>([&] { config.setString("a", "x\nc"); }));
    expectUnchanged(text, 2);
    EXPECT_EQ("The key does not exist. " + details("", text) + " Key: z",
              messageOf<KeyDoesNotExistException>([&] { config.setString("z", "1"); }));
    expectUnchanged(text, 2);
}

TEST_F(ConfigTest, TypedSettersReadBack) {
    config.parse("i=1\nb=0");
    config.setInt("i", -5);
    // Booleans are written as 1 and 0, not as words.
    config.setBool("b", true);
    EXPECT_EQ("i=-5\nb=1", config.getText());
    EXPECT_EQ(-5, config.getInt("i"));
    EXPECT_TRUE(config.getBool("b"));
    config.setBool("b", false);
    EXPECT_EQ("i=-5\nb=0", config.getText());
}

TEST_F(ConfigTest, KeyWhoseLineCannotBeLocatedIsReportedAndLeftAlone) {
    testing_support::ScratchDirectory scratch;
    testing_support::CapturedStdout out;
    // Parsing this line yields the key a, but no line starts with "a=", so an edit finds the entry
    // and not its line.
    const std::string text = "=a=b";
    config.parse(text);
    EXPECT_EQ("The line of the key was not found. " + details("", text) + " Key: a",
              messageOf<KeyDoesNotExistException>([&] { config.setString("a", "z"); }));
    EXPECT_THROW(config.commentKey("a"), KeyDoesNotExistException);
    expectUnchanged(text, 1);
    const auto reports = testing_support::assertionReports(out.text());
    // One report from setString and one from commentKey.
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ("pos != string::npos", reports[0].message);
}

TEST_F(ConfigTest, CommentAndUncommentRoundTrip) {
    config.parse("a=1\nb=2");
    config.commentKey("a");
    EXPECT_EQ("#a=1\nb=2", config.getText());
    // A commented line is no entry any more, so the count drops from 2 to 1.
    EXPECT_FALSE(config.hasKey("a"));
    EXPECT_EQ(1u, config.getKeyCount());
    config.uncommentKey("a");
    EXPECT_EQ("a=1\nb=2", config.getText());
    EXPECT_EQ("1", config.getString("a"));
}

TEST_F(ConfigTest, CommentKeyOfMissingKeyDoesNotTouchTheText) {
    config.parse("#a=1");
    EXPECT_EQ("The key does not exist. " + details("", "#a=1") + " Key: a",
              messageOf<KeyDoesNotExistException>([&] { config.commentKey("a"); }));
    expectUnchanged("#a=1", 0);
}

TEST_F(ConfigTest, UncommentKeyFailures) {
    config.parse("#a=0\na=1");
    // Uncommenting would leave both a=0 and a=1, and a duplicate key does not parse.
    EXPECT_THROW(config.uncommentKey("a"), ParseException);
    expectUnchanged("#a=0\na=1", 1);
    // The line must start with exactly "#a=": a blank after the hash, a second hash or text before
    // it prevents the match.
    for (const std::string text : {"# a=0", "##a=0", "x#a=0"}) {
        config.parse(text);
        EXPECT_EQ("Could not find the commented key. " + details("", text) + " Key: a",
                  messageOf<KeyDoesNotExistException>([&] { config.uncommentKey("a"); }))
            << text;
    }
}

// One call brings back one line; the second stays a comment, since two lines for a would be a
// duplicate.
TEST_F(ConfigTest, UncommentTakesTheFirstCommentedLine) {
    config.parse("#a=1\n#a=2");
    config.uncommentKey("a");
    EXPECT_EQ("a=1\n#a=2", config.getText());
}

}  // namespace
