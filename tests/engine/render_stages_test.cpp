#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/image.h"
#include "encoding/transfer.h"
#include "engine/composite_pass.h"
#include "engine/context_pass.h"
#include "engine/decode_pass.h"
#include "engine/emission_pass.h"
#include "engine/pyramid.h"
#include "look/composite.h"
#include "look/light.h"
#include "look/look.h"
#include "look/params.h"

namespace corvane {
namespace {

float const nan = std::numeric_limits<float>::quiet_NaN();
float const inf = std::numeric_limits<float>::infinity();

Look lookFor(int space, int premultiplied) {
    Params p;
    p.space = space;
    p.premultiplied = premultiplied;
    return resolveLook(p);
}

// Brightness of a colour with the Rec.2020 luminance weights, as the context measures it.
float brightnessOf(float r, float g, float b) {
    float const y = 0.2627002f * r + 0.67799807f * g + 0.059301715f * b;
    return 0.5f * std::max(0.0f, y) + 0.5f * std::max(r, std::max(g, b));
}

void expectPixel(Pixel got, Pixel want) {
    auto near = [](float a, float b) { EXPECT_NEAR(a, b, 1e-6f * std::max(1.0f, std::abs(b))); };
    near(got.r, want.r);
    near(got.g, want.g);
    near(got.b, want.b);
    near(got.a, want.a);
}

// ---------------------------------------------------------------------------------------------
// Pass A

struct DecodeCase {
    char const* name;
    int space;
    int premultiplied;
    Pixel stored;
    Pixel linear;
};

TEST(DecodePass, NeutralisesNonFiniteSamplesAndUnpremultiplies) {
    std::vector<DecodeCase> const cases = {
        {"NaN red", 6, 0, {nan, 0.5f, 0.5f, 1.0f}, {0, 0, 0, 0}},
        {"NaN alpha", 6, 0, {0.5f, 0.5f, 0.5f, nan}, {0, 0, 0, 0}},
        {"infinite blue", 2, 1, {0.5f, 0.5f, inf, 1.0f}, {0, 0, 0, 0}},
        {"colour decoding to infinity keeps alpha",
         0,
         0,
         {1e38f, 0.0f, 0.0f, 0.5f},
         {0, 0, 0, 0.5f}},
        {"straight colour kept, alpha clamped",
         6,
         0,
         {0.3f, -0.2f, 7.0f, 1.5f},
         {0.3f, -0.2f, 7.0f, 1.0f}},
        {"negative alpha clamps to 0", 6, 0, {0.3f, 0.3f, 0.3f, -1.0f}, {0.3f, 0.3f, 0.3f, 0}},
        {"premultiplied half alpha", 6, 1, {0.2f, 0.4f, 0.1f, 0.5f}, {0.4f, 0.8f, 0.2f, 0.5f}},
        {"premultiplied alpha 0 is black", 6, 1, {5.0f, 5.0f, 5.0f, 0.0f}, {0, 0, 0, 0}},
        {"premultiplied alpha 1e-7 is black", 6, 1, {5.0f, 5.0f, 5.0f, 1e-7f}, {0, 0, 0, 1e-7f}},
        {"premultiplied alpha 2 is not divided",
         6,
         1,
         {0.5f, 0.25f, 0.125f, 2.0f},
         {0.5f, 0.25f, 0.125f, 1.0f}},
        {"division overflowing to infinity", 0, 1, {3e38f, 0.0f, 0.0f, 0.01f}, {0, 0, 0, 0.01f}},
        // Gamma 2.4 of 0.5 is 0.18946; the Rec.709 to working matrix has rows summing to 1.
        {"Rec.709 grey decodes to the same grey",
         0,
         0,
         {0.5f, 0.5f, 0.5f, 1.0f},
         {0.18946457f, 0.18946457f, 0.18946457f, 1.0f}},
    };
    for (DecodeCase const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> stored = {0.9f,       0.9f,       0.9f,       1.0f,
                                     c.stored.r, c.stored.g, c.stored.b, c.stored.a};
        // Two pixels at (5, 3) and (6, 3); the frame is the second one only.
        Image source{stored.data(), Rect{5, 3, 7, 4}, 32, 4};
        Pixel linear[1];
        decodeRow(source, Rect{6, 3, 7, 4}, lookFor(c.space, c.premultiplied), linear, 0);
        expectPixel(linear[0], c.linear);
    }
}

TEST(DecodePass, WritesItsOwnFrameRowFromTheFramesOrigin) {
    // Rows stored top-down: row y = 1 comes first in memory.
    std::vector<float> stored = {0.1f, 0.1f, 0.1f, 1.0f, 0.2f, 0.2f, 0.2f, 1.0f,
                                 0.3f, 0.3f, 0.3f, 1.0f, 0.4f, 0.4f, 0.4f, 1.0f};
    Image source{stored.data() + 8, Rect{0, 0, 2, 2}, -32, 4};
    Pixel linear[4] = {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}};
    decodeRow(source, Rect{0, 0, 2, 2}, lookFor(6, 0), linear, 1);
    expectPixel(linear[0], Pixel{9, 9, 9, 9});
    expectPixel(linear[1], Pixel{9, 9, 9, 9});
    expectPixel(linear[2], Pixel{0.1f, 0.1f, 0.1f, 1.0f});
    expectPixel(linear[3], Pixel{0.2f, 0.2f, 0.2f, 1.0f});
}

// Pass A decodes a register of pixels at a time, reading whole groups in place and the rest of
// a row (its last pixels, and pixels outside the source) through padded lanes. Every pixel must
// come out as it does alone in a one-pixel frame, whatever its place in the row, and equal the
// scalar steps with the scalar toLinear up to the lane curves' rounding.
TEST(DecodePass, EveryPixelDecodesAloneAsInTheRow) {
    std::vector<Pixel> const values = {
        {0.5f, 0.25f, 0.75f, 1.0f}, {nan, 0.5f, 0.5f, 1.0f},   {0.2f, 0.4f, 0.1f, 0.5f},
        {1e38f, 0.0f, 0.0f, 0.5f},  {0.3f, -0.2f, 7.0f, 1.5f}, {0.9f, 0.9f, 0.9f, 0.0f},
        {0.04f, 0.6f, 0.01f, 1.0f}, {0.5f, inf, 0.5f, 1.0f},   {0.1f, 0.2f, 0.3f, -1.0f},
        {3e38f, 0.0f, 0.0f, 0.01f}, {0.7f, 0.1f, 0.0f, 2.0f},
    };
    // Source columns 2 to 14 of a frame of columns 0 to 16: the frame's first two and last
    // two pixels lie outside the source and read as (0, 0, 0, 0).
    Rect const bounds{2, 5, 15, 6};
    std::vector<float> stored;
    for (std::int32_t x = bounds.x1; x < bounds.x2; ++x) {
        Pixel const& v = values[static_cast<std::size_t>(x) % values.size()];
        stored.insert(stored.end(), {v.r, v.g, v.b, v.a});
    }
    Image const source{stored.data(), bounds, 13 * 16, 4};
    Rect const frame{0, 5, 17, 6};
    for (int space : {0, 1, 3, 4, 6}) {
        for (int premultiplied : {0, 1}) {
            SCOPED_TRACE("space " + std::to_string(space) + " premultiplied " +
                         std::to_string(premultiplied));
            Look const look = lookFor(space, premultiplied);
            std::vector<Pixel> row(17);
            decodeRow(source, frame, look, row.data(), 0);
            for (std::int32_t x = 0; x < 17; ++x) {
                Pixel alone;
                decodeRow(source, Rect{x, 5, x + 1, 6}, look, &alone, 0);
                EXPECT_EQ(std::memcmp(&alone, &row[static_cast<std::size_t>(x)], sizeof alone), 0)
                    << "column " << x;
                // The scalar steps of pass A.
                Pixel const s = sample(source, x, 5);
                Pixel want{};
                if (std::isfinite(s.r) && std::isfinite(s.g) && std::isfinite(s.b) &&
                    std::isfinite(s.a)) {
                    float const a = std::min(1.0f, std::max(0.0f, s.a));
                    V3 c{s.r, s.g, s.b};
                    if (premultiplied != 0)
                        c = a > 1e-7f ? V3{c.r * (1.0f / a), c.g * (1.0f / a), c.b * (1.0f / a)}
                                      : V3{};
                    V3 const d = toLinear(c, space);
                    bool const ok = std::isfinite(d.r) && std::isfinite(d.g) && std::isfinite(d.b);
                    want = ok ? Pixel{d.r, d.g, d.b, a} : Pixel{0.0f, 0.0f, 0.0f, a};
                }
                Pixel const& got = row[static_cast<std::size_t>(x)];
                float const scale =
                    std::max({std::abs(want.r), std::abs(want.g), std::abs(want.b)});
                EXPECT_NEAR(got.r, want.r, 4e-6f * scale) << "column " << x;
                EXPECT_NEAR(got.g, want.g, 4e-6f * scale) << "column " << x;
                EXPECT_NEAR(got.b, want.b, 4e-6f * scale) << "column " << x;
                EXPECT_EQ(got.a, want.a) << "column " << x;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Context level and pass B

// A 3 x 2 frame of dim red pixels (far below the neutral gate, so the neutral measure is 0):
// the level-1 plane is 2 x 1 and its last column repeats the last frame column.
TEST(ContextLevel, AveragesTwoByTwoWithEdgeColumnsRepeated) {
    Rect const frame{10, 20, 13, 22};
    std::vector<Pixel> linear = {
        {0.1f, 0, 0, 1.0f}, {0.2f, 0, 0, 1.0f}, {0.4f, 0, 0, 0.5f}, // row 0
        {0.1f, 0, 0, 1.0f}, {0.2f, 0, 0, 0.0f}, {0.4f, 0, 0, 0.5f}, // row 1
    };
    Look const look = lookFor(6, 0);
    Plane3 plane;
    contextLevels(linear.data(), frame, frame, look, plane, {});
    ASSERT_EQ(plane.width, 2);
    ASSERT_EQ(plane.height, 1);
    EXPECT_FLOAT_EQ(plane.c0[0], 0.25f * (brightnessOf(0.1f, 0, 0) * 2 + brightnessOf(0.2f, 0, 0)));
    EXPECT_FLOAT_EQ(plane.c2[0], 0.75f);
    EXPECT_FLOAT_EQ(plane.c0[1], brightnessOf(0.4f, 0, 0) * 0.5f);
    EXPECT_FLOAT_EQ(plane.c2[1], 0.5f);
    EXPECT_EQ(plane.c1[0], 0.0f);
    EXPECT_EQ(plane.c1[1], 0.0f);
}

TEST(ContextLevel, PixelsOutsideThePictureCarryNoMeasures) {
    Rect const frame{0, 0, 4, 2};
    std::vector<Pixel> linear(8, Pixel{3.0f, 3.0f, 3.0f, 1.0f}); // bright neutral light
    Look const look = lookFor(6, 0);
    ASSERT_GT(neutralBright(linear[0], look), 0.5f);
    Plane3 plane;
    contextLevels(linear.data(), frame, Rect{2, 0, 4, 2}, look, plane, {});
    ASSERT_EQ(plane.width, 2);
    EXPECT_EQ(plane.c0[0], 0.0f);
    EXPECT_EQ(plane.c1[0], 0.0f);
    EXPECT_EQ(plane.c2[0], 0.0f);
    EXPECT_FLOAT_EQ(plane.c0[1], brightnessOf(3.0f, 3.0f, 3.0f));
    EXPECT_FLOAT_EQ(plane.c1[1], neutralBright(linear[0], look));
    EXPECT_FLOAT_EQ(plane.c2[1], 1.0f);
}

// The measures of one frame pixel, written as the context level defines them.
struct Measured {
    float brightness = 0.0f;
    float neutral = 0.0f;
    float weight = 0.0f;
};

Measured measuredAt(std::vector<Pixel> const& linear, Rect const& frame, Rect const& picture,
                    Look const& look, std::int32_t column, std::int32_t row) {
    if (!contains(picture, frame.x1 + column, frame.y1 + row)) return {};
    Pixel const p = linear[static_cast<std::size_t>(row * width(frame) + column)];
    float const r = std::max(p.r, 0.0f);
    float const g = std::max(p.g, 0.0f);
    float const b = std::max(p.b, 0.0f);
    return {std::min(brightnessOf(r, g, b), 1000000.0f) * p.a, neutralBright(p, look),
            std::min(1.0f, std::max(0.0f, p.a))};
}

// The level-1 plane sample by sample from the four positions of each, against contextLevels
// on a frame wide enough for several runs of columns, of odd width and height, with the
// picture's edges inside runs, and pixels of every kind: dark, bright neutral, coloured,
// negative, transparent and over-opaque.
TEST(ContextLevel, EverySampleIsTheMeanOfItsFourPixelsMeasures) {
    Rect const frame{-40, 7, 261, 14}; // 301 x 7
    Rect const picture{-3, 8, 210, 14};
    auto const w = static_cast<std::int32_t>(width(frame));
    auto const h = static_cast<std::int32_t>(height(frame));
    std::vector<Pixel> linear;
    for (std::int32_t i = 0; i < w * h; ++i) {
        auto const u = static_cast<float>((i * 7919) % 1000) / 1000.0f;
        auto const v = static_cast<float>((i * 104729) % 997) / 997.0f;
        switch (i % 5) {
        case 0:
            linear.push_back({0.05f * u, 0.04f * v, 0.03f, 1.0f});
            break;
        case 1:
            linear.push_back({8.0f * u, 8.0f * u, 8.0f * u, 1.0f});
            break;
        case 2:
            linear.push_back({4.0f * v, 0.2f * u, 0.1f, 0.5f + v});
            break;
        case 3:
            linear.push_back({-0.5f * u, 2.0f * v, 1.5f, v});
            break;
        default:
            linear.push_back({3.0f * u + 0.5f, 3.0f * u, 2.9f * u, -0.25f});
            break;
        }
    }
    for (float range : {0.0f, 0.6f, 1.0f}) {
        Params p;
        p.range = range;
        Look const look = resolveLook(p);
        Plane3 plane;
        contextLevels(linear.data(), frame, picture, look, plane, {});
        ASSERT_EQ(plane.width, 151);
        ASSERT_EQ(plane.height, 4);
        for (std::int32_t j = 0; j < plane.height; ++j) {
            for (std::int32_t i = 0; i < plane.width; ++i) {
                Measured m[4];
                for (int n = 0; n < 4; ++n)
                    m[n] =
                        measuredAt(linear, frame, picture, look, std::min(2 * i + (n & 1), w - 1),
                                   std::min(2 * j + (n >> 1), h - 1));
                auto const at = static_cast<std::size_t>(j * plane.width + i);
                ASSERT_EQ(plane.c0[at], 0.25f * ((m[0].brightness + m[1].brightness) +
                                                 (m[2].brightness + m[3].brightness)))
                    << i << "," << j;
                ASSERT_EQ(plane.c1[at],
                          0.25f * ((m[0].neutral + m[1].neutral) + (m[2].neutral + m[3].neutral)))
                    << i << "," << j;
                ASSERT_EQ(plane.c2[at],
                          0.25f * ((m[0].weight + m[1].weight) + (m[2].weight + m[3].weight)))
                    << i << "," << j;
            }
        }
    }
}

// The neutral measure skips neutralBright for pixels that are certainly below its gate: greys
// swept finely across the gate's lower edge must still measure exactly neutralBright.
TEST(ContextLevel, NeutralMeasureIsExactAcrossTheGatesLowerEdge) {
    for (float range : {0.0f, 0.37f, 1.0f}) {
        for (int thresholdSet : {0, 1}) {
            Params p;
            p.range = range;
            p.thresholdSet = thresholdSet;
            Look const look = resolveLook(p);
            // Grey brightness equals its level (the luminance weights sum to 1 within 1e-7).
            double const edge = 0.18 * std::exp2(look.neutralGate - 0.5 * look.gateWidth);
            std::vector<Pixel> linear;
            for (int k = -3000; k <= 3000; ++k) {
                auto const v = static_cast<float>(edge * (1.0 + 1e-6 * k));
                linear.push_back({v, v, v, 1.0f});
                linear.push_back({v, v, v, 1.0f});
            }
            // Two identical rows of pairs: each sample is one grey four times.
            linear.insert(linear.end(), linear.begin(), linear.end());
            auto const n = static_cast<std::int32_t>(linear.size() / 2);
            Rect const frame{0, 0, n, 2};
            Plane3 plane;
            contextLevels(linear.data(), frame, frame, look, plane, {});
            int above = 0;
            for (std::int32_t i = 0; i < plane.width; ++i) {
                float const want = neutralBright(linear[static_cast<std::size_t>(2 * i)], look);
                ASSERT_EQ(plane.c1[static_cast<std::size_t>(i)], want) << i;
                if (want > 0.0f) ++above;
            }
            // The sweep reaches both sides of the edge.
            EXPECT_GT(above, 100);
            EXPECT_LT(above, plane.width - 100);
        }
    }
}

// Where the blurred weight is at most 1e-4 the measures are the blurred values themselves.
TEST(ContextPass, DividesByTheWeightOnlyWhereThereIsWeight) {
    LevelRows rows;
    rows.width = 4;
    rows.height = 1;
    rows.c0 = {0.5f, 0.5f, 0.5f, 0.5f};
    rows.c1 = {0.2f, 0.2f, 0.2f, 0.2f};
    rows.c2 = {0.00005f, 0.00009f, 0.5f, 0.00011f};
    LevelTaps const tapsY = levelTaps(0, 1, 2); // one output row, all taps on level row 0
    ColumnTap const tap = columnTap(rows, tapsY, 0);
    ContextMeasures m[4];
    for (int fx = 0; fx < 4; ++fx)
        m[fx] = contextAt(rows, tap, fx);
    EXPECT_FLOAT_EQ(m[0].brightness, 0.5f);
    EXPECT_FLOAT_EQ(m[0].neutralShare, 0.2f);
    EXPECT_FLOAT_EQ(m[1].brightness, 0.5f);
    EXPECT_FLOAT_EQ(m[2].brightness, 1.0f);
    EXPECT_FLOAT_EQ(m[2].neutralShare, 0.4f);
    EXPECT_NEAR(m[3].brightness, 0.5f / 0.00011f, 1.0f);
    // A block at a time gives the same measures to the bit.
    float brightness[3];
    float neutral[3];
    float divisor[3];
    contextBlock(rows, tap, 1, 3, brightness, neutral, divisor);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(brightness[j], m[j + 1].brightness) << j;
        EXPECT_EQ(neutral[j], m[j + 1].neutralShare) << j;
    }
}

// Uniform light everywhere: a weighted mean of equal values is that value, whatever the blur.
TEST(ContextPass, MeasuresUniformLightAsItself) {
    Rect const frame{0, 0, 37, 23};
    Pixel const grey{0.6f, 0.6f, 0.6f, 0.8f}; // inside the neutral ramp
    std::vector<Pixel> linear(37 * 23, grey);
    Look const look = lookFor(6, 0);
    GlowBand band;
    band.level = 2;
    band.sigmaX = 3.0f;
    band.sigmaY = 2.0f;
    ContextField field;
    measureContext(linear.data(), frame, frame, look, band, {}, {}, field);
    ASSERT_EQ(field.rows.width, 37);
    ASSERT_EQ(field.tapsY.first.size(), 23u);
    float const expected = brightnessOf(0.6f, 0.6f, 0.6f);
    float const share = neutralBright(grey, look) / 0.8f;
    ASSERT_GT(share, 0.1f);
    ASSERT_LT(share, 0.9f);
    for (int fy = 0; fy < 23; ++fy) {
        ColumnTap const tap = columnTap(field.rows, field.tapsY, fy);
        for (int fx = 0; fx < 37; ++fx) {
            ContextMeasures const m = contextAt(field.rows, tap, fx);
            ASSERT_NEAR(m.brightness, expected, 1e-5f) << fx << "," << fy;
            ASSERT_NEAR(m.neutralShare, share, 1e-5f) << fx << "," << fy;
        }
    }
}

// Decoding two frame rows per row operation and measuring them at once leaves the linear
// frame and the context exactly as the two passes one after the other, for an odd height (the
// last operation has a single row), an odd width and a picture inside black bars.
TEST(ContextPass, DecodingAlongsideTheMeasurementChangesNothing) {
    Rect const frame{4, -3, 41, 30}; // 37 x 33
    Rect const picture{6, 0, 39, 27};
    std::vector<float> stored(static_cast<std::size_t>(37 * 33 * 4));
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] =
            i % 4 == 3 ? 1.0f : 0.05f + 0.9f * static_cast<float>((i * 7919) % 1000) / 1000.0f;
    Image const source{stored.data(), frame, 37 * 16, 4};
    Look const look = lookFor(0, 0);
    GlowBand band;
    band.level = 2;
    band.sigmaX = 2.0f;
    band.sigmaY = 3.0f;
    std::size_t const n = 37 * 33;

    std::vector<Pixel> apart(n);
    decodeFrame(source, frame, look, apart.data(), {});
    ContextField apartField;
    measureContext(apart.data(), frame, picture, look, band, {}, {}, apartField);

    std::vector<Pixel> together(n);
    ContextField togetherField;
    std::vector<Plane3> spent;
    decodeAndMeasureContext(source, frame, picture, look, band, {}, {}, together.data(),
                            togetherField, &spent);

    EXPECT_EQ(std::memcmp(apart.data(), together.data(), n * sizeof(Pixel)), 0);
    EXPECT_EQ(togetherField.rows.c0, apartField.rows.c0);
    EXPECT_EQ(togetherField.rows.c1, apartField.rows.c1);
    EXPECT_EQ(togetherField.rows.c2, apartField.rows.c2);
    EXPECT_EQ(togetherField.tapsY.first, apartField.tapsY.first);
    // The reduced planes handed back: levels 1 and 2 of the frame.
    ASSERT_EQ(spent.size(), 2u);
    EXPECT_EQ(spent[0].width, 19);
    EXPECT_EQ(spent[0].height, 17);
    EXPECT_EQ(spent[1].width, 10);
    EXPECT_EQ(spent[1].height, 9);
}

// ---------------------------------------------------------------------------------------------
// Pass C

TEST(EmissionPass, BlackBarsNeverEmit) {
    Rect const frame{0, 0, 4, 1};
    std::vector<Pixel> linear(4, Pixel{0.5f, 1.0f, 8.0f, 1.0f});
    // Context brightness 0.01 and no neutral light at every pixel.
    ContextField context;
    context.rows.width = 4;
    context.rows.height = 1;
    context.rows.c0 = {0.01f, 0.01f, 0.01f, 0.01f};
    context.rows.c1 = {0.0f, 0.0f, 0.0f, 0.0f};
    context.rows.c2 = {1.0f, 1.0f, 1.0f, 1.0f};
    context.tapsY = levelTaps(0, 1, 2);
    Look const look = lookFor(6, 0);
    ContextMeasures const m = contextAt(context.rows, columnTap(context.rows, context.tapsY, 0), 0);
    ASSERT_NEAR(m.brightness, 0.01f, 1e-8f);
    V3 const light = emission(linear[0], m.brightness, m.neutralShare, look);
    ASSERT_GT(light.b, 1.0f);
    Plane3 plane;
    emitFrame(linear.data(), context, frame, Rect{1, 0, 3, 1}, look, plane, {});
    ASSERT_EQ(plane.width, 4);
    ASSERT_EQ(plane.height, 1);
    for (std::size_t k : {std::size_t{0}, std::size_t{3}}) {
        EXPECT_EQ(plane.c0[k], 0.0f);
        EXPECT_EQ(plane.c1[k], 0.0f);
        EXPECT_EQ(plane.c2[k], 0.0f);
    }
    // Pass C emits four pixels at a time, within float rounding of the scalar emission.
    for (std::size_t k : {std::size_t{1}, std::size_t{2}}) {
        EXPECT_NEAR(plane.c0[k], light.r, 1e-5f * light.b);
        EXPECT_NEAR(plane.c1[k], light.g, 1e-5f * light.b);
        EXPECT_NEAR(plane.c2[k], light.b, 1e-5f * light.b);
    }
}

TEST(EmissionPass, BuildsTheFirstPyramidLevelsAsDownsampleWould) {
    // On an odd-sized frame, with the last row operation covering rows beyond the frame: the
    // emission plane is the one pass C writes without levels, and each level is the downsample
    // of the one below, bit for bit, in both boundary modes.
    Rect const frame{3, -2, 40, 21}; // 37 x 23
    std::vector<Pixel> linear;
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 37; ++x) {
            float const v = static_cast<float>((x * 7 + y * 3) % 11) * 0.8f;
            linear.push_back(Pixel{v, 0.5f * v, 2.0f * v, 1.0f});
        }
    }
    ContextField context;
    context.rows.width = 37;
    context.rows.height = 1;
    context.rows.c0.assign(37, 0.01f);
    context.rows.c1.assign(37, 0.0f);
    context.rows.c2.assign(37, 1.0f);
    context.tapsY = levelTaps(0, 23, 2);
    Look const look = lookFor(6, 0);
    Plane3 alone;
    emitFrame(linear.data(), context, frame, frame, look, alone, {});
    ASSERT_GT(*std::max_element(alone.c2.begin(), alone.c2.end()), 0.0f);
    for (int boundary : {boundaryExtend, boundaryBlack}) {
        SCOPED_TRACE(boundary);
        std::vector<Plane3> levels(2);
        Plane3 plane;
        emitFrame(linear.data(), context, frame, frame, look, plane, {}, {}, levels.data(), 2,
                  boundary);
        EXPECT_EQ(std::memcmp(plane.c0.data(), alone.c0.data(), alone.c0.size() * 4), 0);
        EXPECT_EQ(std::memcmp(plane.c2.data(), alone.c2.data(), alone.c2.size() * 4), 0);
        Plane3 below = alone;
        for (Plane3 const& level : levels) {
            Plane3 want;
            downsample(below, want, boundary, {});
            ASSERT_EQ(level.width, want.width);
            ASSERT_EQ(level.height, want.height);
            for (auto [got, expected] :
                 {std::pair{&level.c0, &want.c0}, std::pair{&level.c1, &want.c1},
                  std::pair{&level.c2, &want.c2}})
                EXPECT_EQ(std::memcmp(got->data(), expected->data(), expected->size() * 4), 0);
            below = std::move(want);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Pass D

// A source whose bounds leave out the frame's first two columns: pass D composites those
// pixels from (0, 0, 0, 0), as `sample` reads them, and never reads the memory before the
// source's first pixel (here two stale pixels of the host's buffer).
TEST(CompositePass, FramePixelsOutsideTheSourceReadAsTransparentBlack) {
    Rect const frame{0, 0, 10, 1};
    std::vector<Pixel> memory(10, Pixel{0.6f, 0.5f, 0.4f, 1.0f});
    memory[0] = memory[1] = Pixel{0.3f, 0.3f, 0.3f, 1.0f}; // stale, outside the bounds
    Image const source{&memory[2].r, Rect{2, 0, 10, 1}, 8 * std::int64_t{sizeof(Pixel)}, 4};
    std::vector<Pixel> linear(10, Pixel{0.8f, 0.6f, 0.45f, 1.0f});
    ContextField context;
    context.rows.width = 10;
    context.rows.height = 1;
    context.rows.c0.assign(10, 0.2f);
    context.rows.c1.assign(10, 0.0f);
    context.rows.c2.assign(10, 1.0f);
    context.tapsY = levelTaps(0, 1, 2);
    Params params;
    params.space = 2;
    params.mix = 0.5f;
    Look const look = resolveLook(params);
    GlowPlan plan; // no glow: only the source, its linear values and the grade
    CompositeInputs in;
    in.source = source;
    in.frame = frame;
    in.picture = frame;
    in.window = frame;
    in.linear = linear.data();
    in.context = &context;
    in.plan = &plan;
    in.look = &look;
    std::vector<Pixel> result(10);
    compositeRows(in, result.data(), 0, 1);
    ColumnTap const tap = columnTap(context.rows, context.tapsY, 0);
    for (std::int32_t x = 0; x < 10; ++x) {
        Pixel const src = sample(source, x, 0);
        Pixel const want = composite(src, linear[static_cast<std::size_t>(x)], {}, {}, {}, {},
                                     contextAt(context.rows, tap, x).brightness,
                                     (static_cast<float>(x) + 0.5f) / 10.0f, look);
        Pixel const got = result[static_cast<std::size_t>(x)];
        EXPECT_EQ(got.a, src.a) << "x " << x;
        EXPECT_NEAR(got.r, want.r, 1e-4f) << "x " << x;
        EXPECT_NEAR(got.g, want.g, 1e-4f) << "x " << x;
        EXPECT_NEAR(got.b, want.b, 1e-4f) << "x " << x;
    }
    EXPECT_EQ(result[0].a, 0.0f);
    EXPECT_EQ(result[2].a, 1.0f);
}

} // namespace
} // namespace corvane
