#ifndef TAVO_UTIL_PARSER_STRINGTOKENIZERIMPL_H
#define TAVO_UTIL_PARSER_STRINGTOKENIZERIMPL_H

#include "util/parser/StringTokenizer.h"

namespace util {
namespace parser {

// Every byte of delimiters is a delimiter on its own; all 256 byte values,
// NUL included, are treated alike. Holds copies of both strings.
class StringTokenizerImpl : public StringTokenizer {
public:
    StringTokenizerImpl(const std::string& text, const std::string& delimiters);

    uint32_t countTokens() const override;
    bool hasMoreTokens() const override;
    std::string nextToken() override;
    std::string peekToken(uint32_t tokensAheadOfNextToken) const override;

    virtual ~StringTokenizerImpl();

private:
    static const uint32_t noPosition = 0xFFFFFFFFu;

    uint32_t delimiterFrom(uint32_t position) const;
    uint32_t tokenStartFrom(uint32_t position) const;
    std::string tokenAt(uint32_t start) const;

    std::string _text;
    std::string _delimiters;
    uint32_t _nextTokenStart;
};

}  // namespace parser
}  // namespace util

#endif
