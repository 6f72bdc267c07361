/*
 * Checks the SIMD light emission in a chain: the scalar emission is the reference for the lane
 * version, within a tolerance, and the lane version is then the exact reference for emissionRun.
 * The tests draw random pixels from fixed seeds, split groups of simd::lanes pixels into one
 * register per channel, and pass a context brightness and a neutral share for every lane together
 * with a resolved Look. Results are read back lane by lane, so a value that leaks between
 * neighbours shows up as a mismatch. The last test compares no colours with a reference; it
 * watches the floating-point status flags over extreme inputs and checks that transparent lanes
 * stay at zero.
 */
#include "look/light_lanes.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "look/light.h"
#include "look/look.h"
#include "look/params.h"

namespace corvane::CORVANE_LEVEL {
namespace {

// Within 1e-4 relative to the larger of 1 and the reference (exactly 0 gives 0 up to that).
bool close(float got, float want) {
    // The equality test lets two equal infinities pass, since their difference is NaN and fails
    // the comparison after it. A NaN on either side fails both. For a reference of 8 the allowed
    // difference is 8e-4; for 0.01 it is still 1e-4.
    return got == want || std::fabs(got - want) <= 1e-4f * std::max(1.0f, std::fabs(want));
}

// Every lane of the lane emission equals the scalar emission of that lane's pixel, over
// dark, saturated, white, skin-like and transparent pixels in every palette and emitter mode.
TEST(LightLanes, EmissionOfEveryLaneIsTheScalarEmission) {
    // One generator feeds all palettes and modes in sequence, so adding or reordering a draw
    // changes every later pixel.
    std::mt19937 random(20261219);
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random);
    };
    auto pixel = [&]() {
        switch (std::uniform_int_distribution<int>(0, 4)(random)) {
        case 0:
            return Pixel{uniform(0.0f, 0.05f), uniform(0.0f, 0.05f), uniform(0.0f, 0.05f), 1.0f};
        case 1: {
            // Two channels stay below 0.3 while a randomly chosen one is overwritten with 0.5 to
            // 4, which makes the pixel saturated. The indexing from p.r relies on r, g and b lying
            // next to each other.
            Pixel p{uniform(0.0f, 0.3f), uniform(0.0f, 0.3f), uniform(0.0f, 0.3f), 1.0f};
            (&p.r)[std::uniform_int_distribution<int>(0, 2)(random)] = uniform(0.5f, 4.0f);
            return p;
        }
        case 2: {
            float const v = uniform(0.8f, 10.0f);
            return Pixel{v, v * uniform(0.9f, 1.0f), v * uniform(0.9f, 1.0f), uniform(0.0f, 1.0f)};
        }
        case 3:
            return Pixel{uniform(0.4f, 3.0f), uniform(0.25f, 1.8f), uniform(0.15f, 1.2f), 1.0f};
        default:
            // Slightly negative channels and alphas are included; about one alpha in eleven falls
            // below 0.
            return Pixel{uniform(-0.1f, 3.0f), uniform(-0.1f, 3.0f), uniform(-0.1f, 3.0f),
                         uniform(-0.1f, 1.0f)};
        }
    };
    for (int palette = 0; palette < 15; ++palette) {
        for (int emitters = 0; emitters < 3; ++emitters) {
            Params params;
            params.palette = palette;
            params.emitters = emitters;
            params.skinProtect = palette % 2 == 0 ? 0.5f : 1.0f;
            Look const look = resolveLook(params);
            int failures = 0;
            // The failure limit is checked between groups, so the group that reaches it still
            // reports all its bad lanes. The count restarts for each palette and emitter mode.
            for (int group = 0; group < 400 && failures < 3; ++group) {
                Pixel p[simd::lanes];
                float context[simd::lanes];
                float share[simd::lanes];
                for (int i = 0; i < simd::lanes; ++i) {
                    p[i] = pixel();
                    context[i] = uniform(0.0f, 1.5f);
                    share[i] = uniform(0.0f, 0.4f);
                }
                simd::C colour;
                simd::F alpha;
                simd::loadPixels(&p[0].r, colour.r, colour.g, colour.b, alpha);
                simd::C const got =
                    emission(colour, alpha, simd::load(context), simd::load(share), look);
                for (int i = 0; i < simd::lanes; ++i) {
                    // The Pixel argument selects the scalar overload; the call above takes
                    // registers and selects the lane one.
                    V3 const want = emission(p[i], context[i], share[i], look);
                    float const r = simd::lane(got.r, i);
                    float const g = simd::lane(got.g, i);
                    float const b = simd::lane(got.b, i);
                    if (close(r, want.r) && close(g, want.g) && close(b, want.b)) continue;
                    ++failures;
                    ADD_FAILURE() << "palette " << palette << ", emitters " << emitters << ": got ("
                                  << r << ", " << g << ", " << b << "), want (" << want.r << ", "
                                  << want.g << ", " << want.b << ")";
                }
            }
        }
    }
}

// emissionRun over several registers gives, register by register, exactly the lane emission of
// the same pixels and context measures.
TEST(LightLanes, AnEmissionRunIsTheLaneEmissionRegisterByRegister) {
    std::mt19937 random(99);
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random);
    };
    constexpr int registers = 6;
    // A whole number of registers, so the comparison loop below never loads past the end of the
    // vectors.
    constexpr std::size_t count = registers * simd::lanes;
    for (int palette : {0, 3, 9}) {
        Params params;
        params.palette = palette;
        params.emitters = palette % 3;
        Look const look = resolveLook(params);
        std::vector<Pixel> p(count);
        std::vector<float> context(count);
        std::vector<float> share(count);
        for (std::size_t i = 0; i < count; ++i) {
            // About 30 percent of the pixels get a bright base and the rest stay at 0.2 or less,
            // so bright and dark lanes usually share a register.
            float const v = uniform(0.0f, 1.0f) < 0.3f ? uniform(0.5f, 6.0f) : uniform(0.0f, 0.2f);
            p[i] = Pixel{v * uniform(0.1f, 1.0f), v * uniform(0.1f, 1.0f), v * uniform(0.1f, 1.0f),
                         uniform(0.0f, 1.0f) < 0.1f ? 0.0f : 1.0f};
            context[i] = uniform(0.0f, 1.5f);
            share[i] = uniform(0.0f, 0.4f);
        }
        std::vector<float> r(count);
        std::vector<float> g(count);
        std::vector<float> b(count);
        // The length is given in registers, not pixels: 6 here covers 6 * simd::lanes entries of
        // each array.
        emissionRun(&p[0].r, context.data(), share.data(), registers, look, r.data(), g.data(),
                    b.data());
        // Counts pixels with light, because two results that are zero everywhere would also
        // compare equal.
        int lit = 0;
        for (std::size_t q = 0; q < count; q += simd::lanes) {
            simd::C colour;
            simd::F alpha;
            simd::loadPixels(&p[q].r, colour.r, colour.g, colour.b, alpha);
            simd::C const want = emission(colour, alpha, simd::load(context.data() + q),
                                          simd::load(share.data() + q), look);
            for (int i = 0; i < simd::lanes; ++i) {
                std::size_t const k = q + static_cast<std::size_t>(i);
                // Compared exactly, without the tolerance of close: splitting the work into a run
                // must not change a single result.
                EXPECT_EQ(r[k], simd::lane(want.r, i)) << "palette " << palette << ", pixel " << k;
                EXPECT_EQ(g[k], simd::lane(want.g, i)) << "palette " << palette << ", pixel " << k;
                EXPECT_EQ(b[k], simd::lane(want.b, i)) << "palette " << palette << ", pixel " << k;
                if (r[k] + g[k] + b[k] > 0.0f) ++lit;
            }
        }
        EXPECT_GT(lit, 0) << "palette " << palette << ": the run should hold light sources";
    }
}

// No lane of the lane emission divides by zero, whatever its pixel and surroundings: black,
// transparent, negative, huge and non-finite pixels beside ordinary ones, with context
// brightness and neutral share 0 included.
TEST(LightLanes, EmissionDividesByZeroInNoLane) {
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // 1e-45f becomes the smallest subnormal, which underflows when scaled down, and 3e38f is close
    // enough to the float limit that doubling it overflows.
    float const values[] = {0.0f, -0.0f, 1e-45f, 1e-30f, 0.02f, 0.5f, 1.0f,
                            4.0f, 1e6f,  3e38f,  -1.0f,  inf,   -inf, nan};
    constexpr int count = sizeof values / sizeof values[0];
    std::mt19937 random(7);
    auto any = [&] { return values[std::uniform_int_distribution<int>(0, count - 1)(random)]; };
    for (int emitters = 0; emitters < 3; ++emitters) {
        Params params;
        params.emitters = emitters;
        Look const look = resolveLook(params);
        for (int group = 0; group < 2000; ++group) {
            Pixel p[simd::lanes];
            float context[simd::lanes];
            float share[simd::lanes];
            for (int i = 0; i < simd::lanes; ++i) {
                p[i] = Pixel{any(), any(), any(), any()};
                context[i] = any();
                share[i] = any();
            }
            simd::C colour;
            simd::F alpha;
            simd::loadPixels(&p[0].r, colour.r, colour.g, colour.b, alpha);
            // The flag is sticky, so it is cleared right before the call and read right after it;
            // otherwise a division elsewhere would count. It covers all lanes at once, so a
            // failure names the group, not the lane. FE_INVALID is not tested, since infinite and
            // NaN inputs can raise it by themselves.
            std::feclearexcept(FE_DIVBYZERO);
            simd::C const got =
                emission(colour, alpha, simd::load(context), simd::load(share), look);
            bool const flagged = std::fetestexcept(FE_DIVBYZERO) != 0;
            ASSERT_FALSE(flagged) << "emitters " << emitters << ", group " << group;
            // Transparent pixels emit nothing, whatever their neighbours in the group.
            for (int i = 0; i < simd::lanes; ++i) {
                // Written so that a NaN alpha, which is not greater than 0, counts as transparent
                // too, like 0, -0, -1 and -inf.
                if (p[i].a > 0.0f) continue;
                EXPECT_EQ(simd::lane(got.r, i), 0.0f);
                EXPECT_EQ(simd::lane(got.g, i), 0.0f);
                EXPECT_EQ(simd::lane(got.b, i), 0.0f);
            }
        }
    }
}

} // namespace
} // namespace corvane::CORVANE_LEVEL
