// A frame of pseudo-random samples, which no file format compresses: writing it takes a while
// and fills the disk as fast as its size says.
#pragma once

#include <cstdint>

#include "tools/image_io.h"

namespace corvane::tool::testing {

// An opaque w x h frame from (0, 0) whose colour samples are uniform in [0, 1), the same for
// the same `seed`.
inline ImageFile noisyFrame(int w, int h, std::uint32_t seed) {
    ImageFile file;
    file.pixels = FloatImage::filled(Rect{0, 0, w, h});
    std::uint32_t state = seed;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (Pixel& p : file.pixels.pixels) {
        float const r = next();
        float const g = next();
        float const b = next();
        p = Pixel{r, g, b, 1.0f};
    }
    file.displayWindow = file.pixels.bounds;
    file.alpha = AlphaState::opaque;
    return file;
}

} // namespace corvane::tool::testing
