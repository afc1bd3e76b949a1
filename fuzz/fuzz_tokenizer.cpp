// Arbitrary text and delimiters. Invariants: countTokens, peekToken and
// nextToken agree; tokens are never empty and hold no delimiter; joined in
// order they are the text without its delimiters.

#include <vector>

#include "FuzzSupport.h"
#include "util/parser/StringTokenizerImpl.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const std::string delimiters = input.bytes(input.byte() % 5);
    const std::string text = input.rest();
    util::parser::StringTokenizerImpl tokenizer(text, delimiters);

    std::string withoutDelimiters;
    for (char c : text)
        if (delimiters.find(c) == std::string::npos) withoutDelimiters += c;

    // countTokens and peekToken walk the rest of the text: checking them at
    // every token would make one input cost its length squared. Short texts
    // are checked step by step for their first tokens; every text at its
    // first, middle and last token up front.
    const uint32_t total = tokenizer.countTokens();
    FUZZ_CHECK(tokenizer.hasMoreTokens() == (total > 0));
    std::vector<std::string> peeked;
    const uint32_t places[] = {0, 1, total / 2, total ? total - 1 : 0};
    for (uint32_t place : places)
        peeked.push_back(place < total ? tokenizer.peekToken(place) : std::string());
    std::vector<std::string> tokens;
    std::string joined;
    uint32_t count = total;
    while (tokenizer.hasMoreTokens()) {
        const bool stepByStep = tokens.size() < 16 && text.size() <= 256;
        const std::string ahead = stepByStep ? tokenizer.peekToken(0) : std::string();
        const std::string token = tokenizer.nextToken();
        if (stepByStep) {
            FUZZ_CHECK(token == ahead);
            FUZZ_CHECK(tokenizer.countTokens() == count - 1);
        }
        FUZZ_CHECK(!token.empty());
        FUZZ_CHECK(token.find_first_of(delimiters) == std::string::npos);
        --count;
        joined += token;
        tokens.push_back(token);
    }
    FUZZ_CHECK(tokens.size() == total);
    for (size_t i = 0; i < 4; ++i)
        if (places[i] < total) FUZZ_CHECK(peeked[i] == tokens[places[i]]);
    FUZZ_CHECK(count == 0);
    FUZZ_CHECK(joined == withoutDelimiters);
    return 0;
}
