// blurGlow shares its passes among the levels and bands of the emission pyramid; each band must
// still be exactly the blur of its level of successive downsamples, whichever levels the caller
// built beforehand and however many threads take part.
#include "engine/glow_layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "engine/parallel.h"
#include "engine/plan.h"
#include "engine/pyramid.h"
#include "engine/row_pass.h"
#include "look/look.h"
#include "look/params.h"
#include "plane_fixture.h"

namespace corvane {
namespace {

bool sameBits(Channel const& a, Channel const& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(GlowLayers, EveryBandIsTheBlurOfItsLevelWhateverSharesItsPasses) {
    // 800 x 700: levels 1 and 2 are large enough for passes of their own rows, 3 and 4 are not,
    // so the bands' blurs, the reduction to level 2 and the small levels share passes.
    int const w = 800;
    int const h = 700;
    Plane3 const emission = test::makePlane(w, h, [](int x, int y) {
        float const wash = 0.1f + 0.05f * std::sin(0.3f * static_cast<float>(x)) +
                           0.04f * std::cos(0.2f * static_cast<float>(y));
        float const spot = (x % 97 == 3 && y % 61 == 2) || x == w - 1 ? 5.0f : 0.0f;
        bool const dark = y > 300 && y < 500;
        return test::Sample{dark ? 0.0f : wash + spot, dark ? 0.0f : 0.5f * wash, spot};
    });
    GlowPlan plan;
    plan.glowOn = true;
    plan.rim.sigmaX = 1.7f;
    plan.rim.sigmaY = 2.3f;
    plan.bands[0] = GlowBand{0, 0, 0.5f, BandKind::glow, 1, 2.0f, 1.4f};
    plan.bands[1] = GlowBand{0, 0, 0.7f, BandKind::glow, 2, 4.5f, 3.5f};
    plan.bands[2] = GlowBand{0, 0, 0.9f, BandKind::atmosphere, 3, 3.0f, 1.0f};
    plan.bands[3] = GlowBand{0, 0, 0.9f, BandKind::atmosphere, 4, 6.5f, 6.5f};
    plan.bandCount = 4;
    plan.maxLevel = 4;
    PassThreads const eight{8, {}};
    for (int boundary : {boundaryExtend, boundaryBlack}) {
        Look look = resolveLook(Params{});
        look.boundary = boundary;
        std::vector<Plane3> pyramid(5);
        for (std::size_t k = 1; k < pyramid.size(); ++k)
            downsample(k == 1 ? emission : pyramid[k - 1], pyramid[k], boundary, {});
        std::vector<Plane3> want(4);
        for (std::size_t i = 0; i < 4; ++i) {
            Plane3 scratch;
            GlowBand const& band = plan.bands[i];
            blur(pyramid[static_cast<std::size_t>(band.level)], want[i], scratch, band.sigmaX,
                 band.sigmaY, boundary, {}, 4.0f);
        }
        for (std::int32_t built : {0, 1, 2}) {
            for (PassThreads const* threads : {&eight, static_cast<PassThreads const*>(nullptr)}) {
                SCOPED_TRACE("boundary " + std::to_string(boundary) + ", " + std::to_string(built) +
                             " levels built, " + (threads ? "8 threads" : "the machine's threads"));
                std::vector<Plane3> storage(static_cast<std::size_t>(built));
                for (std::size_t k = 0; k < storage.size(); ++k)
                    storage[k] = pyramid[k + 1];
                GlowLayers layers;
                RenderThreads on;
                on.fixed = threads;
                blurGlow(emission, plan, look, {}, layers, on, std::move(storage), built);
                for (std::size_t i = 0; i < 4; ++i) {
                    Plane3 const& got = layers.reduced[i].plane;
                    ASSERT_EQ(got.width, want[i].width) << "band " << i;
                    ASSERT_EQ(got.height, want[i].height) << "band " << i;
                    EXPECT_TRUE(sameBits(got.c0, want[i].c0)) << "band " << i;
                    EXPECT_TRUE(sameBits(got.c1, want[i].c1)) << "band " << i;
                    EXPECT_TRUE(sameBits(got.c2, want[i].c2)) << "band " << i;
                }
            }
        }
    }
}

} // namespace
} // namespace corvane
