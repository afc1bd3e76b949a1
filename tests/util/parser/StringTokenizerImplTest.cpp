/*
 * Checks that a text is split at the characters of a delimiter set, with empty tokens dropped. A
 * table of texts goes through drain(), which uses up the tokenizer by way of the interface. The
 * other tests check that counting and peeking leave the position alone while nextToken() moves it
 * on, and what is returned and reported when no token is left.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "util/parser/StringTokenizerImpl.h"

using util::parser::StringTokenizer;
using util::parser::StringTokenizerImpl;

namespace {

// All tokens, taken through the interface.
std::vector<std::string> drain(StringTokenizer& tokenizer) {
    std::vector<std::string> tokens;
    while (tokenizer.hasMoreTokens()) tokens.push_back(tokenizer.nextToken());
    return tokens;
}

TEST(StringTokenizerImplTest, Splits) {
    using V = std::vector<std::string>;
    // Texts with a zero byte are built with an explicit length, since a plain literal would end at
    // that byte. The last case shows that the delimiters are a set of characters: "abc" as one
    // string does not occur in "cba".
    static const struct {
        std::string text;
        std::string delimiters;
        V tokens;
    } cases[] = {
        {"", "\r\n", {}},
        {"\n\n\n", "\r\n", {}},
        {"a==b", "=", {"a", "b"}},
        {"\r\n\r\nx\r\n", "\r\n", {"x"}},
        {"key=value=more", "=", {"key", "value", "more"}},
        {"a b", "", {"a b"}},
        {"=a=", "=", {"a"}},
        {std::string("a\0b", 3), "=", {std::string("a\0b", 3)}},
        {std::string("a\0b", 3), std::string("\0", 1), {"a", "b"}},
        {"x\xff" "y", "\xff", {"x", "y"}},
        {"cba", "abc", {}},
    };
    for (const auto& c : cases) {
        StringTokenizerImpl tokenizer(c.text, c.delimiters);
        // The count and hasMoreTokens() come before drain(), which uses the tokens up.
        EXPECT_EQ(c.tokens.size(), tokenizer.countTokens()) << c.text;
        EXPECT_EQ(!c.tokens.empty(), tokenizer.hasMoreTokens()) << c.text;
        EXPECT_EQ(c.tokens, drain(tokenizer)) << c.text;
        EXPECT_EQ(0u, tokenizer.countTokens()) << c.text;
    }
}

TEST(StringTokenizerImplTest, CountPeekAndNextAgree) {
    StringTokenizerImpl tokenizer("one=two==three=", "=");
    EXPECT_EQ(3u, tokenizer.countTokens());
    // The index counts from the next token, so "two" is at 1 here and at 0 after one nextToken().
    EXPECT_EQ("two", tokenizer.peekToken(1));
    EXPECT_EQ("three", tokenizer.peekToken(2));
    EXPECT_EQ("one", tokenizer.peekToken(0));
    EXPECT_EQ(3u, tokenizer.countTokens());
    EXPECT_EQ("one", tokenizer.nextToken());
    EXPECT_EQ(2u, tokenizer.countTokens());
    EXPECT_EQ("two", tokenizer.peekToken(0));
    EXPECT_EQ("two", tokenizer.nextToken());
    EXPECT_EQ("three", tokenizer.nextToken());
    EXPECT_FALSE(tokenizer.hasMoreTokens());
}

TEST(StringTokenizerImplTest, PastTheEndIsReportedAndEmpty) {
    testing_support::ScratchDirectory scratch;
    testing_support::CapturedStdout out;
    // With one token, peekToken(1) fails because 1 < 1 is false, and the last peekToken(0) because
    // 0 < 0 is.
    StringTokenizerImpl tokenizer("only", ",");
    EXPECT_EQ("", tokenizer.peekToken(1));
    EXPECT_EQ("only", tokenizer.nextToken());
    EXPECT_EQ("", tokenizer.nextToken());
    EXPECT_EQ("", tokenizer.peekToken(0));
    const auto reports = testing_support::assertionReports(out.text());
    ASSERT_EQ(3u, reports.size());
    EXPECT_EQ("tokensAheadOfNextToken < countTokens()", reports[0].message);
    EXPECT_EQ("hasMoreTokens()", reports[1].message);
    EXPECT_EQ("util/parser/StringTokenizerImpl.cpp", reports[1].file);
}

}  // namespace
