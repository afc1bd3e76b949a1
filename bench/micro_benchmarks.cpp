// Micro-benchmarks of the two hot paths: parsing a large configuration text
// and patching a template image.

#include <benchmark/benchmark.h>

#include <memory>

#include "io/file/FileHelper.h"
#include "io/file/FileLoader.h"
#include "io/file/FileSaver.h"
#include "products/tavo/LauncherImage.h"
#include "util/config/ConfigFactory.h"

namespace {

// About size bytes of configuration: comments, blank lines and settings.
std::string configurationText(size_t size) {
    std::string text;
    // The size is tested before each record, not after, so the text ends with a complete record
    // and may run over size. The first record takes 49 bytes: a size of 1 gives 49 bytes and a
    // size of 50 gives 98.
    for (int i = 0; text.size() < size; ++i) {
        text += "# setting " + std::to_string(i) + "\r\n";
        text += "key" + std::to_string(i) + "=value with = and # inside " + std::to_string(i) +
                "\r\n\r\n";
    }
    return text;
}

void BM_ParseConfiguration(benchmark::State& state) {
    const std::string text = configurationText(static_cast<size_t>(state.range(0)));
    io::file::DefaultFileLoader loader;
    io::file::DefaultFileSaver saver;
    for (auto _ : state) {
        // The factory and the configuration die in each round, so their making and destruction
        // count in the measured time; the text is built once, outside it.
        auto config = util::config::ConfigFactoryImpl().createFromText(text, loader, saver);
        benchmark::DoNotOptimize(config->getKeyCount());
    }
    // Counts the text's real length rather than the argument, because the text may be longer than
    // asked for.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseConfiguration)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Needs a size of at least 36864 (4096 + 32768), or the fill would run past the string's end. The
// marker takes 7 bytes at 4096, and the zeros after it run from 4103 up to 36864.
std::string templateImage(size_t size) {
    std::string image(size, '\x90');
    image.replace(4096, 7, "<START>");
    std::fill(image.begin() + 4096 + 7, image.begin() + 4096 + 32768, '\0');
    return image;
}

void BM_PatchLauncherImage(benchmark::State& state) {
    const std::string image = templateImage(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::string launcher = tavo::patchLauncherImage(image, "javaw.exe ", "-jar app.jar");
        benchmark::DoNotOptimize(launcher.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// 64 KiB and 64 MiB: comparing the two shows how the cost grows with the image.
BENCHMARK(BM_PatchLauncherImage)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

// Both unbranded launchers as patches over one template: what tavo makes
// before it writes them.
void BM_MakeLaunchers(benchmark::State& state) {
    const std::string image = templateImage(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Read inside the timed loop, once for all kinds, so a round's time includes one reading
        // of the template.
        const tavo::LauncherTemplate launcherTemplate = tavo::readLauncherTemplate(image);
        for (const tavo::LauncherKind* kind : tavo::launcherKinds) {
            tavo::LauncherImage launcher =
                tavo::makeLauncher(launcherTemplate, *kind, "-jar app.jar");
            tavo::stampKind(launcher, *kind, launcherTemplate.wordSum);
            benchmark::DoNotOptimize(launcher.patches.data());
        }
    }
}
BENCHMARK(BM_MakeLaunchers)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
