// Passes C and D run the light model a register of pixels at a time; these tests hold every
// pixel they write, at every instruction-set level, to the scalar functions applied to that pixel
// alone, on frames whose rows, pictures and windows start and end at every offset modulo eight.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/simd_level.h"

#include "base/image.h"
#include "engine/composite_pass.h"
#include "engine/context_pass.h"
#include "engine/emission_pass.h"
#include "engine/glow_layers.h"
#include "engine/plan.h"
#include "engine/spread_rows.h"
#include "look/composite.h"
#include "look/light.h"
#include "look/look.h"
#include "look/params.h"

namespace corvane {
namespace {

// Compares all four floats as raw memory, so 0.0 and -0.0 count as different. It serves the pixels
// that are copied or left zero, where no rounding is expected.
bool sameBits(Pixel a, Pixel b) {
    return std::memcmp(&a, &b, sizeof(Pixel)) == 0;
}

// The margin is absolute up to magnitude 1 and relative above it: a wanted 0.01 allows 1e-4, a
// wanted 50 allows 5e-3. Testing equality first lets equal infinities pass, since their difference
// is NaN; a NaN on either side fails.
bool close(float got, float want) {
    return got == want || std::fabs(got - want) <= 1e-4f * std::max(1.0f, std::fabs(want));
}

// A small night scene: a dark textured ground, saturated tubes (one in the last column, which
// pass C reaches through a padded group of lanes), a white lamp, a skin patch,
// and rows of bars at top and bottom, as code values in Rec.709 / Gamma 2.4.
std::vector<float> scene(int w, int h) {
    std::vector<float> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float* p = px.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                    static_cast<std::size_t>(x)) *
                                       4;
            float const t = 0.5f + 0.5f * std::sin(0.7f * static_cast<float>(x * 3 + y * 5));
            float r = 0.15f + 0.1f * t;
            float g = 0.16f + 0.08f * t;
            float b = 0.2f + 0.1f * t;
            // The patches are painted in order and a later one overwrites an earlier one. This
            // tube covers columns 5 to 29 of row 6, 25 pixels in all.
            if (y == 6 && x > 4 && x < 30) r = 1.6f, g = 0.3f, b = 0.9f;
            if (x == w - 1 && y > 3 && y < 20) r = 0.2f, g = 0.9f, b = 1.7f;
            if (x >= 20 && x < 23 && y >= 14 && y < 17) r = g = b = 1.5f;
            if (x >= 8 && x < 13 && y >= 12 && y < 18) r = 0.78f, g = 0.62f, b = 0.52f;
            // Painted last so that nothing shows in the bars. The two black rows at each end are
            // the rows that Stages leaves out of its picture rectangle.
            if (y < 2 || y >= h - 2) r = g = b = 0.0f;
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 1.0f;
        }
    }
    return px;
}

struct Setting {
    std::string name;
    int view;
    Rect window;
};

// Everything pass D reads, made by the passes before it.
struct Stages {
    // The order of the calls matters: decoding fills linear and context, emitFrame reads both,
    // blurGlow spreads the emission, and prepareBands then works on the blurred layers for this
    // window.
    Stages(Params const& params, Rect window_, SimdLevel level)
        : pixels(scene(w, h)), frame{0, 0, w, h}, picture{0, 2, w, h - 2}, window(window_),
          look(resolveLook(params)), linear(static_cast<std::size_t>(w * h)) {
        // The image points into the pixels vector, which must therefore stay alive and unresized.
        // A row takes 16 bytes per pixel, four floats, so 41 pixels give a stride of 656.
        source = Image{pixels.data(), frame, std::int64_t{w} * 16, 4};
        Geometry geometry;
        geometry.frame = frame;
        plan = planGlow(geometry, params);
        // The level under test reaches decoding and emission through this object; the glow calls
        // below are not given it.
        RenderThreads const threads{nullptr, level};
        decodeAndMeasureContext(source, frame, picture, look, plan.context, {}, threads,
                                linear.data(), context);
        emitFrame(linear.data(), context, frame, picture, look, emission, {}, threads);
        blurGlow(emission, plan, look, {}, layers);
        prepareBands(plan, frame, window, {}, layers);
    }

    // 41 is five groups of eight plus one, so the last column falls in a group that is mostly
    // padding.
    static constexpr int w = 41;
    static constexpr int h = 27;
    std::vector<float> pixels;
    Rect frame;
    Rect picture;
    Rect window;
    Look look;
    GlowPlan plan;
    Image source;
    std::vector<Pixel> linear;
    ContextField context;
    Plane3 emission;
    GlowLayers layers;
};

// Each test runs at every level this processor has.
class LanePasses : public ::testing::TestWithParam<SimdLevel> {
protected:
    // The suite is instantiated for every listed level, so one this processor lacks must be
    // skipped before the test body runs its instructions.
    void SetUp() override {
        if (!simdLevelAvailable(GetParam())) GTEST_SKIP() << "level not available here";
    }
};

// The expected value starts from the same linear pixels and context that the pass read, so a
// mismatch points to the emission step and not to decoding. Pixels outside the picture must come
// out as zero.
TEST_P(LanePasses, EmissionOfEveryPixelIsTheScalarEmission) {
    Params params;
    Stages const s(params, Rect{0, 0, Stages::w, Stages::h}, GetParam());
    int lit = 0;
    for (int fy = 0; fy < Stages::h; ++fy) {
        ColumnTap const tap = columnTap(s.context.rows, s.context.tapsY, fy);
        for (int fx = 0; fx < Stages::w; ++fx) {
            auto const k = static_cast<std::size_t>(fy * Stages::w + fx);
            V3 want{};
            if (contains(s.picture, fx, fy)) {
                ContextMeasures const m = contextAt(s.context.rows, tap, fx);
                want = emission(s.linear[k], m.brightness, m.neutralShare, s.look);
            }
            // Counts expected pixels, not produced ones, so a scene that emits nothing cannot pass
            // by comparing zeros with zeros.
            lit += want.r > 0.0f ? 1 : 0;
            EXPECT_TRUE(close(s.emission.c0[k], want.r) && close(s.emission.c1[k], want.g) &&
                        close(s.emission.c2[k], want.b))
                << "pixel (" << fx << ", " << fy << "): got (" << s.emission.c0[k] << ", "
                << s.emission.c1[k] << ", " << s.emission.c2[k] << "), want (" << want.r << ", "
                << want.g << ", " << want.b << ")";
        }
    }
    EXPECT_GT(lit, 20); // the tubes and the lamp emit
}

TEST_P(LanePasses, EveryCompositedPixelIsTheScalarComposite) {
    // Windows are half-open and may reach beyond the frame: the second is 46 by 31 pixels around a
    // 41 by 27 frame. The narrow ones have fewer columns than a group of eight.
    std::vector<Setting> const settings = {
        {"whole frame", 0, Rect{0, 0, Stages::w, Stages::h}},
        {"window past every edge", 0, Rect{-3, -1, Stages::w + 2, Stages::h + 3}},
        {"odd window inside", 0, Rect{5, 3, 18, 20}},
        {"one column", 0, Rect{7, 0, 8, Stages::h}},
        {"three columns, compare", 1, Rect{19, 4, 22, 25}},
        {"added light", 3, Rect{1, 1, 38, 26}},
        {"scene grade", 4, Rect{2, 0, 41, 27}},
        {"light sources", 2, Rect{0, 0, Stages::w, Stages::h}},
    };
    for (Setting const& setting : settings) {
        Params params;
        params.view = setting.view;
        Stages const s(params, setting.window, GetParam());
        CompositeInputs in;
        in.source = s.source;
        in.frame = s.frame;
        in.picture = s.picture;
        in.window = s.window;
        in.linear = s.linear.data();
        in.context = &s.context;
        in.emission = &s.emission;
        in.glow = &s.layers;
        in.plan = &s.plan;
        in.look = &s.look;
        auto const ww = static_cast<int>(width(s.window));
        auto const wh = static_cast<int>(height(s.window));
        std::vector<Pixel> result(static_cast<std::size_t>(ww * wh));
        compositeRows(in, result.data(), 0, wh, GetParam());

        // The last two arguments are the picture's columns counted from the window's left edge and
        // clipped to the window. For the window starting at -3 they are 3 and 44.
        SpreadRows spread(s.layers, s.emission, s.plan, s.frame, s.window, 0, wh,
                          std::max(0, s.picture.x1 - s.window.x1),
                          std::min(ww, s.picture.x2 - s.window.x1));
        // Stops a setting after five bad pixels, so that one broken pass does not flood the log.
        int failures = 0;
        for (int r = 0; r < wh && failures < 5; ++r) {
            int const y = s.window.y1 + r;
            for (int c = 0; c < ww && failures < 5; ++c) {
                int const x = s.window.x1 + c;
                Pixel const got = result[static_cast<std::size_t>(r * ww + c)];
                // A pixel outside the frame keeps this zero value, alpha included, and must match
                // it bit for bit.
                Pixel want{};
                bool exact = true;
                if (contains(s.picture, x, y)) {
                    auto const k = static_cast<std::size_t>(y * Stages::w + x);
                    SpreadBlock block;
                    // Takes window coordinates, unlike the index k above, which counts over the
                    // whole frame. Only one pixel is requested, so the values are read from lane 0
                    // of each channel.
                    spread.block(r, c, 1, block);
                    ContextMeasures const m =
                        contextAt(s.context.rows, columnTap(s.context.rows, s.context.tapsY, y), x);
                    // The horizontal position is the pixel centre as a fraction of the frame
                    // width, 0.5 / 41 for column 0. It uses x rather than c, so it does not depend
                    // on the window.
                    want = composite(
                        sample(s.source, x, y), s.linear[k],
                        V3{s.emission.c0[k], s.emission.c1[k], s.emission.c2[k]},
                        V3{block.rim[0][0], block.rim[1][0], block.rim[2][0]},
                        V3{block.glow[0][0], block.glow[1][0], block.glow[2][0]},
                        V3{block.atmosphere[0][0], block.atmosphere[1][0], block.atmosphere[2][0]},
                        m.brightness, (static_cast<float>(x) + 0.5f) / Stages::w, s.look);
                    exact = false;
                } else if (contains(s.frame, x, y)) {
                    want = sample(s.source, x, y);
                }
                // Alpha must match exactly even where the colours are allowed a margin.
                bool const ok = exact ? sameBits(got, want)
                                      : close(got.r, want.r) && close(got.g, want.g) &&
                                            close(got.b, want.b) && got.a == want.a;
                if (ok) continue;
                ++failures;
                ADD_FAILURE() << setting.name << ", pixel (" << x << ", " << y << "): got ("
                              << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                              << "), want (" << want.r << ", " << want.g << ", " << want.b << ", "
                              << want.a << ")";
            }
        }
    }
}

// The generator puts the level's name in each test's name, so a failure shows which instruction
// set produced it.
INSTANTIATE_TEST_SUITE_P(EveryLevel, LanePasses, ::testing::ValuesIn(allSimdLevels),
                         [](auto const& level) { return std::string(simdLevelName(level.param)); });

} // namespace
} // namespace corvane
