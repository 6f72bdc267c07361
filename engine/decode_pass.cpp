/*
 * Forwards row decoding to the kernels chosen for an instruction-set level; the whole-frame form
 * runs that same forwarder over the frame's rows at the level carried by `threads`.
 */
#include "engine/decode_pass.h"

#include "engine/pass_kernels.h"

namespace corvane {

void decodeRow(Image const& source, Rect const& frame, Look const& look, Pixel* linear, int fy,
               SimdLevel level) {
    passKernels(level).decodeRow(source, frame, look, linear, fy);
}

void decodeFrame(Image const& source, Rect const& frame, Look const& look, Pixel* linear,
                 std::function<bool()> const& abort, RenderThreads threads) {
    runRowPass(
        static_cast<int>(height(frame)),
        [&](int fy) { decodeRow(source, frame, look, linear, fy, threads.level); }, abort, threads);
}

} // namespace corvane
