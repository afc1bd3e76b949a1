// Icon files and launcher templates from arbitrary bytes, through the icon
// reader and the resource builder. Invariant: whatever the input, the
// result is a Windows program whose resources read back, holding the icon's
// images, the version information and the template's other resources, or a
// clean refusal.

#include <algorithm>

#include "FuzzSupport.h"
#include "exceptions/IllegalArgumentException.h"
#include "products/tavo/Branding.h"
#include "windows/pe/PeTestImage.h"
#include "windows/pe/Resources.h"

namespace {

using windows::pe::Resource;

// A launcher-like program: code, resources holding a manifest, relocations.
std::string program() {
    Resource manifest;
    manifest.type = windows::pe::ResourceId::number(windows::pe::resourceManifest);
    manifest.name = windows::pe::ResourceId::number(1);
    manifest.language = 1033;
    manifest.data = "<assembly/>";
    return testing_support::makePeImageWith(
        {{".text", std::string(100, 'c')},
         {".rsrc", windows::pe::buildResourceSection({manifest}, 0x2000), 2},
         {".reloc", std::string(12, 'r'), 5}});
}

size_t count(const std::vector<Resource>& resources, uint16_t type) {
    return static_cast<size_t>(std::count_if(
        resources.begin(), resources.end(),
        [type](const Resource& r) { return r.type.name.empty() && r.type.id == type; }));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string launcher = program();
    FuzzInput input(data, size);
    const bool bytesAreTheIcon = input.byte() % 2 == 0;
    tavo::Branding branding;
    branding.any = true;
    branding.product = input.piece();
    std::string templateImage = launcher;
    try {
        if (bytesAreTheIcon) {
            branding.icon = windows::pe::readIconFile("fuzz.ico", input.rest());
        } else {
            templateImage = input.rest();
        }
        const std::string branded = tavo::brandLauncher(templateImage, branding, "using_java.exe");
        windows::pe::PeHeaders headers;
        FUZZ_CHECK(windows::pe::readHeaders(branded, headers));
        std::vector<Resource> resources;
        FUZZ_CHECK(windows::pe::readResources(branded, headers, resources));
        FUZZ_CHECK(count(resources, windows::pe::resourceVersion) == 1);
        if (bytesAreTheIcon) {
            FUZZ_CHECK(count(resources, windows::pe::resourceIcon) == branding.icon.size());
            FUZZ_CHECK(count(resources, windows::pe::resourceGroupIcon) == 1);
            FUZZ_CHECK(count(resources, windows::pe::resourceManifest) == 1);
        }
    } catch (const exceptions::IllegalArgumentException&) {
        // A clean refusal.
    }
    return 0;
}
