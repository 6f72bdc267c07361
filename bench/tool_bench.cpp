// corvane-render's render path against the engine on the same 4K frame: `renderCPU` called
// directly into a preallocated output, and the tool's FrameRenderer, which lends the file's
// picture to the bundle as the Source image and has it render straight into the picture it
// returns (the clip preferences, identity, region and render actions included). Both rows render
// the demo scene at 3840 x 2160 as Linear / Rec.709 with the default look and report
// milliseconds per frame of wall time. The tool's row allocates a fresh output picture every
// frame, as the tool does, with the process's allocator set up as the tool's.
#include <benchmark/benchmark.h>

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

BENCHMARK(engineRenderCPU)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(toolFrameRender)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
} // namespace corvane::tool
