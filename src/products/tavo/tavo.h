#ifndef TAVO_PRODUCTS_TAVO_TAVO_H
#define TAVO_PRODUCTS_TAVO_TAVO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "windows/pe/PeImage.h"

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

// Sets the subsystem of the PE image at image and then its checksum, over
// the image as it is at that moment, for as long as it lives; puts the
// template's bytes back when it goes. The six bytes at
// headers.checksumOffset are all it changes.
class ScopedPeHeaderPatch {
public:
    ScopedPeHeaderPatch(char* image, size_t size, const windows::pe::PeHeaders& headers,
                        uint16_t subsystem);
    ~ScopedPeHeaderPatch();
    ScopedPeHeaderPatch(const ScopedPeHeaderPatch&) = delete;
    ScopedPeHeaderPatch& operator=(const ScopedPeHeaderPatch&) = delete;

private:
    char* _field;
    std::string _original;
};

// Throws exceptions::IllegalArgumentException when the longer launch command
// does not fit the template. In a Windows program (PE) template the room is
// the marker and the zeros after it within its section, and the command and
// its terminating zero must fit inside. In any other file the command may
// reach the file's end and only the zero may fall past it. A template
// without the marker passes: patching reports that case itself. settings are
// the bytes that follow the command in the room (encodeLauncherSettings).
void checkLaunchCommandFits(std::string_view templateImage, const std::string& commandLine,
                            const std::string& settings = std::string());

// Where the first byte stands that breaks UTF-8 (overlong forms, surrogates
// and values past U+10FFFF included), or npos when text is valid UTF-8.
size_t firstInvalidUtf8(std::string_view text);

// Throws exceptions::IllegalArgumentException, naming the offset of the first
// bad byte, when the value of key is not valid UTF-8.
void checkUtf8(const std::string& key, const std::string& value);

// Throws exceptions::IllegalArgumentException when the value of key holds a
// zero byte: a launch command or file name would silently end there.
void checkNoZeroByte(const std::string& key, const std::string& value);

// The whole run: banner, arguments, template, configuration, the two
// launchers. Returns the process exit code, 0 or -1.
int run(int argc, const char* const* argv);

}  // namespace tavo

#endif
