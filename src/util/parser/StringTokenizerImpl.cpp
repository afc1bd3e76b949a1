/*
 * Splits a text lazily: the only state that moves is _nextTokenStart, which is the index of a
 * token's first byte, or noPosition once the tokens have run out. One step forward takes two
 * searches, delimiterFrom for the end of the current token and tokenStartFrom for the start of the
 * next. nextToken stores the result of that step, while countTokens and peekToken walk the same
 * way on a local position.
 */
#include "util/parser/StringTokenizerImpl.h"

#include "util/Assertion.h"

namespace util {
namespace parser {

namespace {

uint32_t toPosition(std::string::size_type index) {
    return index == std::string::npos ? 0xFFFFFFFFu : static_cast<uint32_t>(index);
}

}  // namespace

StringTokenizerImpl::StringTokenizerImpl(const std::string& text, const std::string& delimiters)
    : _text(text), _delimiters(delimiters), _nextTokenStart(noPosition) {
    // Skips leading delimiters, so hasMoreTokens is right before the first nextToken: ",,a" split
    // at "," starts at 2, and ",," at noPosition.
    _nextTokenStart = tokenStartFrom(0);
}

StringTokenizerImpl::~StringTokenizerImpl() {}

// Passes noPosition through, as tokenStartFrom does, so the two can be nested without a test
// between them.
uint32_t StringTokenizerImpl::delimiterFrom(uint32_t position) const {
    if (position == noPosition || position >= _text.size()) return noPosition;
    return toPosition(_text.find_first_of(_delimiters, position));
}

uint32_t StringTokenizerImpl::tokenStartFrom(uint32_t position) const {
    if (position == noPosition || position >= _text.size()) return noPosition;
    return toPosition(_text.find_first_not_of(_delimiters, position));
}

// start must be a token's start; substr throws on noPosition.
std::string StringTokenizerImpl::tokenAt(uint32_t start) const {
    const uint32_t end = delimiterFrom(start);
    if (end == noPosition) return _text.substr(start);
    return _text.substr(start, end - start);
}

uint32_t StringTokenizerImpl::countTokens() const {
    uint32_t count = 0;
    for (uint32_t p = _nextTokenStart; p != noPosition; p = tokenStartFrom(delimiterFrom(p)))
        ++count;
    return count;
}

bool StringTokenizerImpl::hasMoreTokens() const {
    return _nextTokenStart != noPosition;
}

std::string StringTokenizerImpl::nextToken() {
    ASSERT(hasMoreTokens());
    if (!hasMoreTokens()) return std::string();
    std::string token = tokenAt(_nextTokenStart);
    _nextTokenStart = tokenStartFrom(delimiterFrom(_nextTokenStart));
    return token;
}

std::string StringTokenizerImpl::peekToken(uint32_t tokensAheadOfNextToken) const {
    ASSERT(tokensAheadOfNextToken < countTokens());
    if (!(tokensAheadOfNextToken < countTokens())) return std::string();
    uint32_t p = _nextTokenStart;
    for (uint32_t i = 0; i < tokensAheadOfNextToken; ++i) p = tokenStartFrom(delimiterFrom(p));
    return tokenAt(p);
}

}  // namespace parser
}  // namespace util
