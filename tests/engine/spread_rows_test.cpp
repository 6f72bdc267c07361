#include "engine/spread_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/glow_layers.h"
#include "engine/plan.h"
#include "engine/pyramid.h"
#include "look/look.h"
#include "look/params.h"
#include "plane_fixture.h"

namespace corvane {
namespace {

// An emission plane with structure at every scale: a smooth wash, a few hot spots and values
// that differ from pixel to pixel, so that any misplaced row, column or tap shows.
Plane3 emissionPlane(int width, int height) {
    return test::makePlane(width, height, [](int x, int y) {
        float const wash = 0.1f + 0.05f * std::sin(0.3f * static_cast<float>(x)) +
                           0.04f * std::cos(0.2f * static_cast<float>(y));
        float const spot = (x % 11 == 3 && y % 7 == 2) ? 5.0f : 0.0f;
        return test::Sample{wash + spot + 0.001f * static_cast<float>((x * 31 + y * 17) % 13),
                            0.5f * wash + 0.25f * spot,
                            (x + y) % 5 == 0 ? 2.0f : 0.01f * static_cast<float>(x)};
    });
}

// Black except for a few lights, one of them at the frame's corner, and a negative zero: most
// blocks of the full-resolution blurs have nothing to sum, the rest must still be exact.
Plane3 sparseEmissionPlane(int width, int height) {
    Plane3 p = emissionPlane(width, height);
    std::fill(p.c0.begin(), p.c0.end(), 0.0f);
    std::fill(p.c1.begin(), p.c1.end(), 0.0f);
    std::fill(p.c2.begin(), p.c2.end(), 0.0f);
    auto light = [&](int x, int y, float r, float g, float b) {
        std::size_t const k = static_cast<std::size_t>(y * width + x);
        p.c0[k] = r;
        p.c1[k] = g;
        p.c2[k] = b;
    };
    light(0, 0, 3.0f, 1.0f, 0.5f);
    light(20, 17, 0.0f, 2.0f, 0.0f);
    light(width - 1, height / 2, 1.0f, 1.0f, 4.0f);
    light(40, height - 1, -0.0f, 0.0f, 0.0f);
    return p;
}

// A rim, one band at full resolution and three reduced ones of both kinds.
GlowPlan testPlan() {
    GlowPlan plan;
    plan.glowOn = true;
    plan.rim.sigmaX = 1.7f;
    plan.rim.sigmaY = 2.3f;
    plan.bands[0] = GlowBand{0, 0, 0.3f, BandKind::glow, 0, 1.2f, 0.8f};
    plan.bands[1] = GlowBand{0, 0, 0.5f, BandKind::glow, 1, 2.0f, 1.4f};
    plan.bands[2] = GlowBand{0, 0, 0.7f, BandKind::atmosphere, 2, 1.5f, 2.5f};
    plan.bands[3] = GlowBand{0, 0, 0.9f, BandKind::atmosphere, 3, 3.0f, 1.0f};
    plan.bandCount = 4;
    plan.maxLevel = 3;
    return plan;
}

float at(Plane3 const& p, int x, int y, int channel) {
    std::size_t const k = static_cast<std::size_t>(y * p.width + x);
    return channel == 0 ? p.c0[k] : channel == 1 ? p.c1[k] : p.c2[k];
}

float channelOf(V3 v, int channel) {
    return channel == 0 ? v.r : channel == 1 ? v.g : v.b;
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The stored layers, built with the pyramid filters exactly as a render that keeps every
// layer would: the reference the runs of rows must reproduce bit for bit.
struct StoredLayers {
    Plane3 rim;
    Plane3 full0;
    std::array<LevelRows, 4> rows;
    std::array<LevelTaps, 4> tapsY;
};

StoredLayers storedLayers(Plane3 const& emission, GlowPlan const& plan, int boundary,
                          Rect const& frame, Rect const& window) {
    StoredLayers s;
    Plane3 scratch;
    blur(emission, s.rim, scratch, plan.rim.sigmaX, plan.rim.sigmaY, boundary, {}, 3.0f);
    blur(emission, s.full0, scratch, plan.bands[0].sigmaX, plan.bands[0].sigmaY, boundary, {},
         4.0f);
    std::vector<Plane3> pyramid(4);
    downsample(emission, pyramid[1], boundary, {});
    downsample(pyramid[1], pyramid[2], boundary, {});
    downsample(pyramid[2], pyramid[3], boundary, {});
    for (std::size_t i = 1; i < 4; ++i) {
        GlowBand const& band = plan.bands[i];
        Plane3 blurred;
        blur(pyramid[static_cast<std::size_t>(band.level)], blurred, scratch, band.sigmaX,
             band.sigmaY, boundary, {}, 4.0f);
        int const factor = 1 << band.level;
        s.tapsY[i] = levelTaps(window.y1 - frame.y1, static_cast<int>(height(window)), factor);
        resampleRows(blurred,
                     levelTaps(window.x1 - frame.x1, static_cast<int>(width(window)), factor),
                     s.rows[i], {});
    }
    return s;
}

// Runs of every length, at every offset and with column ranges that start and end anywhere
// inside the frame, give the stored layers' values exactly, with both boundary modes, a window
// that starts inside the frame and a frame whose origin is not (0, 0).
TEST(SpreadRows, RunsOfRowsGiveExactlyTheStoredLayers) {
    Rect const frame{-3, 7, 50, 48}; // 53 x 41
    Rect const window{2, 11, 47, 46};
    GlowPlan const plan = testPlan();
    for (int boundary : {boundaryExtend, boundaryBlack}) {
        for (bool sparse : {false, true}) {
            SCOPED_TRACE(boundary);
            SCOPED_TRACE(sparse ? "sparse" : "dense");
            Plane3 const emission = sparse ? sparseEmissionPlane(53, 41) : emissionPlane(53, 41);
            Look look = resolveLook(Params{});
            look.boundary = boundary;
            look.cores = 0.5f;
            GlowLayers layers;
            blurGlow(emission, plan, look, {}, layers);
            prepareBands(plan, frame, window, {}, layers);
            StoredLayers const stored = storedLayers(emission, plan, boundary, frame, window);

            auto const h = static_cast<std::int32_t>(height(window));
            struct Run {
                std::int32_t first, end, firstColumn, endColumn;
            };
            for (Run run : {Run{0, 1, 0, 45}, Run{0, 35, 0, 45}, Run{3, 10, 7, 30},
                            Run{30, 35, 44, 45}, Run{17, 18, 0, 1}, Run{h - 4, h, 5, 45}}) {
                SpreadRows spread(layers, emission, plan, frame, window, run.first, run.end,
                                  run.firstColumn, run.endColumn);
                SpreadBlock block;
                for (std::int32_t r = run.first; r < run.end; ++r) {
                    std::int32_t const fy = r + window.y1 - frame.y1;
                    // Blocks of every width, including ones that end inside the run.
                    for (std::int32_t c0 = run.firstColumn; c0 < run.endColumn; c0 += 13) {
                        std::int32_t const n = std::min(13, run.endColumn - c0);
                        spread.block(r, c0, n, block);
                        for (std::int32_t j = 0; j < n; ++j) {
                            std::int32_t const c = c0 + j;
                            std::int32_t const fx = c + window.x1 - frame.x1;
                            for (int ch = 0; ch < 3; ++ch) {
                                auto const chan = static_cast<std::size_t>(ch);
                                float glow = 0.0f;
                                float atmosphere = 0.0f;
                                glow += at(stored.full0, fx, fy, ch) * plan.bands[0].weight;
                                glow += channelOf(readColumn(stored.rows[1], stored.tapsY[1], r, c),
                                                  ch) *
                                        plan.bands[1].weight;
                                atmosphere +=
                                    channelOf(readColumn(stored.rows[2], stored.tapsY[2], r, c),
                                              ch) *
                                    plan.bands[2].weight;
                                atmosphere +=
                                    channelOf(readColumn(stored.rows[3], stored.tapsY[3], r, c),
                                              ch) *
                                    plan.bands[3].weight;
                                ASSERT_TRUE(
                                    sameBits(block.rim[chan][j], at(stored.rim, fx, fy, ch)))
                                    << "rim at " << c << "," << r;
                                ASSERT_TRUE(sameBits(block.glow[chan][j], glow))
                                    << "glow at " << c << "," << r;
                                ASSERT_TRUE(sameBits(block.atmosphere[chan][j], atmosphere))
                                    << "atmosphere at " << c << "," << r;
                            }
                        }
                    }
                }
            }
        }
    }
}

// Without cores the rim block is black; the bands still arrive.
TEST(SpreadRows, NoRimWithoutCores) {
    Rect const frame{0, 0, 40, 30};
    Plane3 const emission = emissionPlane(40, 30);
    GlowPlan const plan = testPlan();
    Look look = resolveLook(Params{});
    look.cores = 0.0f;
    GlowLayers layers;
    blurGlow(emission, plan, look, {}, layers);
    prepareBands(plan, frame, frame, {}, layers);
    SpreadRows spread(layers, emission, plan, frame, frame, 10, 12, 0, 40);
    SpreadBlock block;
    spread.block(11, 0, 40, block);
    for (std::size_t ch = 0; ch < 3; ++ch) {
        for (std::size_t j = 0; j < 40; ++j) {
            EXPECT_EQ(block.rim[ch][j], 0.0f);
            EXPECT_GT(block.glow[ch][j], 0.0f);
            EXPECT_GT(block.atmosphere[ch][j], 0.0f);
        }
    }
}

} // namespace
} // namespace corvane
