// The first render of a fresh process against a steady one. In one process, times the first
// renderCPU call on a default 3840 x 2160 neon frame (everything the call does, any one-time
// setup inside it included), then the median of several renders that follow, and prints both
// and their ratio. Run it as a process of its own each time; the clock starts at the call,
// so what the libraries do when the program is loaded is not counted. The source and output
// buffers are written before the first call, as a host's would be.
//
//     corvane_first_render [width height [steady renders]]      (defaults 3840 2160 9)
//
// The render uses the machine's own thread count, as a host's call does; CORVANE_SIMD pins the
// engine's instruction-set level here as everywhere.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

#include "engine/render.h"
#include "look/params.h"
#include "neon_frame.h"
#include "positive_argument.h"
#include "timing.h"

using corvane::bench::positiveArgument;

int main(int argc, char** argv) {
    int width = 3840;
    int height = 2160;
    int steadyRenders = 9;
    if (argc != 1 && argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s [width height [steady renders]]\n", argv[0]);
        return 2;
    }
    if (argc >= 3) {
        width = positiveArgument(argv[1]);
        height = positiveArgument(argv[2]);
    }
    if (argc == 4) steadyRenders = positiveArgument(argv[3]);
    if (width == 0 || height == 0 || steadyRenders == 0) {
        std::fprintf(stderr, "%s: sizes and counts are whole numbers from 1 to 100000\n", argv[0]);
        return 2;
    }

    corvane::bench::NeonFrame frame(width, height);
    auto const render = [&] {
        corvane::renderCPU(frame.source, frame.output, frame.frame, frame.geometry,
                           corvane::Params{}, {});
    };
    try {
        double const first = corvane::bench::timeMs(render);
        std::vector<double> steady;
        for (int i = 0; i < steadyRenders; ++i)
            steady.push_back(corvane::bench::timeMs(render));
        double const typical = corvane::bench::median(steady);
        char const* simd = std::getenv("CORVANE_SIMD");
        std::printf("frame %d x %d, default parameters, %u hardware threads, CORVANE_SIMD=%s\n",
                    width, height, std::thread::hardware_concurrency(), simd ? simd : "(unset)");
        std::printf("first render:  %8.1f ms\n", first);
        std::printf("steady render: %8.1f ms (median of %d)\n", typical, steadyRenders);
        std::printf("first/steady:  %8.2f\n", first / typical);
    } catch (std::exception const& e) {
        std::fprintf(stderr, "%s: render failed: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
