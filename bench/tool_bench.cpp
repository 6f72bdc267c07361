// corvane-render's render path against the engine on the same 4K frame: `renderCPU` called
// directly into a preallocated output, and the tool's FrameRenderer, which lends the file's
// picture to the bundle as the Source image and has it render straight into the picture it
// returns (the clip preferences, identity, region and render actions included). Both rows render
// the demo scene at 3840 x 2160 as Linear / Rec.709 with the default look and report
// milliseconds per frame of wall time. The tool's row allocates a fresh output picture every
// frame, as the tool does, with the process's allocator set up as the tool's. The three writing
// rows time `writeImage` of the 4K scene with a film grain added (so that it compresses as a
// photograph does, not as a clean synthetic picture) as a 16-bit PNG, a float EXR and a 16-bit
// TIFF (the tool's defaults for each), into the system's temporary folder; the PNG row's argument
// is the zlib level: 1 is the tool's default, 6 OpenImageIO's own (the tool's before it chose one).
// The "MB" counter is the file's size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "engine/render.h"
#include "look/params.h"
#include "tools/demo_scene.h"
#include "tools/frame_render.h"
#include "tools/image_io.h"
#include "tools/process_memory.h"
#include "tools/session.h"

namespace corvane::tool {
namespace {

constexpr std::int32_t frameWidth = 3840;
constexpr std::int32_t frameHeight = 2160;

ImageFile const& sceneFile() {
    static ImageFile const file = [] {
        ImageFile f;
        f.pixels = demoScene(frameWidth, frameHeight);
        f.displayWindow = f.pixels.bounds;
        f.alpha = AlphaState::opaque;
        return f;
    }();
    return file;
}

void engineRenderCPU(benchmark::State& state) {
    FloatImage source = sceneFile().pixels;
    FloatImage output = FloatImage::filled(source.bounds);
    Params params;
    params.space = 2;
    Params const clean = sanitize(params);
    Geometry geometry;
    geometry.frame = source.bounds;
    for (auto _ : state) {
        renderCPU(source.view(), output.view(), source.bounds, geometry, clean,
                  [] { return false; });
        benchmark::DoNotOptimize(output.pixels.data());
        benchmark::ClobberMemory();
    }
}

void toolFrameRender(benchmark::State& state) {
    keepFrameBuffers(); // as corvane-render's main does
    HostSituation situation;
    situation.style = "OfxImageEffectColourManagementFull";
    situation.config = nativeConfig;
    situation.colourspace = "lin_rec709_srgb";
    Session session(CORVANE_BUNDLE_PATH, situation);
    FrameRenderer renderer(session, situation);
    ImageFile const& source = sceneFile();
    for (auto _ : state) {
        ImageFile result = renderer.render(source, 0.0);
        benchmark::DoNotOptimize(result.pixels.pixels.data());
        benchmark::ClobberMemory();
    }
}

// The scene with a grain of about 2 % on every sample, from a fixed linear congruential sequence.
ImageFile const& grainedFile() {
    static ImageFile const file = [] {
        ImageFile f = sceneFile();
        std::uint32_t state = 12345u;
        auto grain = [&] {
            state = state * 1664525u + 1013904223u;
            return 0.98f + 0.04f * (static_cast<float>(state >> 8) / 16777216.0f);
        };
        for (Pixel& p : f.pixels.pixels)
            p = Pixel{p.r * grain() + 0.002f, p.g * grain() + 0.002f, p.b * grain() + 0.002f, 1.0f};
        return f;
    }();
    return file;
}

// Writes the grained scene to a file of the system's temporary folder with the given extension and
// sample type, once per iteration; the file is removed at the end.
void writeFrame(benchmark::State& state, char const* extension, SampleType type,
                int pngCompression) {
    std::string const path = (std::filesystem::temp_directory_path() /
                              ("corvane-tool-bench-" + std::to_string(::getpid()) + extension))
                                 .string();
    ImageFile const& scene = grainedFile();
    for (auto _ : state)
        writeImage(path, scene, type, pngCompression);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}

void writePng16(benchmark::State& state) {
    writeFrame(state, ".png", SampleType::uint16, static_cast<int>(state.range(0)));
}

void writeExrFloat(benchmark::State& state) {
    writeFrame(state, ".exr", SampleType::float32, defaultPngCompression);
}

void writeTiff16(benchmark::State& state) {
    writeFrame(state, ".tif", SampleType::uint16, defaultPngCompression);
}

BENCHMARK(engineRenderCPU)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(toolFrameRender)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(writePng16)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(writeExrFloat)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(writeTiff16)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
} // namespace corvane::tool
