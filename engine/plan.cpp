#include "engine/plan.h"

#include "base/finite.h"
#include "base/scalar_math.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace corvane {
namespace {

constexpr double referenceWidth = 3840.0;
constexpr int maxLevelCap = 12;
constexpr int maxTapsPerSide = 4096;

bool finitePositive(float v) {
    return isFinite(v) && v > 0.0f;
}

// The highest level at which both sides of the frame still have at least 4 samples.
int levelCap(std::int64_t width, std::int64_t height) {
    int cap = 0;
    for (int k = 1; k <= maxLevelCap; ++k) {
        std::int64_t const f = std::int64_t{1} << k;
        if (width + f - 1 < 4 * f || height + f - 1 < 4 * f) break;
        cap = k;
    }
    return cap;
}

// The sigma to apply at a level of factor 2^level so that the blur there, brought back to full
// resolution, matches a full-resolution sigma of `wanted` pixels.
double sigmaAtLevel(double wanted, int level) {
    double const f = std::ldexp(1.0, level);
    double const f2 = f * f;
    return std::sqrt(std::max(0.0, wanted * wanted / f2 + 1.0 / (6.0 * f2) - 0.5));
}

// Whether `gaussianTaps(sigma, 4)` stays within the tap limit (the reach computed as it does).
bool kernelFits(float sigma) {
    return std::ceil(static_cast<double>(4.0f * sigma) + 0.5) <= maxTapsPerSide;
}

// The level for wanted sigmas (x, y) planned at `level`: that level itself when both kernels
// fit there. On a frame whose short side holds the cap low, a wide band's kernel at the cap can
// exceed the tap limit along both axes; such a band moves up to the lowest level at which both
// kernels fit, where the short side then has fewer than 4 samples (the filters clamp or zero
// beyond it, as at any edge). When no level up to the highest fits, the level stays, and so
// does the blur's error.
int fittingLevel(double wantedX, double wantedY, int level) {
    auto const fits = [&](int l) {
        return kernelFits(static_cast<float>(sigmaAtLevel(wantedX, l))) &&
               kernelFits(static_cast<float>(sigmaAtLevel(wantedY, l)));
    };
    if (level == 0
            ? kernelFits(static_cast<float>(wantedX)) && kernelFits(static_cast<float>(wantedY))
            : fits(level))
        return level;
    for (int l = std::max(level, 0) + 1; l <= maxLevelCap; ++l)
        if (fits(l)) return l;
    return level;
}

struct BandTemplate {
    double radius; // glow units
    double factor; // weight per unit of (1 - atmosphere) or atmosphere
    BandKind kind;
};

constexpr std::array<BandTemplate, 4> bandTemplates{{
    {12.0, 2.0 * 0.55, BandKind::glow},
    {40.0, 2.0 * 0.45, BandKind::glow},
    {130.0, 3.3 * 0.5, BandKind::atmosphere},
    {420.0, 3.3 * 0.5, BandKind::atmosphere},
}};

} // namespace

GlowPlan planGlow(Geometry const& geometry, Params const& params) {
    Params const p = sanitize(params);
    Rect const& frame = geometry.frame;
    std::int64_t const width = std::int64_t{frame.x2} - frame.x1;
    std::int64_t const height = std::int64_t{frame.y2} - frame.y1;
    if (!finitePositive(geometry.renderScaleX) || !finitePositive(geometry.renderScaleY) ||
        !finitePositive(geometry.pixelAspect) || width <= 0 || height <= 0)
        throw std::invalid_argument("Invalid image geometry");

    double const scaleX = geometry.renderScaleX;
    double const scaleY = geometry.renderScaleY;
    double const aspect = geometry.pixelAspect;
    int const cap = levelCap(width, height);

    // Glow units: one unit is one pixel of a 3840-wide frame at full resolution and size 1.
    double const fullWidth = static_cast<double>(width) * aspect / scaleX;
    double const s = static_cast<double>(p.size) * (fullWidth / referenceWidth);
    double const unitX = s * scaleX / aspect;
    double const unitY = s * scaleY;

    GlowPlan plan;
    plan.glowOn = p.strength > 0.0f;

    GlowBand& rim = plan.rim;
    rim.radiusX = static_cast<float>(unitX * 2.5);
    rim.radiusY = static_cast<float>(unitY * 2.5);
    rim.weight = 1.0f;
    rim.kind = BandKind::glow;
    rim.level = 0;
    rim.sigmaX = rim.radiusX;
    rim.sigmaY = rim.radiusY;

    // The context neighbourhood is a fixed share of the frame, independent of size.
    double const cw = fullWidth * 300.0 / referenceWidth;
    double const cx = cw * scaleX / aspect;
    double const cy = cw * scaleY;
    double const cm = std::min(cx, cy);
    int contextLevel = 1;
    if (cm >= 7.0) {
        int const k = std::ilogb(cm / 3.5); // the exact floor of log2
        contextLevel = std::min(std::max(cap, 1), k);
    }
    contextLevel = fittingLevel(cx, cy, contextLevel);
    GlowBand& context = plan.context;
    context.radiusX = static_cast<float>(cx);
    context.radiusY = static_cast<float>(cy);
    context.weight = 1.0f;
    context.kind = BandKind::context;
    context.level = contextLevel;
    context.sigmaX = static_cast<float>(sigmaAtLevel(cx, contextLevel));
    context.sigmaY = static_cast<float>(sigmaAtLevel(cy, contextLevel));

    float const glowShare = 1.0f - p.atmosphere;
    for (BandTemplate const& t : bandTemplates) {
        double const share = t.kind == BandKind::glow ? glowShare : p.atmosphere;
        double const weight = share * t.factor;
        if (!(weight > 0.0)) continue;

        float const bx = static_cast<float>(t.radius * unitX);
        float const by = static_cast<float>(t.radius * unitY);
        double const m = std::min(bx, by);
        int level = 0;
        if (m >= 3.5) level = std::ilogb(m / 3.5);
        if (m >= 5.0 && level == 0) level = 1;
        level = std::max(0, std::min(cap, level));
        level = fittingLevel(bx, by, level);

        GlowBand& band = plan.bands[static_cast<std::size_t>(plan.bandCount)];
        band.radiusX = bx;
        band.radiusY = by;
        band.weight = static_cast<float>(weight);
        band.kind = t.kind;
        band.level = level;
        band.sigmaX = level == 0 ? bx : static_cast<float>(sigmaAtLevel(bx, level));
        band.sigmaY = level == 0 ? by : static_cast<float>(sigmaAtLevel(by, level));
        plan.maxLevel = std::max(plan.maxLevel, level);
        ++plan.bandCount;
    }
    return plan;
}

std::vector<float> gaussianTaps(float sigma, float truncation) {
    if (!isFinite(sigma) || sigma < 0.0f || !(truncation > 0.0f))
        throw std::invalid_argument("Invalid glow scale");
    if (sigma < 0.001f) return {1.0f};

    // The reach is tested before it becomes an int, so an infinite truncation is refused too.
    double const reach = std::ceil(static_cast<double>(truncation * sigma) + 0.5);
    if (!(reach <= maxTapsPerSide))
        throw std::runtime_error("Requested glow is too large for this prototype. Reduce Size.");
    int const n = static_cast<int>(reach);

    double const q = 1.0 / (static_cast<double>(sigma) * 1.4142135623730951);
    std::vector<double> taps(static_cast<std::size_t>(n) + 1);
    taps[0] = 0.5 * (scalar::erfc(-0.5 * q) - scalar::erfc(0.5 * q));
    double sides = 0.0;
    for (int i = 1; i <= n; ++i) {
        double const tap = 0.5 * (scalar::erfc((i - 0.5) * q) - scalar::erfc((i + 0.5) * q));
        taps[static_cast<std::size_t>(i)] = tap;
        sides += tap;
    }
    double sum = taps[0] + 2.0 * sides;
    if (!(sum > 0.0)) {
        // A sigma that dwarfs the reach makes every erfc difference cancel to 0; the same
        // integrals as erf differences keep their value (the kernel is then almost flat).
        taps[0] = scalar::erf(0.5 * q);
        sides = 0.0;
        for (int i = 1; i <= n; ++i) {
            double const tap = 0.5 * (scalar::erf((i + 0.5) * q) - scalar::erf((i - 0.5) * q));
            taps[static_cast<std::size_t>(i)] = tap;
            sides += tap;
        }
        sum = taps[0] + 2.0 * sides;
    }

    std::vector<float> result(taps.size());
    for (std::size_t i = 0; i < taps.size(); ++i)
        result[i] = static_cast<float>(taps[i] / sum);
    return result;
}

} // namespace corvane
