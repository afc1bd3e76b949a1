// Arbitrary text and delimiters. Invariants: countTokens, peekToken and
// nextToken agree; tokens are never empty and hold no delimiter; joined in
// order they are the text without its delimiters.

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

    std::string joined;
    uint32_t count = tokenizer.countTokens();
    FUZZ_CHECK(tokenizer.hasMoreTokens() == (count > 0));
    while (tokenizer.hasMoreTokens()) {
        const std::string peeked = tokenizer.peekToken(0);
        if (count > 1) FUZZ_CHECK(!tokenizer.peekToken(count - 1).empty());
        const std::string token = tokenizer.nextToken();
        FUZZ_CHECK(token == peeked);
        FUZZ_CHECK(!token.empty());
        FUZZ_CHECK(token.find_first_of(delimiters) == std::string::npos);
        FUZZ_CHECK(tokenizer.countTokens() == count - 1);
        --count;
        joined += token;
    }
    FUZZ_CHECK(count == 0);
    FUZZ_CHECK(joined == withoutDelimiters);
    return 0;
}
