// Fuzzes the glow plan and the Gaussian kernels with hostile geometry and parameters:
// planGlow on any frame rectangle, render scales and pixel aspect, then gaussianTaps for every
// sigma of the plan with the truncations the engine uses, and gaussianTaps on raw arguments.
//
// Checks: planGlow throws std::invalid_argument exactly when a render scale or the pixel
// aspect is not finite and positive or the frame is empty, and otherwise returns a plan with at
// most four bands, levels from 0 to 12, `maxLevel` the highest band level, non-negative radii
// and sigmas that are finite along x (an absurd aspect over render scale may overflow the
// vertical ones to infinity, which the Gaussian taps then refuse) and positive finite band
// weights; gaussianTaps either throws a
// std::exception or returns at most 4097 finite non-negative taps whose symmetric kernel sums
// to 1.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <vector>

#include "base/image.h"
#include "engine/plan.h"
#include "fuzz/driver.h"
#include "fuzz/fuzz_input.h"
#include "look/params.h"

namespace corvane::fuzz {
namespace {

struct PlanWords {
    ParamWords params;
    std::uint32_t frame[4];     // raw frame rectangle, or a small one
    std::uint32_t frameMode;    // below 160: x1, y1 small, width and height up to 16383
    std::uint32_t scale[3];     // render scale x, y and pixel aspect
    std::uint32_t scaleMode[3]; // below 160: on a grid of 1/256 from 0 to 16
    std::uint32_t sigma;        // raw arguments of the direct gaussianTaps call
    std::uint32_t truncation;
};

float scaleFrom(std::uint32_t bits, std::uint32_t mode) {
    if (!nice(mode)) return floatBits(bits);
    return static_cast<float>(bits % 4097u) / 256.0f;
}

Rect frameFrom(PlanWords const& w) {
    auto const word = [&](int i) { return static_cast<std::int32_t>(w.frame[i]); };
    if (!nice(w.frameMode)) return Rect{word(0), word(1), word(2), word(3)};
    std::int32_t const x1 = static_cast<std::int32_t>(w.frame[0] % 256u) - 128;
    std::int32_t const y1 = static_cast<std::int32_t>(w.frame[1] % 256u) - 128;
    return Rect{x1, y1, x1 + static_cast<std::int32_t>(w.frame[2] % 16384u) - 2,
                y1 + static_cast<std::int32_t>(w.frame[3] % 16384u) - 2};
}

void checkTaps(float sigma, float truncation) {
    std::vector<float> taps;
    try {
        taps = gaussianTaps(sigma, truncation);
    } catch (std::exception const&) {
        return;
    } catch (...) {
        fail("gaussianTaps threw something other than a std::exception");
    }
    check(!taps.empty() && taps.size() <= 4097, "gaussianTaps returned a bad tap count");
    double sum = 0.0;
    for (std::size_t i = 0; i < taps.size(); ++i) {
        check(isFinite(taps[i]) && taps[i] >= 0.0f, "gaussianTaps returned a bad tap");
        sum += (i == 0 ? 1.0 : 2.0) * static_cast<double>(taps[i]);
    }
    check(std::fabs(sum - 1.0) <= 1e-4, "gaussianTaps kernel does not sum to 1");
}

bool finitePositive(float v) {
    return isFinite(v) && v > 0.0f;
}

bool goodSigma(float v) {
    return isFinite(v) && v >= 0.0f;
}

bool goodSigmaY(float v) {
    return v >= 0.0f; // +infinity allowed, NaN not
}

void runOne(std::uint8_t const* data, std::size_t size) {
    std::size_t used = 0;
    PlanWords const w = readRecord<PlanWords>(data, size, used);
    describeFloat("sigma", floatBits(w.sigma));
    describeFloat("truncation", floatBits(w.truncation));
    checkTaps(floatBits(w.sigma), floatBits(w.truncation));

    Geometry geometry;
    geometry.frame = frameFrom(w);
    geometry.renderScaleX = scaleFrom(w.scale[0], w.scaleMode[0]);
    geometry.renderScaleY = scaleFrom(w.scale[1], w.scaleMode[1]);
    geometry.pixelAspect = scaleFrom(w.scale[2], w.scaleMode[2]);
    describeRect("frame", geometry.frame);
    describeFloat("renderScaleX", geometry.renderScaleX);
    describeFloat("renderScaleY", geometry.renderScaleY);
    describeFloat("pixelAspect", geometry.pixelAspect);
    describeParams(paramsFrom(w.params));
    bool const valid = finitePositive(geometry.renderScaleX) &&
                       finitePositive(geometry.renderScaleY) &&
                       finitePositive(geometry.pixelAspect) && !isEmpty(geometry.frame);

    GlowPlan plan;
    try {
        plan = planGlow(geometry, paramsFrom(w.params));
    } catch (std::invalid_argument const&) {
        check(!valid, "planGlow refused a valid geometry");
        return;
    } catch (...) {
        fail("planGlow threw something other than std::invalid_argument");
    }
    check(valid, "planGlow accepted an invalid geometry");

    check(plan.bandCount >= 0 && plan.bandCount <= 4, "bad band count");
    std::int32_t highest = 0;
    for (std::int32_t i = 0; i < plan.bandCount; ++i) {
        GlowBand const& band = plan.bands[static_cast<std::size_t>(i)];
        check(band.level >= 0 && band.level <= 12, "band level outside 0 to 12");
        check(isFinite(band.weight) && band.weight > 0.0f, "bad band weight");
        check(goodSigma(band.radiusX) && goodSigmaY(band.radiusY), "bad band radius");
        check(goodSigma(band.sigmaX) && goodSigmaY(band.sigmaY), "bad band sigma");
        highest = std::max(highest, band.level);
        checkTaps(band.sigmaX, 4.0f);
        checkTaps(band.sigmaY, 4.0f);
    }
    check(plan.maxLevel == highest, "maxLevel is not the highest band level");
    check(plan.context.level >= 1 && plan.context.level <= 12, "context level outside 1 to 12");
    for (GlowBand const* band : {&plan.rim, &plan.context})
        check(goodSigma(band->radiusX) && goodSigmaY(band->radiusY) && goodSigma(band->sigmaX) &&
                  goodSigmaY(band->sigmaY),
              "bad rim or context blur");
    checkTaps(plan.rim.sigmaX, 3.0f);
    checkTaps(plan.rim.sigmaY, 3.0f);
    checkTaps(plan.context.sigmaX, 4.0f);
    checkTaps(plan.context.sigmaY, 4.0f);
}

std::vector<Seed> makeSeeds() {
    std::vector<Seed> seeds;
    std::uint32_t const extents[][2] = {{1920, 1080}, {3840, 2160}, {7, 5}, {16383, 3}};
    for (auto const& e : extents) {
        PlanWords w{};
        w.params = wordsFrom(Params{});
        w.frame[0] = 128;
        w.frame[1] = 128;
        w.frame[2] = e[0] + 2;
        w.frame[3] = e[1] + 2;
        for (std::uint32_t& s : w.scale)
            s = 256;
        w.sigma = 0x40400000u;      // sigma 3
        w.truncation = 0x40800000u; // truncation 4
        seeds.push_back(seedOf(w));
    }
    return seeds;
}

} // namespace
} // namespace corvane::fuzz

CORVANE_FUZZER(corvane::fuzz::runOne, corvane::fuzz::makeSeeds)
