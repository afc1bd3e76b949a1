// Arbitrary templates and command lines. Invariants: the launcher keeps the
// template's length; only the bytes of the launch command and its zero
// differ; a command that the fit check accepts is written whole, and in a
// Windows program template it fits the room of the marker's section.

#include "FuzzSupport.h"
#include "exceptions/IllegalArgumentException.h"
#include "products/tavo/LauncherImage.h"
#include "windows/pe/PeImage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const std::string commandLine = input.piece();
    const bool windowless = input.byte() % 2 == 1;
    const std::string templateImage = input.rest();
    const std::string prefix = windowless ? "javaw.exe " : "java.exe ";
    const std::string image = tavo::patchLauncherImage(templateImage, prefix, commandLine);
    FUZZ_CHECK(image.size() == templateImage.size());

    const size_t start = templateImage.find("<START>");
    if (start == std::string::npos) {
        FUZZ_CHECK(image == templateImage);
        return 0;
    }
    std::string command = prefix + commandLine + std::string(1, '\0');
    command = command.substr(0, templateImage.size() - start);
    FUZZ_CHECK(image.compare(0, start, templateImage, 0, start) == 0);
    FUZZ_CHECK(image.compare(start, command.size(), command) == 0);
    const size_t after = start + command.size();
    FUZZ_CHECK(image.compare(after, std::string::npos, templateImage, after, std::string::npos) ==
               0);

    bool fits = true;
    try {
        tavo::checkLaunchCommandFits(templateImage, commandLine);
    } catch (const exceptions::IllegalArgumentException&) {
        fits = false;
    }
    const size_t needed = std::string("javaw.exe ").size() + commandLine.size();
    windows::pe::PeHeaders headers;
    if (windows::pe::readHeaders(templateImage, headers)) {
        // A program's room ends at its section, and the zero must fit too.
        const size_t room = windows::pe::roomAt(templateImage, headers, start, 7);
        FUZZ_CHECK(room >= 7 && start + room <= templateImage.size());
        FUZZ_CHECK(fits == (needed + 1 <= room));
    } else {
        FUZZ_CHECK(fits == (needed <= templateImage.size() - start));
    }
    return 0;
}
