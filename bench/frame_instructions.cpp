// One default render of the neon frame on one participant, inside a function of its own,
// `countedFrame`, so that callgrind can count the instructions of exactly that frame:
//
//     CORVANE_SIMD=avx2 valgrind --tool=callgrind --toggle-collect='*countedFrame*'
//         --callgrind-out-file=frame.callgrind build/release/bench/corvane_frame_instructions
//     callgrind_annotate frame.callgrind | head -30
//
// (the first two lines one command; `bench/count_instructions` runs it and prints the count
// per pixel.) Every row pass runs
// on the calling thread, so the one frame's instructions all fall inside the toggle; the
// count hardly depends on the number of participants. Without valgrind it just renders.
//
//     corvane_frame_instructions [width height]      (defaults 3840 2160)
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "engine/parallel.h"
#include "engine/render.h"
#include "look/params.h"
#include "neon_frame.h"
#include "positive_argument.h"

namespace corvane::bench {

// The counted frame; kept out of line so that its name stays in the call graph.
[[gnu::noinline]] void countedFrame(NeonFrame& frame) {
    renderCPU(frame.source, frame.output, frame.frame, frame.geometry, Params{}, {},
              PassThreads{1, {}});
}

} // namespace corvane::bench

using corvane::bench::positiveArgument;

int main(int argc, char** argv) {
    int width = 3840;
    int height = 2160;
    if (argc != 1 && argc != 3) {
        std::fprintf(stderr, "usage: %s [width height]\n", argv[0]);
        return 2;
    }
    if (argc == 3) {
        width = positiveArgument(argv[1]);
        height = positiveArgument(argv[2]);
    }
    if (width == 0 || height == 0) {
        std::fprintf(stderr, "%s: sizes are whole numbers from 1 to 100000\n", argv[0]);
        return 2;
    }
    try {
        corvane::bench::NeonFrame frame(width, height);
        corvane::bench::countedFrame(frame);
        char const* simd = std::getenv("CORVANE_SIMD");
        std::printf("rendered %d x %d = %lld pixels, default parameters, CORVANE_SIMD=%s\n", width,
                    height, static_cast<long long>(width) * height, simd ? simd : "(unset)");
    } catch (std::exception const& e) {
        std::fprintf(stderr, "%s: render failed: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
