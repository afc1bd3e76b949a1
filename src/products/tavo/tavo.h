#ifndef TAVO_PRODUCTS_TAVO_TAVO_H
#define TAVO_PRODUCTS_TAVO_TAVO_H

#include <cstddef>
#include <string>
#include <string_view>

namespace tavo {

// Runtime prefixes and assertion lines of the two launcher kinds.
extern const char* const consoleRuntimePrefix;     // "java.exe "
extern const char* const windowlessRuntimePrefix;  // "javaw.exe "
const int consoleAssertionLine = 85;
const int windowlessAssertionLine = 103;

// The banner printed first on every run, three lines.
std::string banner();

// The directory of the running executable, ending in a backslash. Throws
// what windows::file::getModuleFileName throws.
std::string getModuleDirectory();

// A copy of templateImage with the first "<START>" overwritten by
// runtimePrefix, commandLine and a zero byte. The image keeps the template's
// length: nothing is written past its end. A missing marker is reported as a
// failed assertion at assertionLine and gives the unchanged copy.
std::string patchLauncherImage(const std::string& templateImage, const std::string& runtimePrefix,
                               const std::string& commandLine, int assertionLine);

// Patches the size bytes at image in place for as long as it lives and puts
// the template's bytes back when it goes, so that one buffer serves both
// launchers without a copy of the whole image. Same rules as
// patchLauncherImage.
class ScopedLauncherPatch {
public:
    ScopedLauncherPatch(char* image, size_t size, const std::string& runtimePrefix,
                        const std::string& commandLine, int assertionLine);
    ~ScopedLauncherPatch();
    ScopedLauncherPatch(const ScopedLauncherPatch&) = delete;
    // Where the patch was written and how many bytes; start() is npos when
    // the image has no marker.
    size_t start() const { return _start; }
    size_t length() const { return _original.size(); }
    ScopedLauncherPatch& operator=(const ScopedLauncherPatch&) = delete;

private:
    char* _image;
    std::string _original;  // before _start: the constructor fills it while finding _start
    size_t _start;
};

// Throws exceptions::IllegalArgumentException when the longer launch command
// would reach two or more bytes past the template's end. A template without
// the marker passes: patching reports that case itself.
void checkLaunchCommandFits(std::string_view templateImage, const std::string& commandLine);

// Throws exceptions::IllegalArgumentException when the value of key holds a
// zero byte: a launch command or file name would silently end there.
void checkNoZeroByte(const std::string& key, const std::string& value);

// The whole run: banner, arguments, template, configuration, the two
// launchers. Returns the process exit code, 0 or -1.
int run(int argc, const char* const* argv);

}  // namespace tavo

#endif
