/*
 * Checks how command line tokens are matched against declared flags and what a broken command line
 * reports. Flags are declared with addFlag, parse then gives each flag the tokens that follow it,
 * and hasFlag and getArgument read the result. Failures arrive as IllegalArgumentException, whose
 * message the tests compare. Parsed flags stay in the parser, so each test builds its own.
 */
#include <gtest/gtest.h>

#include "exceptions/IllegalArgumentException.h"
#include "support/TestSupport.h"
#include "util/parser/ArgumentParser.h"

using util::parser::ArgumentParser;

namespace {

// The flags as the tool declares them.
void declareToolFlags(ArgumentParser& parser) {
    // The numbers are the least and the most arguments, and true makes the flag optional: -cfg
    // takes exactly one argument, -help none, and both may be absent.
    parser.addFlag("-cfg", 1, 1, true);
    parser.addFlag("-help", 0, 0, true);
}

// The message of parsing tokens with the tool's flags, or "" when it passes.
std::string parseMessage(const std::list<std::string>& tokens) {
    // A new parser for each call, since flags seen by an earlier parse would count as used twice.
    ArgumentParser parser;
    declareToolFlags(parser);
    try {
        parser.parse(tokens);
        return "";
    } catch (const exceptions::IllegalArgumentException& e) {
        return e.getMessage();
    }
}

TEST(ArgumentParserTest, MessagesForBrokenCommandLines) {
    // A token starting with a hyphen is taken as a flag, so "-cfg -5" complains about an unknown
    // flag -5 and not about a missing argument. Names must match in full and in case. Some rows
    // hold two faults to fix which one is reported: in "-help x -cfg" it is the missing argument
    // of -cfg, in "-help x -y" the unknown flag.
    static const struct {
        std::list<std::string> tokens;
        const char* message;
    } cases[] = {
        {{"a.txt"}, "The argument line should start with a flag"},
        {{"-cfg"}, "Not enough arguments for the flag -cfg. 1 is required."},
        {{"-cfg", "a", "b"},
         "Too many arguments for the flag -cfg. No more than 1 arguments allowed"},
        {{"-help", "x"}, "No arguments for the flag -help are allowed"},
        {{"-cfg", "a", "-cfg", "b"}, "The flag -cfg was used more than once."},
        {{"-x"}, "The flag -x is not allowed"},
        {{"-CFG", "a"}, "The flag -CFG is not allowed"},
        {{"-cfg", "-5"}, "The flag -5 is not allowed"},
        {{"-cfgx", "a"}, "The flag -cfgx is not allowed"},
        {{"-"}, "The flag - is not allowed"},
        {{"-cfg", ""}, "The empty string is not a flag or an argument."},
        {{"", "-cfg"}, "The empty string is not a flag or an argument."},
        {{"-help", "x", "-cfg"}, "Not enough arguments for the flag -cfg. 1 is required."},
        {{"-help", "x", "-y"}, "The flag -y is not allowed"},
        {{}, ""},
        {{"-cfg", "a b", "-help"}, ""},
    };
    for (const auto& c : cases) {
        std::string joined;
        // The quotes make empty tokens and blanks visible in a failure message.
        for (const auto& t : c.tokens) joined += "'" + t + "' ";
        EXPECT_EQ(c.message, parseMessage(c.tokens)) << joined;
    }
}

TEST(ArgumentParserTest, QueriesAfterParse) {
    ArgumentParser parser;
    declareToolFlags(parser);
    parser.addFlag("-list", 0, 2, true);
    // Blanks and quotes inside a token must come back unchanged, and -list may stand without
    // arguments because its minimum is 0.
    parser.parse({"-cfg", " spaced \"arg\" ", "-help", "-list"});
    EXPECT_EQ(" spaced \"arg\" ", parser.getArgument("-cfg"));
    EXPECT_TRUE(parser.hasFlag("-help"));
    // Asking for an undeclared flag gives false and does not throw, unlike getArgument below.
    EXPECT_FALSE(parser.hasFlag("-other"));
    // The inner catch checks the message and throws again, so EXPECT_THROW can still check the
    // type. getArgument refuses -list, which was declared for up to two arguments.
    EXPECT_THROW(
        {
            try {
                parser.getArgument("-list");
            } catch (const exceptions::IllegalArgumentException& e) {
                EXPECT_EQ("The flag: -list has multiple arguments.", e.getMessage());
                throw;
            }
        },
        exceptions::IllegalArgumentException);
    EXPECT_EQ("The flag: -missing was not parsed",
              testing_support::messageOf<exceptions::IllegalArgumentException>(
                  [&] { parser.getArgument("-missing"); }));
}

// Both flags are missing and -z was declared first, yet -b is reported, so the order of
// declaration does not matter.
TEST(ArgumentParserTest, RequiredFlagIsReportedInNameOrder) {
    ArgumentParser parser;
    parser.addFlag("-z", 0, 0, false);
    parser.addFlag("-b", 0, 0, false);
    EXPECT_EQ("The non optional flag -b was not found.",
              testing_support::messageOf<exceptions::IllegalArgumentException>(
                  [&] { parser.parse(std::list<std::string>{}); }));
}

TEST(ArgumentParserTest, FailedAddFlagDeclaresNothing) {
    ArgumentParser parser;
    EXPECT_EQ("[max] must be bigger or equal to [min]",
              testing_support::messageOf<exceptions::IllegalArgumentException>(
                  [&] { parser.addFlag("-a", 2, 1, true); }));
    parser.addFlag("-b", 0, 0, true);
    // This call repeats a name and also has a maximum below its minimum; the message shows that
    // the repeated name is reported first.
    EXPECT_EQ("The flag -b has been previosly specified",
              testing_support::messageOf<exceptions::IllegalArgumentException>(
                  [&] { parser.addFlag("-b", 2, 1, true); }));
    // "-a" was not declared by the failed call.
    EXPECT_THROW(parser.parse({"-a"}), exceptions::IllegalArgumentException);
}

// parse adds to what earlier calls found instead of starting over, so one parser serves one
// command line.
TEST(ArgumentParserTest, SecondParseSeesFlagsOfTheFirst) {
    ArgumentParser parser;
    declareToolFlags(parser);
    parser.parse({"-help"});
    EXPECT_EQ("The flag -help was used more than once.",
              testing_support::messageOf<exceptions::IllegalArgumentException>(
                  [&] { parser.parse({"-help"}); }));
}

TEST(ArgumentParserTest, ArrayFormReportsAndSkipsNullEntries) {
    testing_support::ScratchDirectory scratch;
    testing_support::CapturedStdout out;
    ArgumentParser parser;
    declareToolFlags(parser);
    // The first entry is already a flag: this form reads from index 0, so a caller must leave out
    // the program name.
    const char* argv[] = {"-cfg", nullptr, "app.cfg"};
    // The count of 3 includes the null entry. It raises one report and is passed over, so app.cfg
    // still becomes the argument of -cfg.
    parser.parse(3, argv);
    EXPECT_EQ("app.cfg", parser.getArgument("-cfg"));
    const auto reports = testing_support::assertionReports(out.text());
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("argv[i] != 0", reports[0].message);
    EXPECT_EQ("util/parser/ArgumentParser.cpp", reports[0].file);
}

}  // namespace
