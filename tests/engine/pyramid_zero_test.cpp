// The blur writes blocks whose inputs are all +0 as +0 without summing them. These tests hold
// it, bit for bit, to a plain blur that sums every output with the same taps in the same order,
// on sparse planes holding -0, denormals, NaN and infinities, in both boundary modes, at sizes
// that are not multiples of the block width and with reaches beyond the plane.
#include "base/simd_level.h"
#include "engine/plan.h"
#include "engine/pyramid.h"
#include "plane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace {

using test::at;
using test::makePlane;
using test::Sample;

std::function<bool()> const noAbort;

float const nan = std::numeric_limits<float>::quiet_NaN();
float const inf = std::numeric_limits<float>::infinity();
float const denormal = std::numeric_limits<float>::denorm_min() * 7.0f;

// One channel of a width x height plane, read with the boundary beyond its edges along one
// axis at a time.
struct ChannelView {
    std::vector<float> const* values;
    int width;
    int height;
    bool black;

    float atX(int x, int y) const {
        if (x < 0 || x >= width) {
            if (black) return 0.0f;
            x = x < 0 ? 0 : width - 1;
        }
        return (*values)[at(width, x, y)];
    }
    float atY(int x, int y) const {
        if (y < 0 || y >= height) {
            if (black) return 0.0f;
            y = y < 0 ? 0 : height - 1;
        }
        return (*values)[at(width, x, y)];
    }
};

// Every output summed: taps[0] x the sample, then taps[k] x (the sample k before + the sample
// k after) for k = 1, 2, ..., first along rows, then along the columns of that result.
std::vector<float> referenceChannel(std::vector<float> const& source, int width, int height,
                                    bool black, std::vector<float> const& tapsX,
                                    std::vector<float> const& tapsY) {
    auto const n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<float> rows(n);
    ChannelView const in{&source, width, height, black};
    auto const rX = static_cast<int>(tapsX.size()) - 1;
    auto const rY = static_cast<int>(tapsY.size()) - 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float acc = tapsX[0] * in.atX(x, y);
            for (int k = 1; k <= rX; ++k)
                acc += tapsX[static_cast<std::size_t>(k)] * (in.atX(x - k, y) + in.atX(x + k, y));
            rows[at(width, x, y)] = acc;
        }
    }
    std::vector<float> out(n);
    ChannelView const mid{&rows, width, height, black};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float acc = tapsY[0] * mid.atY(x, y);
            for (int k = 1; k <= rY; ++k)
                acc += tapsY[static_cast<std::size_t>(k)] * (mid.atY(x, y - k) + mid.atY(x, y + k));
            out[at(width, x, y)] = acc;
        }
    }
    return out;
}

std::vector<float> values(Channel const& c) {
    return {c.begin(), c.end()};
}

struct Blur {
    float sigmaX;
    float sigmaY;
    float truncation;
    int boundary;
};

std::string describe(Blur const& b) {
    return "sigma " + std::to_string(b.sigmaX) + " x " + std::to_string(b.sigmaY) +
           (b.boundary == boundaryExtend ? ", extend" : ", black");
}

// Blurs `source` on `threads` into a target and scratch that already hold NaN at the source's
// size (so a sample left unwritten, or read before it is written, shows), and expects every
// sample of every channel to have the reference's bits (any NaN for a NaN).
void expectReferenceBits(Plane3 const& source, Blur const& b, PassThreads const& threads) {
    std::vector<float> const tapsX = gaussianTaps(b.sigmaX, b.truncation);
    std::vector<float> const tapsY = gaussianTaps(b.sigmaY, b.truncation);
    auto poisoned = [&] {
        return makePlane(source.width, source.height, [](int, int) {
            return Sample{nan, nan, nan};
        });
    };
    Plane3 target = poisoned();
    Plane3 scratch = poisoned();
    blur(source, target, scratch, b.sigmaX, b.sigmaY, b.boundary, noAbort, b.truncation, threads);
    ASSERT_EQ(target.width, source.width);
    ASSERT_EQ(target.height, source.height);
    bool const black = b.boundary != boundaryExtend;
    Channel const* in[3] = {&source.c0, &source.c1, &source.c2};
    Channel const* out[3] = {&target.c0, &target.c1, &target.c2};
    for (std::size_t c = 0; c < 3; ++c) {
        std::vector<float> const want =
            referenceChannel(values(*in[c]), source.width, source.height, black, tapsX, tapsY);
        ASSERT_EQ(out[c]->size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            float const got = (*out[c])[i];
            if (std::isnan(want[i]) && std::isnan(got)) continue;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want[i]))
                << "channel " << c << ", sample (" << i % static_cast<std::size_t>(source.width)
                << ", " << i / static_cast<std::size_t>(source.width) << "): " << got
                << " instead of " << want[i];
        }
    }
}

PassThreads const oneThread{1, {}};
PassThreads const eightThreads{8, {}};

// A plane of +0 with lights and special values spread over it in separate blocks: lit pixels
// in one or all channels, -0, a denormal, an infinity and a NaN far from the lights (and a
// negative value, whose blur is negative), placed by fractions of the plane's size.
Plane3 sparsePlane(int width, int height) {
    Plane3 p = makePlane(width, height, [](int, int) { return Sample{0.0f, 0.0f, 0.0f}; });
    auto put = [&](double u, double v, std::size_t channel, float value) {
        int const x = std::min(width - 1, static_cast<int>(u * width));
        int const y = std::min(height - 1, static_cast<int>(v * height));
        Channel* c[3] = {&p.c0, &p.c1, &p.c2};
        (*c[channel])[at(width, x, y)] = value;
    };
    put(0.1, 0.1, 0, 4.0f);
    put(0.1, 0.1, 1, 2.0f);
    put(0.1, 0.1, 2, 1.0f);
    put(0.45, 0.2, 2, 3.0f);
    put(0.7, 0.35, 1, -0.0f);
    put(0.3, 0.6, 0, denormal);
    put(0.95, 0.5, 1, -1.5f);
    put(0.05, 0.95, 2, inf);
    put(0.9, 0.9, 0, nan);
    put(0.55, 0.75, 1, -0.0f);
    put(0.55, 0.75, 2, -0.0f);
    return p;
}

TEST(BlurZeroBlocks, SparsePlanesMatchTheFullSumsBitForBit) {
    struct Size {
        int width;
        int height;
    };
    std::vector<Size> const sizes = {{1, 1},   {1, 37},  {45, 1},   {31, 33},  {32, 32},
                                     {33, 70}, {97, 41}, {130, 67}, {300, 120}};
    std::vector<Blur> const blurs = {
        {0.0f, 0.0f, 4.0f, boundaryExtend},  {2.5f, 2.5f, 3.0f, boundaryExtend},
        {2.5f, 2.5f, 3.0f, boundaryBlack},   {6.5f, 1.2f, 4.0f, boundaryExtend},
        {1.2f, 6.5f, 4.0f, boundaryBlack},   {20.0f, 14.0f, 4.0f, boundaryExtend},
        {20.0f, 14.0f, 4.0f, boundaryBlack}, {0.0f, 9.0f, 4.0f, boundaryBlack},
    };
    for (Size const& s : sizes) {
        Plane3 const source = sparsePlane(s.width, s.height);
        for (Blur const& b : blurs) {
            SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + ", " +
                         describe(b));
            expectReferenceBits(source, b, oneThread);
            expectReferenceBits(source, b, eightThreads);
        }
    }
}

TEST(BlurZeroBlocks, EveryLevelAndTheSplitPassesMatchTheFullSums) {
    // The blur's two passes taken apart and run row by row in reverse order, at every
    // instruction-set level this processor has: still the reference's bits.
    std::vector<Blur> const blurs = {
        {2.5f, 2.5f, 3.0f, boundaryExtend},
        {6.5f, 1.2f, 4.0f, boundaryBlack},
        {20.0f, 14.0f, 4.0f, boundaryExtend},
    };
    for (SimdLevel level : {SimdLevel::sse2, SimdLevel::avx2}) {
        if (!simdLevelAvailable(level)) continue;
        for (auto [width, height] : {std::pair{97, 41}, std::pair{130, 67}, std::pair{64, 9}}) {
            for (bool dense : {false, true}) {
                // Dense: different values everywhere except in a band of +0 rows and a run of +0
                // columns, so that every pair of samples in a sum counts.
                Plane3 const source =
                    dense ? makePlane(
                                width, height,
                                [](int x, int y) {
                                    bool const zero = (y >= 10 && y < 20) || (x >= 40 && x < 80);
                                    float const v = static_cast<float>((x * 37 + y * 101) % 89);
                                    return zero ? Sample{0.0f, 0.0f, 0.0f}
                                                : Sample{v * 0.37f, 1.0f / (v + 1.0f), v - 40.0f};
                                })
                          : sparsePlane(width, height);
                for (Blur const& b : blurs) {
                    SCOPED_TRACE(std::string(simdLevelName(level)) + ", " + std::to_string(width) +
                                 " x " + std::to_string(height) +
                                 (dense ? " dense, " : " sparse, ") + describe(b));
                    Plane3 target = makePlane(width, height, [](int, int) {
                        return Sample{nan, nan, nan};
                    });
                    Plane3 scratch = target;
                    SeparableBlur job(source, target, scratch, b.sigmaX, b.sigmaY, b.boundary,
                                      b.truncation, level);
                    ASSERT_EQ(job.height(), height);
                    for (int y = height - 1; y >= 0; --y)
                        job.rows(y);
                    job.finishRows();
                    for (int y = height - 1; y >= 0; --y)
                        job.columns(y);
                    std::vector<float> const tapsX = gaussianTaps(b.sigmaX, b.truncation);
                    std::vector<float> const tapsY = gaussianTaps(b.sigmaY, b.truncation);
                    Channel const* in[3] = {&source.c0, &source.c1, &source.c2};
                    Channel const* out[3] = {&target.c0, &target.c1, &target.c2};
                    for (std::size_t c = 0; c < 3; ++c) {
                        std::vector<float> const want =
                            referenceChannel(values(*in[c]), width, height,
                                             b.boundary != boundaryExtend, tapsX, tapsY);
                        for (std::size_t i = 0; i < want.size(); ++i) {
                            float const got = (*out[c])[i];
                            if (std::isnan(want[i]) && std::isnan(got)) continue;
                            ASSERT_EQ(std::bit_cast<std::uint32_t>(got),
                                      std::bit_cast<std::uint32_t>(want[i]))
                                << "channel " << c << ", sample " << i;
                        }
                    }
                }
            }
        }
    }
}

TEST(BlurZeroBlocks, ALoneSampleAtEveryPositionAroundTheBlocks) {
    // One non-zero sample moved over every column (then every row) of a plane, for reaches that
    // end inside a block, on its last column and beyond it: the blocks it reaches must be summed
    // and all others must be +0, whichever block it is in.
    struct Case {
        float value;
        Blur blur;
    };
    std::vector<Case> const cases = {
        {1.0f, {0.875f, 0.875f, 4.0f, boundaryExtend}},    // reach 4: 64 + 31 + 4 = 99
        {1.0f, {2.5f, 2.5f, 3.0f, boundaryExtend}},        // reach 8
        {-0.0f, {0.0f, 0.0f, 4.0f, boundaryBlack}},        // reach 0: -0 must stay -0
        {denormal, {3.875f, 3.875f, 4.0f, boundaryBlack}}, // reach 16
        {nan, {7.6f, 7.6f, 4.0f, boundaryExtend}},         // reach 31
        {inf, {8.0f, 8.0f, 4.0f, boundaryBlack}},          // reach 33
    };
    for (Case const& c : cases) {
        for (int along = 0; along < 2; ++along) {
            int const length = 99;
            int const width = along == 0 ? length : 3;
            int const height = along == 0 ? 3 : length;
            for (int i = 0; i < length; ++i) {
                SCOPED_TRACE(describe(c.blur) + ", value " + std::to_string(c.value) + " at " +
                             (along == 0 ? "column " : "row ") + std::to_string(i));
                Plane3 const source = makePlane(width, height, [&](int x, int y) {
                    bool const lit = along == 0 ? x == i && y == 1 : y == i && x == 1;
                    return lit ? Sample{0.0f, c.value, 0.0f} : Sample{0.0f, 0.0f, 0.0f};
                });
                expectReferenceBits(source, c.blur, oneThread);
                if (HasFatalFailure()) return;
            }
        }
    }
}

TEST(BlurZeroBlocks, ExtendedEdgesCarryANonZeroBorderIntoTheOuterBlocks) {
    // Only the first column and the last row are lit: with an extended boundary every output
    // within the reach of an edge sums copies of them, so those blocks must not be skipped;
    // with a black boundary the outputs beyond the reach are +0.
    for (int boundary : {boundaryExtend, boundaryBlack}) {
        Plane3 const source = makePlane(150, 90, [](int x, int y) {
            return x == 0 || y == 89 ? Sample{0.5f, 1.0f, 2.0f} : Sample{0.0f, 0.0f, 0.0f};
        });
        Blur const b{12.0f, 12.0f, 4.0f, boundary};
        SCOPED_TRACE(describe(b));
        expectReferenceBits(source, b, eightThreads);
    }
}

TEST(BlurZeroBlocks, ReachBeyondThePlaneInEveryDirection) {
    // Reaches of 41 and 57 samples on planes smaller than them, lit in one corner: every output
    // sums the light, clamped or dropped at each edge.
    for (int boundary : {boundaryExtend, boundaryBlack}) {
        for (int size : {3, 31, 40}) {
            Plane3 const source = makePlane(size, size + 2, [&](int x, int y) {
                return x == size - 1 && y == 0 ? Sample{1.0f, -0.0f, denormal}
                                               : Sample{0.0f, 0.0f, 0.0f};
            });
            Blur const b{10.0f, 14.0f, 4.0f, boundary};
            SCOPED_TRACE(std::to_string(size) + ", " + describe(b));
            expectReferenceBits(source, b, eightThreads);
        }
    }
}

TEST(BlurZeroBlocks, AllZeroPlaneGivesPositiveZeroEverywhere) {
    Plane3 const source = makePlane(77, 50, [](int, int) { return Sample{0.0f, 0.0f, 0.0f}; });
    for (int boundary : {boundaryExtend, boundaryBlack}) {
        Plane3 target = makePlane(77, 50, [](int, int) { return Sample{nan, -0.0f, 1.0f}; });
        Plane3 scratch;
        blur(source, target, scratch, 5.0f, 5.0f, boundary, noAbort, 4.0f, eightThreads);
        for (Channel const* c : {&target.c0, &target.c1, &target.c2})
            for (float v : *c)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(v), 0u);
    }
}

} // namespace
} // namespace corvane
