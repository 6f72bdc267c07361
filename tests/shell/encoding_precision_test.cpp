// A whole render through the bundle in each encoding against its scene-linear equivalent: a
// night frame given in the encoding and rendered in it, against the same frame converted (in
// double precision, from the published curves and matrices) to Linear / Rec.2020, rendered
// there and converted back the same way. Both renders run the same float maths on the working
// space, so what separates them is the encoding's own decode and encode; DaVinci Intermediate
// must come as close as the other encodings do.
#include "encoding/published_curves.h"
#include "render_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace corvane::test {
namespace {

constexpr int frameWidth = 128;
constexpr int frameHeight = 72;
constexpr OfxRectI frameBounds{0, 0, frameWidth, frameHeight};

using Floats = std::vector<float>; // RGBA, rows upwards

// A deterministic texture value in [0, 1) for pixel (x, y).
float grain(int x, int y) {
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xffffu) / 65536.0f;
}

// A night street in the working space (linear Rec.2020): a dark textured ground, neon tubes as
// saturated as the working primaries allow (the channels that are nearly 0 are where a wide
// gamut's matrix cancels most), white bulbs, a lit window far above 1, a skin patch, and
// letterbox bars of exact black.
Floats nightFrame() {
    Floats f(static_cast<std::size_t>(frameWidth * frameHeight) * 4);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) {
            float* p = &f[static_cast<std::size_t>(y * frameWidth + x) * 4];
            float const u = (static_cast<float>(x) + 0.5f) / frameWidth;
            float const v = (static_cast<float>(y) + 0.5f) / frameHeight;
            float const t = grain(x, y);
            float c[3] = {0.004f + 0.02f * u * t, 0.003f + 0.012f * t, 0.008f + 0.02f * v * t};
            auto set = [&](float r, float g, float b) { c[0] = r, c[1] = g, c[2] = b; };
            if (std::fabs(v - 0.62f) < 0.03f && u > 0.08f && u < 0.45f) set(3.0f, 0.002f, 0.05f);
            if (std::fabs(v - 0.62f) < 0.03f && u > 0.5f && u < 0.7f) set(0.01f, 2.5f, 0.004f);
            if (std::fabs(u - 0.8f) < 0.02f && v > 0.2f && v < 0.8f) set(0.03f, 0.2f, 4.0f);
            if (std::fabs(u - 0.2f) < 0.02f && v > 0.25f && v < 0.5f) set(2.0f, 0.01f, 1.8f);
            if (std::fabs(u - 0.35f) < 0.015f && std::fabs(v - 0.35f) < 0.03f)
                set(40.0f, 38.0f, 35.0f);
            if (u > 0.55f && u < 0.68f && v > 0.3f && v < 0.45f) set(120.0f, 90.0f, 60.0f);
            if (std::fabs(u - 0.45f) < 0.04f && std::fabs(v - 0.3f) < 0.06f)
                set(0.35f, 0.22f, 0.15f);
            if (v < 0.1f || v > 0.9f) set(0.0f, 0.0f, 0.0f);
            std::copy(c, c + 3, p);
            p[3] = 1.0f;
        }
    return f;
}

// The frame converted pixel by pixel in double precision by `convert`, rounded to float; alpha
// kept.
template <class Convert>
Floats converted(Floats const& frame, Convert convert) {
    Floats out = frame;
    for (std::size_t i = 0; i < frame.size(); i += 4) {
        double c[3] = {frame[i], frame[i + 1], frame[i + 2]};
        convert(c);
        for (int k = 0; k < 3; ++k)
            out[i + static_cast<std::size_t>(k)] = static_cast<float>(c[k]);
    }
    return out;
}

void times(Matrix const& m, double (&c)[3]) {
    double const r = row(m, 0, c[0], c[1], c[2]);
    double const g = row(m, 1, c[0], c[1], c[2]);
    double const b = row(m, 2, c[0], c[1], c[2]);
    c[0] = r, c[1] = g, c[2] = b;
}

// The working-space colour into the encoding, and back.
auto encodeInto(Encoding const& e) {
    return [&e](double(&c)[3]) {
        times(*e.fromWorking, c);
        for (double& x : c)
            x = e.encode(x);
    };
}
auto decodeFrom(Encoding const& e) {
    return [&e](double(&c)[3]) {
        for (double& x : c)
            x = e.decode(x);
        times(*e.toWorking, c);
    };
}

// The largest difference of two renders in code values, per pixel relative to the larger of
// the pixel's largest code value of `want` and 1e-6 (black). Alpha must match exactly.
double difference(Floats const& got, Floats const& want) {
    double worst = 0.0;
    for (std::size_t i = 0; i < got.size(); i += 4) {
        double scale = 1e-6;
        for (std::size_t k = 0; k < 3; ++k)
            scale = std::max(scale, std::fabs(static_cast<double>(want[i + k])));
        for (std::size_t k = 0; k < 3; ++k)
            worst =
                std::max(worst, std::fabs(static_cast<double>(got[i + k]) - want[i + k]) / scale);
        EXPECT_EQ(got[i + 3], want[i + 3]) << "alpha of pixel " << i / 4;
    }
    return worst;
}

Encoding const& published(int code) {
    return publishedEncodings()[static_cast<std::size_t>(code)];
}

class EncodingPrecision : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (HasFatalFailure()) return;
        source().regionOfDefinition = OfxRectD{0.0, 0.0, frameWidth, frameHeight};
        arguments.window = frameBounds;
    }

    // The frame rendered through the bundle with "space" set to `code`.
    Floats render(int code, Floats const& frame) {
        host::ImageLayout layout;
        layout.bounds = frameBounds;
        host::ClipImage& in = lendSource(layout);
        host::ClipImage& out = lendOutput(layout);
        for (int y = 0; y < frameHeight; ++y)
            std::copy_n(&frame[static_cast<std::size_t>(y * frameWidth) * 4], frameWidth * 4,
                        in.pixel(0, y));
        setInt("space", code);
        EXPECT_EQ(renderFrame(), kOfxStatOK) << "space " << code;
        Floats result(frame.size());
        for (int y = 0; y < frameHeight; ++y)
            std::copy_n(out.pixel(0, y), frameWidth * 4,
                        &result[static_cast<std::size_t>(y * frameWidth) * 4]);
        return result;
    }

    // The frame given in encoding `code` and rendered in it, against the same frame rendered in
    // `reference` (converted there from `code`) and converted back to `code`.
    double againstEquivalent(int code, int reference, Floats const& scene) {
        Encoding const& e = published(code);
        Encoding const& r = published(reference);
        Floats const encoded = converted(scene, encodeInto(e));
        Floats const direct = render(code, encoded);
        Floats const there = converted(encoded, [&](double(&c)[3]) {
            decodeFrom(e)(c);
            encodeInto(r)(c);
        });
        Floats const back = converted(render(reference, there), [&](double(&c)[3]) {
            decodeFrom(r)(c);
            encodeInto(e)(c);
        });
        return difference(direct, back);
    }
};

// The scene-referred encodings against Linear / Rec.2020 itself; the two display encodings,
// whose look differs (a display shoulder), sRGB against Rec.709 / Gamma 2.4. Every one within
// 1e-5 of its equivalent (about 1e-5 is what the effect's float maths leaves between two renders
// of frames a rounding apart), and DaVinci Intermediate no further than the other
// scene-referred encodings.
TEST_F(EncodingPrecision, EveryEncodingRendersAsItsEquivalentDoes) {
    Floats const scene = nightFrame();
    double worstOther = 0.0;
    double davinci = 0.0;
    for (int code : {2, 3, 4, 5, 1}) {
        int const reference = code == 1 ? 0 : 6;
        double const d = againstEquivalent(code, reference, scene);
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.3g", d);
        RecordProperty("difference_of_code_" + std::to_string(code), figure);
        EXPECT_LE(d, 1e-5) << published(code).name;
        if (code == 3)
            davinci = d;
        else if (code != 1)
            worstOther = std::max(worstOther, d);
    }
    EXPECT_LE(davinci, worstOther);
}

} // namespace
} // namespace corvane::test
