// Arbitrary templates and command lines, through what tavo does to make a
// launcher: the template read (a signed one's certificate table left out),
// the launcher made and its kind stamped, and the fit check. Invariants: the
// launcher keeps the length of the template's bytes; outside its command
// and the template's own patches every byte is the template's; a command
// that the fit check accepts is written whole, and in a Windows program
// template it fits the room of the marker's section; a stamped Windows
// program carries its kind's subsystem and a checksum of its own bytes.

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
    const tavo::LauncherKind& kind =
        input.byte() % 2 == 1 ? tavo::windowlessLauncher : tavo::consoleLauncher;
    const std::string templateImage = input.rest();
    const std::string prefix = kind.prefix;

    try {
        tavo::checkLauncherTemplate(templateImage, "template.exe");
    } catch (const exceptions::IllegalArgumentException&) {
        return 0;
    }
    const tavo::LauncherTemplate launcherTemplate = tavo::readLauncherTemplate(templateImage);
    const std::string_view base = launcherTemplate.bytes;
    FUZZ_CHECK(templateImage.compare(0, base.size(), base) == 0);
    tavo::LauncherImage launcher = tavo::makeLauncher(launcherTemplate, kind, commandLine);
    const std::string image = launcher.bytes();
    FUZZ_CHECK(image.size() == base.size());

    // Every byte is the template's, its patches' or the command's.
    std::string expected(base);
    for (const util::Patch& patch : launcherTemplate.patches)
        expected.replace(patch.offset, patch.bytes.size(), patch.bytes);
    const size_t start = tavo::findMarker(base);
    if (start == std::string::npos) {
        FUZZ_CHECK(image == expected);
        return 0;
    }
    std::string command = prefix + commandLine + std::string(1, '\0');
    command = command.substr(0, base.size() - start);
    expected.replace(start, command.size(), command);
    FUZZ_CHECK(image == expected);

    bool fits = true;
    try {
        tavo::checkLaunchCommandFits(templateImage, commandLine);
    } catch (const exceptions::IllegalArgumentException&) {
        fits = false;
    }
    const size_t needed = std::string("javaw.exe ").size() + commandLine.size();
    windows::pe::PeHeaders headers;
    const bool program = windows::pe::readHeaders(templateImage, headers);
    if (program && tavo::findMarker(templateImage) == start) {
        // A program's room ends at its section, and the zero must fit too.
        const size_t room = windows::pe::roomAt(templateImage, headers, start, 7);
        FUZZ_CHECK(room >= 7 && start + room <= templateImage.size());
        FUZZ_CHECK(fits == (needed + 1 <= room));
    } else if (!program) {
        FUZZ_CHECK(fits == (needed <= templateImage.size() - start));
    }

    tavo::stampKind(launcher, kind, launcherTemplate.wordSum);
    const std::string stamped = launcher.bytes();
    FUZZ_CHECK(stamped.size() == image.size());
    windows::pe::PeHeaders h;
    if (windows::pe::readHeaders(base, h)) {
        FUZZ_CHECK(windows::pe::readUint16(stamped, h.subsystemOffset) == kind.subsystem);
        FUZZ_CHECK(windows::pe::readUint32(stamped, h.checksumOffset) ==
                   windows::pe::checksum(stamped, h.checksumOffset));
    } else {
        FUZZ_CHECK(stamped == image);
    }
    return 0;
}
