#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "products/CommandLineWords.h"
#include "products/JarStartCases.h"
#include "products/tavo/EmbeddedJar.h"

namespace {

struct Word {
    std::string text;
    void append(char c) { text += c; }
};

std::string splitJoined(const char* commandLine) {
    std::string joined;
    const char* cursor = commandLine;
    Word word;
    bool quoted = false;
    while (products::commandline::nextArgument(cursor, word, &quoted)) {
        joined += "[" + word.text + (quoted ? "]q" : "]");
        word.text.clear();
    }
    return joined;
}

TEST(CommandLineWordsTest, SplitsAsTheCRuntimeDoes) {
    static const struct {
        const char* commandLine;
        const char* words;  // each in brackets, q: quoting in it
    } cases[] = {
        {"", ""},
        {"  \t ", ""},
        {"a b\tc", "[a][b][c]"},
        {"\"a b\" c", "[a b]q[c]"},
        {"\"\"", "[]q"},
        {"a\"b c\"d", "[ab cd]q"},
        {"a\\b", "[a\\b]"},
        {"a\\\\b\\", "[a\\\\b\\]"},
        {"\\\"a", "[\"a]"},           // 1 backslash and a quote: a quote
        {"\\\\\"a b\"", "[\\a b]q"},  // 2 and a quote: 1, and quoting
        {"\\\\\\\"a", "[\\\"a]"},     // 3 and a quote: 1 and a quote
        {"\"a\"\"b\"", "[a\"b]q"},    // two quotes inside quotes
        {"\"a b", "[a b]q"},          // quoting runs to the end
        {"C:\\Program Files\\x", "[C:\\Program][Files\\x]"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.words, splitJoined(c.commandLine)) << c.commandLine;
}

TEST(CommandLineWordsTest, TavoDecidesWhetherTheCommandStartsTheJar) {
    for (const auto& c : jar_start_cases::cases)
        EXPECT_EQ(c.startsTheJar, tavo::startsEmbeddedJar(c.commandLine)) << c.commandLine;
}

}  // namespace
