#include "look/composite_lanes.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/finite.h"
#include "look/composite.h"
#include "look/look.h"
#include "look/params.h"

namespace corvane::CORVANE_LEVEL {
namespace {

using simd::C;
using simd::F;

std::uint32_t bits(float x) {
    std::uint32_t u = 0;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// The inputs of one pixel of pass D.
struct Case {
    Pixel src;
    Pixel lin;
    V3 light;
    V3 rim;
    V3 glow;
    V3 atmosphere;
    float context = 0.0f;
    float position = 0.0f;
};

// Pixels of the kinds a frame holds: dark surfaces, saturated tubes, white lights, skin, plus
// negative, transparent, huge and non-finite values; with and without light on them.
class Cases {
public:
    explicit Cases(std::uint32_t seed) : random_(seed) {}

    Case next() {
        Case c;
        V3 const colour = colourOfKind(pick(7));
        float const alpha =
            pick(6) == 0 ? uniform(0.0f, 2e-7f) : (pick(3) == 0 ? uniform(0.0f, 1.0f) : 1.0f);
        c.lin = Pixel{colour.r, colour.g, colour.b, alpha};
        c.src = Pixel{colour.r * 0.9f, colour.g * 0.9f, colour.b * 0.9f, alpha};
        if (pick(40) == 0) c.src.g = std::numeric_limits<float>::quiet_NaN();
        if (pick(40) == 0) c.src.a = std::numeric_limits<float>::infinity();
        bool const lit = pick(3) != 0;
        c.light = lit && pick(2) == 0 ? colourOfKind(1) : V3{};
        c.rim = lit ? spread(0.5f) : V3{};
        c.glow = lit ? spread(2.0f) : V3{};
        c.atmosphere = lit ? spread(0.3f) : V3{};
        c.context = pick(10) == 0 ? 0.0f : uniform(0.0f, 2.0f);
        c.position = uniform(0.0f, 1.0f);
        return c;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    float uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random_);
    }
    static V3 scaled(V3 c, float k) { return {c.r * k, c.g * k, c.b * k}; }
    // A tube colour scaled by up to `most`, drawn in that order (so every compiler draws the
    // same cases).
    V3 spread(float most) {
        V3 const colour = colourOfKind(1);
        return scaled(colour, uniform(0.0f, most));
    }

    V3 colourOfKind(int kind) {
        switch (kind) {
        case 0: // dark surfaces
            return {uniform(0.0f, 0.05f), uniform(0.0f, 0.05f), uniform(0.0f, 0.06f)};
        case 1: { // saturated tubes up to 4
            float const peak = uniform(0.5f, 4.0f);
            V3 c{uniform(0.0f, 0.2f), uniform(0.0f, 0.2f), uniform(0.0f, 0.2f)};
            (&c.r)[pick(3)] = peak;
            return c;
        }
        case 2: { // white lights
            float const v = uniform(1.0f, 8.0f);
            return {v, v * uniform(0.9f, 1.0f), v * uniform(0.85f, 1.0f)};
        }
        case 3: // skin
            return {uniform(0.3f, 0.6f), uniform(0.18f, 0.35f), uniform(0.1f, 0.25f)};
        case 4: // anything in the ordinary range, negatives included
            return {uniform(-0.05f, 1.5f), uniform(-0.05f, 1.5f), uniform(-0.05f, 1.5f)};
        case 5: // near black and grey
            return {uniform(0.0f, 1e-4f), uniform(0.0f, 1e-4f), uniform(0.0f, 1e-4f)};
        default: // huge
            return {uniform(0.0f, 1e6f), uniform(0.0f, 1e5f), uniform(0.0f, 3e38f)};
        }
    }

    std::mt19937 random_;
};

// Within `tolerance` relative to the larger of 1 and the reference, or the same bits.
bool close(float got, float want, float tolerance) {
    if (bits(got) == bits(want)) return true;
    return std::fabs(got - want) <= tolerance * std::max(1.0f, std::fabs(want));
}

struct Setting {
    std::string name;
    Params params;
};

std::vector<Setting> settings() {
    std::vector<Setting> s;
    auto add = [&](std::string name, auto change) {
        for (int view = 0; view < 5; ++view) {
            Params p;
            p.view = view;
            change(p);
            s.push_back({name + " view " + std::to_string(view), p});
        }
    };
    add("defaults", [](Params&) {});
    for (int space = 1; space < 7; ++space)
        add("space " + std::to_string(space), [space](Params& p) { p.space = space; });
    add("premultiplied", [](Params& p) { p.premultiplied = 1; });
    add("no grade", [](Params& p) { p.grade = 0.0f; });
    add("no grade, no strength", [](Params& p) {
        p.grade = 0.0f;
        p.strength = 0.0f;
    });
    add("full grade, half mix", [](Params& p) {
        p.grade = 1.0f;
        p.mix = 0.5f;
        p.shoulder = 0.0f;
    });
    for (int palette = 1; palette < 15; ++palette)
        add("palette " + std::to_string(palette), [palette](Params& p) {
            p.palette = palette;
            p.skinProtect = 1.0f;
            p.lightTint = 1.0f;
        });
    return s;
}

constexpr int n = simd::lanes;

// The pixels of one compositeLanes call.
struct LanePixels {
    Pixel p[n];
    Pixel const& operator[](int i) const { return p[i]; }
};

// compositeLanes of one case to a lane.
LanePixels compositeOf(Case const (&c)[n], Look const& look) {
    Pixel src[n];
    Pixel lin[n];
    float layers[4][3][n];
    float context[n];
    float position[n];
    for (int i = 0; i < n; ++i) {
        src[i] = c[i].src;
        lin[i] = c[i].lin;
        V3 const* v[4] = {&c[i].light, &c[i].rim, &c[i].glow, &c[i].atmosphere};
        for (int k = 0; k < 4; ++k) {
            layers[k][0][i] = v[k]->r;
            layers[k][1][i] = v[k]->g;
            layers[k][2][i] = v[k]->b;
        }
        context[i] = c[i].context;
        position[i] = c[i].position;
    }
    auto colours = [&](int k) {
        return C{simd::load(layers[k][0]), simd::load(layers[k][1]), simd::load(layers[k][2])};
    };
    LanePixels out;
    compositeLanes(&src[0].r, &lin[0].r, colours(0), colours(1), colours(2), colours(3),
                   simd::load(context), simd::load(position), look, &out.p[0].r);
    return out;
}

// Every lane of compositeLanes equals composite of that lane's pixel: exactly where composite
// leaves the source as it is or clears it, and elsewhere within 2e-4 of the larger of 1 and
// the reference. The scalar reference's own library cube roots are off by up to an ulp, and
// the cubes of OKLab and the cancellation in saturated, out-of-gamut colours magnify such
// differences: mostly below 4e-5, but one cube root a single ulp apart (0.57 ulp from the
// exact root, the library's 0.43 on the other side) moves a strongly graded premultiplied
// red by 1.4e-4 in green.
TEST(CompositeLanes, EveryLaneIsTheScalarComposite) {
    for (Setting const& setting : settings()) {
        Look const look = resolveLook(setting.params);
        Cases cases(0x5eed + static_cast<std::uint32_t>(setting.name.size()));
        int mismatches = 0;
        for (int group = 0; group < 500 && mismatches < 5; ++group) {
            Case c[n];
            for (auto& one : c)
                one = cases.next();
            LanePixels const out = compositeOf(c, look);
            for (int i = 0; i < n; ++i) {
                Pixel const want = composite(c[i].src, c[i].lin, c[i].light, c[i].rim, c[i].glow,
                                             c[i].atmosphere, c[i].context, c[i].position, look);
                bool const untouched = bits(want.r) == bits(c[i].src.r) &&
                                       bits(want.g) == bits(c[i].src.g) &&
                                       bits(want.b) == bits(c[i].src.b);
                bool const cleared = !isFinite(c[i].src.g) || !isFinite(c[i].src.a);
                float const tolerance = untouched || cleared ? 0.0f : 2e-4f;
                bool const ok =
                    close(out[i].r, want.r, tolerance) && close(out[i].g, want.g, tolerance) &&
                    close(out[i].b, want.b, tolerance) && bits(out[i].a) == bits(want.a);
                if (!ok) {
                    ++mismatches;
                    ADD_FAILURE() << setting.name << ", group " << group << " lane " << i
                                  << ": got (" << out[i].r << ", " << out[i].g << ", " << out[i].b
                                  << ", " << out[i].a << "), want (" << want.r << ", " << want.g
                                  << ", " << want.b << ", " << want.a << ")";
                }
            }
        }
    }
}

// No lane of compositeLanes divides by zero, whatever its pixel: every divisor of a lane that the
// scalar composite would not divide by there is replaced, so the division flag stays clear.
TEST(CompositeLanes, NoLaneDividesByZero) {
    for (Setting const& setting : settings()) {
        Look const look = resolveLook(setting.params);
        Cases cases(0xd1f + static_cast<std::uint32_t>(setting.name.size()));
        for (int group = 0; group < 200; ++group) {
            Case c[n];
            for (auto& one : c)
                one = cases.next();
            std::feclearexcept(FE_DIVBYZERO);
            compositeOf(c, look);
            ASSERT_FALSE(std::fetestexcept(FE_DIVBYZERO)) << setting.name << ", group " << group;
        }
    }
}

// compositeRun over several registers gives, register by register, exactly what compositeLanes
// gives for the same pixels, with every layer present and with missing layers read as zeros,
// whether it writes to a buffer of its own or over the linear pixels it reads.
TEST(CompositeLanes, ARunIsCompositeLanesRegisterByRegister) {
    constexpr int registers = 5;
    constexpr int count = registers * n;
    for (Setting const& setting : settings()) {
        Look const look = resolveLook(setting.params);
        Cases cases(0x7a11 + static_cast<std::uint32_t>(setting.name.size()));
        std::vector<Case> c(count);
        for (auto& one : c)
            one = cases.next();
        std::vector<Pixel> src(count);
        std::vector<Pixel> lin(count);
        std::vector<float> planes[4][3];
        std::vector<float> context(count);
        std::vector<float> position(count);
        for (auto& layer : planes)
            for (auto& channel : layer)
                channel.resize(count);
        for (int i = 0; i < count; ++i) {
            auto const at = static_cast<std::size_t>(i);
            src[at] = c[at].src;
            lin[at] = c[at].lin;
            V3 const* v[4] = {&c[at].light, &c[at].rim, &c[at].glow, &c[at].atmosphere};
            for (int k = 0; k < 4; ++k) {
                planes[k][0][at] = v[k]->r;
                planes[k][1][at] = v[k]->g;
                planes[k][2][at] = v[k]->b;
            }
            context[at] = c[at].context;
            position[at] = c[at].position;
        }
        for (bool withLayers : {true, false}) {
            LanePlanes layer[4];
            if (withLayers)
                for (int k = 0; k < 4; ++k)
                    layer[k] = {planes[k][0].data(), planes[k][1].data(), planes[k][2].data()};
            std::vector<Pixel> run(count);
            compositeRun(&src[0].r, &lin[0].r, layer[0], layer[1], layer[2], layer[3],
                         context.data(), position.data(), registers, look, &run[0].r);
            std::vector<Pixel> inPlace = lin;
            compositeRun(&src[0].r, &inPlace[0].r, layer[0], layer[1], layer[2], layer[3],
                         context.data(), position.data(), registers, look, &inPlace[0].r);
            for (int q = 0; q < registers; ++q) {
                auto const at = static_cast<std::size_t>(q * n);
                auto colours = [&](int k) {
                    if (!withLayers) return C{simd::zero(), simd::zero(), simd::zero()};
                    return C{simd::load(planes[k][0].data() + at),
                             simd::load(planes[k][1].data() + at),
                             simd::load(planes[k][2].data() + at)};
                };
                Pixel one[n];
                compositeLanes(&src[at].r, &lin[at].r, colours(0), colours(1), colours(2),
                               colours(3), simd::load(context.data() + at),
                               simd::load(position.data() + at), look, &one[0].r);
                for (int i = 0; i < n; ++i) {
                    auto const k = at + static_cast<std::size_t>(i);
                    EXPECT_EQ(std::memcmp(&run[k], &one[i], sizeof(Pixel)), 0)
                        << setting.name << (withLayers ? "" : ", no layers") << ", pixel " << k;
                    EXPECT_EQ(std::memcmp(&inPlace[k], &one[i], sizeof(Pixel)), 0)
                        << setting.name << (withLayers ? "" : ", no layers") << ", in place, pixel "
                        << k;
                }
            }
        }
    }
}

// With a shoulder range of 0 the scalar shoulder divides only above the knee; below it every
// lane adds the light unscaled and divides by nothing.
TEST(CompositeLanes, ShoulderBelowTheKneeDividesByNothing) {
    Params params;
    params.shoulder = 1.0f;
    Look look = resolveLook(params);
    ASSERT_EQ(look.shoulderOn, 1);
    look.shoulderRange = 0.0f;
    float const knee = look.shoulderKnee * look.shoulderScale;
    // Base plus added stays below the knee in every lane.
    V3 const base[4] = {
        {0.1f, 0.2f, 0.05f}, {0.0f, 0.0f, 0.0f}, {0.3f, 0.1f, 0.2f}, {-0.2f, 0.1f, 0.0f}};
    V3 const added[4] = {
        {0.2f, 0.1f, 0.3f}, {0.05f, 0.0f, 0.0f}, {0.0f, 0.2f, 0.1f}, {0.1f, 0.2f, 0.3f}};
    alignas(32) float layers[2][3][n];
    for (int i = 0; i < n; ++i) {
        V3 const& b = base[i % 4];
        V3 const& a = added[i % 4];
        layers[0][0][i] = b.r, layers[0][1][i] = b.g, layers[0][2][i] = b.b;
        layers[1][0][i] = a.r, layers[1][1][i] = a.g, layers[1][2][i] = a.b;
        ASSERT_LT(std::max(b.r, std::max(b.g, b.b)) + std::max(a.r, std::max(a.g, a.b)), knee);
    }
    auto colours = [&](int k) {
        return C{simd::load(layers[k][0]), simd::load(layers[k][1]), simd::load(layers[k][2])};
    };
    std::feclearexcept(FE_DIVBYZERO);
    C const got = shoulder(colours(0), colours(1), look);
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
    for (int i = 0; i < n; ++i) {
        // No elementary function is involved: every lane is the scalar shoulder exactly.
        V3 const want = shoulder(base[i % 4], added[i % 4], look);
        EXPECT_EQ(bits(simd::lane(got.r, i)), bits(want.r)) << "lane " << i;
        EXPECT_EQ(bits(simd::lane(got.g, i)), bits(want.g)) << "lane " << i;
        EXPECT_EQ(bits(simd::lane(got.b, i)), bits(want.b)) << "lane " << i;
    }
}

} // namespace
} // namespace corvane::CORVANE_LEVEL
