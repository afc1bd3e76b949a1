#ifndef TAVO_UTIL_PARSER_ARGUMENTPARSER_H
#define TAVO_UTIL_PARSER_ARGUMENTPARSER_H

#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace util {
namespace parser {

struct FlagSpec {
    uint32_t minArguments;
    uint32_t maxArguments;
    bool optional;
};

// Checks an argument vector against declared flags. Declare every flag with
// addFlag, call parse once, then ask hasFlag and getArgument. Every violation
// throws exceptions::IllegalArgumentException with a message naming the flag
// or token at fault.
class ArgumentParser {
public:
    ArgumentParser();
    virtual ~ArgumentParser();

    // Throws on a name declared before, or on maxArguments < minArguments;
    // a failed call declares nothing.
    void addFlag(const std::string& name, uint32_t minArguments, uint32_t maxArguments,
                 bool optional);

    // The tokens to parse, without the program name. A null entry is
    // reported as a broken invariant and skipped.
    void parse(uint32_t argc, const char* const* argv);
    void parse(const std::list<std::string>& tokens);

    // Whether the flag appeared, with or without arguments.
    bool hasFlag(const std::string& name) const;

    // The flag's one argument; throws when the flag was not given or has a
    // number of arguments other than one. Valid while the parser lives.
    const std::string& getArgument(const std::string& name) const;

private:
    bool isFlag(const std::string& token) const;
    void validate() const;

    std::map<std::string, std::list<std::string>> _parsedFlags;
    std::map<std::string, FlagSpec> _declaredFlags;
};

}  // namespace parser
}  // namespace util

#endif
