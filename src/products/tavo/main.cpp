/*
 * Hands the command line to tavo::run as UTF-8 and returns its result as the exit code.
 */
#include <string>
#include <vector>

#include "platform/Kernel32.h"
#include "products/tavo/tavo.h"

int main(int argc, char* argv[]) {
    platform::showUtf8OnConsole();
    const std::vector<std::string> arguments = platform::utf8Arguments(argc, argv);
    std::vector<const char*> pointers;
    // The pointers refer into arguments, which must stay unchanged until run returns.
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    return tavo::run(static_cast<int>(pointers.size()), pointers.data());
}
