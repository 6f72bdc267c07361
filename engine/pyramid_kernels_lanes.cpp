// The blur's inner loops on the lanes of one instruction-set level: one block of outputs held in
// registers while the taps are added, lane by lane in the order the scalar sums take.
#include <cstddef>

#include "base/simd.h"
#include "engine/pyramid_kernels.h"

namespace corvane::CORVANE_LEVEL {

namespace {

using simd::F;

// Registers of one block.
constexpr int registers = pyramidBlockSize / simd::lanes;
static_assert(registers * simd::lanes == pyramidBlockSize);

void convolveRow(float* out, float const* centre, float const* taps, int radius) {
    F acc[registers];
    F const t0 = simd::splat(taps[0]);
    for (int r = 0; r < registers; ++r)
        acc[r] = t0 * simd::load(centre + r * simd::lanes);
    for (int k = 1; k <= radius; ++k) {
        F const t = simd::splat(taps[k]);
        float const* lo = centre - k;
        float const* hi = centre + k;
        for (int r = 0; r < registers; ++r)
            acc[r] =
                acc[r] + t * (simd::load(lo + r * simd::lanes) + simd::load(hi + r * simd::lanes));
    }
    for (int r = 0; r < registers; ++r)
        simd::store(out + r * simd::lanes, acc[r]);
}

void convolveColumn(float* out, float const* const* rows, std::size_t column, float const* taps,
                    int radius) {
    F acc[registers];
    F const t0 = simd::splat(taps[0]);
    float const* const* mid = rows + radius;
    float const* m = mid[0] + column;
    for (int r = 0; r < registers; ++r)
        acc[r] = t0 * simd::load(m + r * simd::lanes);
    for (int k = 1; k <= radius; ++k) {
        F const t = simd::splat(taps[k]);
        float const* lo = mid[-k] + column;
        float const* hi = mid[k] + column;
        for (int r = 0; r < registers; ++r)
            acc[r] =
                acc[r] + t * (simd::load(lo + r * simd::lanes) + simd::load(hi + r * simd::lanes));
    }
    for (int r = 0; r < registers; ++r)
        simd::store(out + r * simd::lanes, acc[r]);
}

} // namespace

extern PyramidKernels const pyramidKernels;
PyramidKernels const pyramidKernels = {&convolveRow, &convolveColumn};

} // namespace corvane::CORVANE_LEVEL
