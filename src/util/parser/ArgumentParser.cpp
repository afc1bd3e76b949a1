/*
 * Sorts command-line tokens into flags and their arguments, then checks them against the declared
 * flags. Each token with a leading dash opens a flag, and the tokens after it belong to that flag
 * until the next one. Unknown and repeated flags are refused during this walk; argument counts and
 * missing flags are checked once it is over. Results accumulate in the object and are not cleared,
 * so a second parse refuses a flag seen in the first.
 */
#include "util/parser/ArgumentParser.h"

#include "exceptions/IllegalArgumentException.h"
#include "util/Assertion.h"
#include "util/Helpers.h"

using exceptions::IllegalArgumentException;

namespace util {
namespace parser {

ArgumentParser::ArgumentParser() {}

ArgumentParser::~ArgumentParser() {}

void ArgumentParser::addFlag(const std::string& name, uint32_t minArguments,
                             uint32_t maxArguments, bool optional) {
    // Names are stored with their dash, because parse looks tokens up unchanged.
    if (_declaredFlags.count(name) != 0)
        throw IllegalArgumentException("The flag " + name + " has been previosly specified");
    if (maxArguments < minArguments)
        throw IllegalArgumentException("[max] must be bigger or equal to [min]");
    _declaredFlags[name] = FlagSpec{minArguments, maxArguments, optional};
}

void ArgumentParser::parse(uint32_t argc, const char* const* argv) {
    std::list<std::string> tokens;
    for (uint32_t i = 0; i < argc; ++i) {
        ASSERT(argv[i] != 0);
        // ASSERT only reports and returns, and a std::string must not be built from a null
        // pointer.
        if (argv[i] == nullptr) continue;
        tokens.push_back(argv[i]);
    }
    parse(tokens);
}

void ArgumentParser::parse(const std::list<std::string>& tokens) {
    std::string currentFlag;
    for (const std::string& token : tokens) {
        if (isFlag(token)) {
            if (_declaredFlags.count(token) == 0)
                throw IllegalArgumentException("The flag " + token + " is not allowed");
            if (_parsedFlags.count(token) != 0)
                throw IllegalArgumentException("The flag " + token + " was used more than once.");
            currentFlag = token;
            // Indexing creates an empty list, so hasFlag finds the flag even if no argument
            // follows.
            _parsedFlags[token];
        } else {
            // An empty currentFlag means no flag has come yet; it cannot be a flag's name, since
            // isFlag throws on an empty token.
            if (currentFlag.empty())
                throw IllegalArgumentException("The argument line should start with a flag");
            _parsedFlags[currentFlag].push_back(token);
        }
    }
    validate();
}

bool ArgumentParser::hasFlag(const std::string& name) const {
    return _parsedFlags.count(name) != 0;
}

const std::string& ArgumentParser::getArgument(const std::string& name) const {
    auto parsed = _parsedFlags.find(name);
    if (parsed == _parsedFlags.end())
        throw IllegalArgumentException("The flag: " + name + " was not parsed");
    // A flag given without arguments has size 0 and throws here too, so front() has an element to
    // return.
    if (parsed->second.size() != 1)
        throw IllegalArgumentException("The flag: " + name + " has multiple arguments.");
    return parsed->second.front();
}

bool ArgumentParser::isFlag(const std::string& token) const {
    if (token.empty())
        throw IllegalArgumentException("The empty string is not a flag or an argument.");
    // The dash alone decides, so a value such as "-5" is taken for a flag and cannot be an
    // argument.
    return token[0] == '-';
}

void ArgumentParser::validate() const {
    // Walking the declared flags is enough, as parse has already refused undeclared ones.
    for (const auto& declared : _declaredFlags) {
        const std::string& name = declared.first;
        const FlagSpec& bounds = declared.second;
        auto parsed = _parsedFlags.find(name);
        if (parsed == _parsedFlags.end()) {
            if (!bounds.optional)
                throw IllegalArgumentException("The non optional flag " + name + " was not found.");
            // The argument bounds apply only to flags that were given.
            continue;
        }
        const uint32_t count = static_cast<uint32_t>(parsed->second.size());
        if (count < bounds.minArguments)
            throw IllegalArgumentException("Not enough arguments for the flag " + name + ". " +
                                           toString(bounds.minArguments) + " is required.");
        if (count > bounds.maxArguments) {
            // A maximum of 0 gets its own wording below instead of "No more than 0".
            if (bounds.maxArguments != 0)
                throw IllegalArgumentException("Too many arguments for the flag " + name +
                                               ". No more than " + toString(bounds.maxArguments) +
                                               " arguments allowed");
            throw IllegalArgumentException("No arguments for the flag " + name + " are allowed");
        }
    }
}

}  // namespace parser
}  // namespace util
