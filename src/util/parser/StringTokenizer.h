#ifndef TAVO_UTIL_PARSER_STRINGTOKENIZER_H
#define TAVO_UTIL_PARSER_STRINGTOKENIZER_H

#include <cstdint>
#include <string>

namespace util {
namespace parser {

// Hands out the tokens of a text front to back. A token is a maximal run of
// bytes none of which is a delimiter; tokens are never empty.
class StringTokenizer {
public:
    // The tokens not yet returned by nextToken.
    virtual uint32_t countTokens() const = 0;
    virtual bool hasMoreTokens() const = 0;
    // Precondition: hasMoreTokens(). A broken precondition is reported and
    // gives the empty string.
    virtual std::string nextToken() = 0;
    // The token that many tokens beyond the next one, without advancing.
    // Precondition: tokensAheadOfNextToken < countTokens(); a broken one is
    // reported and gives the empty string.
    virtual std::string peekToken(uint32_t tokensAheadOfNextToken) const = 0;
};

}  // namespace parser
}  // namespace util

#endif
