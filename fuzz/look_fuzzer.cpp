// Fuzzes the per-render look constants and the per-pixel light and compositing functions with
// raw-bit inputs: resolveLook, neutralBright, emission and composite, and the lane emission and
// compositeLanes of the level it is built for, with the fuzzed pixel in one lane among ordinary
// ones.
//
// Checks: every look constant is finite; neutralBright lies in [0, 1]; for a linear pixel as the
// engine supplies it (finite colour, alpha in [0, 1]) and finite neighbourhood values, emission
// is finite with brightness at most 1e6; composite gives (0, 0, 0, 0) for a source pixel with a
// non-finite channel and otherwise a finite pixel that keeps the source alpha. The lane
// functions keep the same promises in the fuzzed lane, and compositeLanes gives the source itself
// wherever composite must (a transparent linear pixel).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/image.h"
#include "base/simd.h"
#include "fuzz/driver.h"
#include "fuzz/fuzz_input.h"
#include "look/composite.h"
#include "look/composite_lanes.h"
#include "look/light.h"
#include "look/light_lanes.h"
#include "look/look.h"
#include "look/params.h"

namespace corvane::fuzz {
namespace {

struct LookWords {
    ParamWords params;
    std::uint32_t src[4]; // the stored source pixel, raw bits
    std::uint32_t lin[4]; // the linear pixel; non-finite channels become 0, alpha clamped
    std::uint32_t rim[3]; // spread light, raw bits made finite
    std::uint32_t glow[3];
    std::uint32_t atmosphere[3];
    std::uint32_t context;  // context brightness
    std::uint32_t share;    // neutral share
    std::uint32_t position; // horizontal place in the frame
    std::uint32_t rawMask;  // bit i set: the i-th float above is raw bits, else on a grid
};

float finiteOrZero(float v) {
    return isFinite(v) ? v : 0.0f;
}

float brightness(V3 c) {
    float const y = 0.2627002f * c.r + 0.67799807f * c.g + 0.059301715f * c.b;
    return 0.5f * std::max(0.0f, y) + 0.5f * std::max(c.r, std::max(c.g, c.b));
}

// Every field of the look is a float or a small non-negative code whose bits read as a finite
// (subnormal) float, so scanning the record word by word tests all of its floats.
bool finiteLook(Look const& look) {
    static_assert(sizeof(Look) % sizeof(std::uint32_t) == 0);
    std::uint32_t words[sizeof(Look) / sizeof(std::uint32_t)];
    std::memcpy(words, &look, sizeof words);
    return std::all_of(std::begin(words), std::end(words),
                       [](std::uint32_t w) { return isFinite(floatBits(w)); });
}

// What composite and compositeLanes promise for every source pixel.
void checkComposite(Pixel const& out, Pixel const& src) {
    if (!finitePixel(src)) {
        check(out.r == 0.0f && out.g == 0.0f && out.b == 0.0f && out.a == 0.0f,
              "composite of a non-finite source is not (0, 0, 0, 0)");
        return;
    }
    check(finitePixel(out), "composite of a finite source is not finite");
    check(std::memcmp(&out.a, &src.a, sizeof(float)) == 0, "composite changed the alpha");
}

void runOne(std::uint8_t const* data, std::size_t size) {
    std::size_t used = 0;
    LookWords const w = readRecord<LookWords>(data, size, used);
    int next = 0; // floats are read in field order, each under its own bit of `rawMask`
    auto const value = [&](std::uint32_t bits) {
        bool const raw = ((w.rawMask >> next++) & 1u) != 0;
        return niceFloat(bits, raw ? 0xffu : 0u);
    };

    Params const params = paramsFrom(w.params);
    describeParams(params);
    Look const look = resolveLook(params);
    check(finiteLook(look), "resolveLook gave a non-finite constant");

    Pixel const src{value(w.src[0]), value(w.src[1]), value(w.src[2]), value(w.src[3])};
    Pixel const lin{finiteOrZero(value(w.lin[0])), finiteOrZero(value(w.lin[1])),
                    finiteOrZero(value(w.lin[2])),
                    std::clamp(finiteOrZero(value(w.lin[3])), 0.0f, 1.0f)};
    auto const finiteV3From = [&](std::uint32_t const bits[3]) {
        return V3{finiteOrZero(value(bits[0])), finiteOrZero(value(bits[1])),
                  finiteOrZero(value(bits[2]))};
    };
    V3 const rim = finiteV3From(w.rim);
    V3 const glow = finiteV3From(w.glow);
    V3 const atmosphere = finiteV3From(w.atmosphere);
    float const context = finiteOrZero(value(w.context));
    float const share = finiteOrZero(value(w.share));
    float const position = finiteOrZero(value(w.position));

    describePixel("src", src);
    describePixel("lin", lin);
    describeV3("rim", rim);
    describeV3("glow", glow);
    describeV3("atmosphere", atmosphere);
    describeFloat("contextBrightness", context);
    describeFloat("neutralShare", share);
    describeFloat("position", position);

    float const neutral = neutralBright(lin, look);
    check(neutral >= 0.0f && neutral <= 1.0f, "neutralBright outside [0, 1]");

    V3 const light = emission(lin, context, share, look);
    describeV3("emission", light);
    check(finiteV3(light), "emission is not finite");
    check(brightness(light) <= 1e6f * 1.0001f, "emission brighter than 1e6");

    Pixel const out = composite(src, lin, light, rim, glow, atmosphere, context, position, look);
    describePixel("composite", out);
    checkComposite(out, src);

    // The same pixel in lane `at` of a register; the other lanes hold an ordinary lit pixel.
    namespace lanes = corvane::CORVANE_LEVEL;
    constexpr int n = lanes::simd::lanes;
    int const at = static_cast<int>(w.rawMask >> 28) & (n - 1);
    Pixel srcs[n];
    Pixel lins[n];
    float inputs[3][n];
    V3 const ordinary{0.3f, 0.2f, 0.1f};
    for (int i = 0; i < n; ++i) {
        bool const fuzzed = i == at;
        srcs[i] = fuzzed ? src : Pixel{0.5f, 0.4f, 0.3f, 1.0f};
        lins[i] = fuzzed ? lin : Pixel{0.2f, 0.15f, 0.1f, 1.0f};
        inputs[0][i] = fuzzed ? context : 0.1f;
        inputs[1][i] = fuzzed ? share : 0.0f;
        inputs[2][i] = fuzzed ? position : 0.5f;
    }
    auto spread = [&](V3 v) {
        float r[n];
        float g[n];
        float b[n];
        for (int i = 0; i < n; ++i) {
            V3 const c = i == at ? v : ordinary;
            r[i] = c.r;
            g[i] = c.g;
            b[i] = c.b;
        }
        return lanes::simd::C{lanes::simd::load(r), lanes::simd::load(g), lanes::simd::load(b)};
    };
    lanes::simd::C colour;
    lanes::simd::F alpha;
    lanes::simd::loadPixels(&lins[0].r, colour.r, colour.g, colour.b, alpha);
    lanes::simd::C const laneLight = lanes::emission(colour, alpha, lanes::simd::load(inputs[0]),
                                                     lanes::simd::load(inputs[1]), look);
    V3 const emitted{lanes::simd::lane(laneLight.r, at), lanes::simd::lane(laneLight.g, at),
                     lanes::simd::lane(laneLight.b, at)};
    describeV3("lane emission", emitted);
    check(finiteV3(emitted), "lane emission is not finite");
    check(brightness(emitted) <= 1e6f * 1.0001f, "lane emission brighter than 1e6");
    check(!(brightness(light) == 0.0f) || brightness(emitted) <= 1e-3f,
          "lane emission lights a pixel the scalar emission leaves dark");

    Pixel outs[n];
    lanes::compositeLanes(&srcs[0].r, &lins[0].r, spread(light), spread(rim), spread(glow),
                          spread(atmosphere), lanes::simd::load(inputs[0]),
                          lanes::simd::load(inputs[2]), look, &outs[0].r);
    describePixel("lane composite", outs[at]);
    checkComposite(outs[at], src);
    if (finitePixel(src) && !(lin.a > 1e-7f))
        check(std::memcmp(&outs[at], &src, sizeof(Pixel)) == 0,
              "lane composite changed a transparent pixel");
}

std::uint32_t grid(float v) {
    return static_cast<std::uint32_t>(v * 128.0f + 512.0f);
}

std::vector<Seed> makeSeeds() {
    std::vector<Seed> seeds;
    for (int view = 0; view < 5; ++view) {
        LookWords w{};
        Params p;
        p.view = view;
        p.palette = view * 3;
        p.space = view + 1;
        p.premultiplied = view % 2;
        w.params = wordsFrom(p);
        float const level = 0.5f + static_cast<float>(view) * 2.0f;
        for (int c = 0; c < 3; ++c) {
            w.src[c] = grid(level * (c == 0 ? 1.0f : 0.4f));
            w.lin[c] = grid(level * (c == 0 ? 1.0f : 0.4f));
            w.rim[c] = grid(0.5f);
            w.glow[c] = grid(0.25f);
            w.atmosphere[c] = grid(0.125f);
        }
        w.src[3] = grid(1.0f);
        w.lin[3] = grid(1.0f);
        w.context = grid(0.25f);
        w.share = grid(0.0f);
        w.position = grid(0.75f);
        seeds.push_back(seedOf(w));
    }
    return seeds;
}

} // namespace
} // namespace corvane::fuzz

CORVANE_FUZZER(corvane::fuzz::runOne, corvane::fuzz::makeSeeds)
