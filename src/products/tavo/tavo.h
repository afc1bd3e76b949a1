// The tool's entry point: the banner, the arguments, and the generation of
// the launchers from the template and the configuration.
#ifndef TAVO_PRODUCTS_TAVO_TAVO_H
#define TAVO_PRODUCTS_TAVO_TAVO_H

#include <string>

namespace tavo {

// The banner printed first on every run, three lines.
std::string banner();

// The directory of the running executable, ending in a backslash. Throws
// what windows::file::getModuleFileName throws.
std::string getModuleDirectory();

// The whole run: banner, arguments, template, configuration, the launchers. Returns the process exit code, 0 or -1.
int run(int argc, const char* const* argv);

}  // namespace tavo

#endif
