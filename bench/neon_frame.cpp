/*
 * Computes a test picture purely from pixel position, without random numbers, so one size gives
 * the same pixels on each run, then wraps it and a zeroed output in image views for the renderer.
 */
#include "neon_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvane::bench {
namespace {

float gamma24(float linear) {
    return std::pow(linear, 1.0f / 2.4f);
}

} // namespace

std::vector<float> neonScene(int w, int h) {
    std::vector<float> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float const u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
            float const v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
            float const texture = 0.5f + 0.5f * std::sin(97.0f * u) * std::sin(61.0f * v);
            float r = 0.015f + 0.02f * texture;
            float g = 0.018f + 0.015f * texture;
            float b = 0.03f + 0.02f * texture;
            if (v < 0.2f) r = g = b = 0.05f + 0.04f * texture; // wet floor
            // Tube 0 lies at v = 0.3 from u = 0.05 to 0.45. Each is 0.008 of the height thick,
            // about 17 rows at h = 2160; below 125 rows one can slip between pixel centres.
            for (int t = 0; t < 6; ++t) {
                float const row = 0.3f + 0.1f * static_cast<float>(t);
                if (std::abs(v - row) < 0.004f && u > 0.05f + 0.1f * static_cast<float>(t) &&
                    u < 0.45f + 0.08f * static_cast<float>(t)) {
                    float const hue = static_cast<float>(t) / 6.0f;
                    r = 0.2f + 3.8f * std::max(0.0f, std::cos(6.2831855f * hue));
                    g = 0.2f + 3.8f * std::max(0.0f, std::cos(6.2831855f * (hue - 0.33f)));
                    b = 0.2f + 3.8f * std::max(0.0f, std::cos(6.2831855f * (hue - 0.67f)));
                }
            }
            if (std::abs(u - 0.9f) < 0.003f && v > 0.25f && v < 0.85f) {
                r = 0.1f;
                g = 1.5f;
                b = 4.0f;
            }
            for (int l = 0; l < 4; ++l) {
                float const cx = 0.15f + 0.22f * static_cast<float>(l);
                if (std::abs(u - cx) < 0.006f && std::abs(v - 0.92f) < 0.01f) r = g = b = 3.0f;
            }
            // Later shapes overwrite earlier ones: this patch hides the right end of the tube at v
            // = 0.5.
            if (std::abs(u - 0.62f) < 0.03f && std::abs(v - 0.45f) < 0.06f) {
                r = 0.45f;
                g = 0.3f;
                b = 0.22f;
            }
            float* p = px.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                    static_cast<std::size_t>(x)) *
                                       4;
            p[0] = gamma24(r);
            p[1] = gamma24(g);
            p[2] = gamma24(b);
            p[3] = 1.0f;
        }
    }
    return px;
}

NeonFrame::NeonFrame(int w, int h)
    : pixels(neonScene(w, h)), out(pixels.size(), 0.0f), frame{0, 0, w, h} {
    // One row takes w * 16 bytes, four 4-byte floats per pixel. The views point into the vectors,
    // so resizing either vector would leave its view dangling.
    source = Image{pixels.data(), frame, std::int64_t{w} * 16, 4};
    output = Image{out.data(), frame, std::int64_t{w} * 16, 4};
    geometry.frame = frame;
}

} // namespace corvane::bench
