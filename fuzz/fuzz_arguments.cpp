// Arbitrary token lists against the tool's two flags and against random
// declarations. Invariants: a parse that passes leaves every declared,
// required flag present; getArgument answers only for a flag with exactly
// one argument; nothing but IllegalArgumentException is thrown.

#include <list>
#include <vector>

#include "FuzzSupport.h"
#include "exceptions/IllegalArgumentException.h"
#include "util/parser/ArgumentParser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    util::parser::ArgumentParser parser;
    struct Declared {
        std::string name;
        uint32_t min, max;
        bool optional;
    };
    std::vector<Declared> declared;
    const bool toolFlags = input.byte() % 2 == 0;
    if (toolFlags) {
        parser.addFlag("-cfg", 1, 1, true);
        parser.addFlag("-help", 0, 0, true);
        declared = {{"-cfg", 1, 1, true}, {"-help", 0, 0, true}};
    } else {
        for (int n = input.byte() % 5; n > 0; --n) {
            Declared d{"-" + input.bytes(input.byte() % 4), input.byte() % 4u, input.byte() % 4u,
                       input.byte() % 2 == 0};
            try {
                parser.addFlag(d.name, d.min, d.max, d.optional);
                FUZZ_CHECK(d.max >= d.min);
                declared.push_back(d);
            } catch (const exceptions::IllegalArgumentException&) {
            }
        }
    }

    std::list<std::string> tokens;
    while (!input.empty()) tokens.push_back(input.bytes(input.byte() % 8));
    std::vector<const char*> argv;
    for (const std::string& token : tokens) argv.push_back(token.c_str());

    try {
        // The array form sees each token up to its first NUL byte.
        parser.parse(static_cast<uint32_t>(argv.size()), argv.data());
    } catch (const exceptions::IllegalArgumentException&) {
        return 0;
    }
    for (const Declared& d : declared) {
        if (!d.optional) FUZZ_CHECK(parser.hasFlag(d.name));
        try {
            const std::string& argument = parser.getArgument(d.name);
            FUZZ_CHECK(parser.hasFlag(d.name));
            FUZZ_CHECK(!argument.empty() && argument[0] != '-');
        } catch (const exceptions::IllegalArgumentException&) {
        }
    }
    return 0;
}
