// The synthetic frame the render benchmarks work on: a night street with neon tubes, as
// Rec.709 / Gamma 2.4 code values, with its source and output images.
#pragma once

#include <cstddef>
#include <vector>

#include "base/image.h"

namespace corvane::bench {

// Four floats per pixel, rows top to bottom, alpha 1: dark textured walls and floor, a grid of
// saturated tubes up to 4.0 linear, white lights and a skin-toned patch, laid out in
// fractions of the frame so that every size shows the same picture.
std::vector<float> neonScene(int w, int h);

// A w x h frame: the neon scene as the source and an output of the same size, both written
// once at construction so that no page of either is first touched while timing.
struct NeonFrame {
    NeonFrame(int w, int h);

    NeonFrame(NeonFrame const&) = delete;
    NeonFrame& operator=(NeonFrame const&) = delete;

    double pixelCount() const { return static_cast<double>(width(frame) * height(frame)); }
    std::size_t bytes() const { return pixels.size() * sizeof(float); }

    std::vector<float> pixels;
    std::vector<float> out;
    Rect frame;
    Image source;
    Image output;
    Geometry geometry;
};

} // namespace corvane::bench
