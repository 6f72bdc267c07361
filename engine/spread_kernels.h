// The inner loops of the spread rows (engine/spread_rows.h), one table per instruction-set
// level. Plain loops over independent outputs, each output's sums in a fixed order, so every
// level gives the same bits.
#pragma once

#include "base/simd_level.h"

namespace corvane {

// Outputs the row and column sums work out at a time; their inputs must be readable that far.
inline constexpr int spreadKernelLanes = 32;

struct SpreadKernels {
    // out[j] = taps[0] x centre[j] + the sum over k = 1..radius of taps[k] x (centre[j - k] +
    // centre[j + k]), accumulated in that order, for j in [0, n). `centre` must be readable
    // from -radius to n + radius + spreadKernelLanes - 1 (the values past n are worked out and
    // dropped).
    void (*convolveRow)(float* out, float const* centre, float const* taps, int radius, int n);
    // The same along columns: rows[radius + k] is the row at vertical offset k, k from -radius
    // to radius, each readable to n + spreadKernelLanes - 1.
    void (*convolveColumn)(float* out, float const* const* rows, float const* taps, int radius,
                           int n);
    // sum[j] += (w[0] r0[j] + w[1] r1[j] + w[2] r2[j] + w[3] r3[j]) x weight for j in [0, n).
    void (*addWeightedRows)(float* sum, float const* r0, float const* r1, float const* r2,
                            float const* r3, float const* w, float weight, int n);
    // A row upsampled by `factor` (1 to spreadUpsampleMaxFactor) with taps that repeat every
    // `factor` outputs: for m in [0, periods) and p in [0, factor), out[m factor + p] =
    // w[4p] src[m + o] + w[4p + 1] src[m + o + 1] + w[4p + 2] src[m + o + 2] + w[4p + 3]
    // src[m + o + 3] with o = offsets[p], summed in that order.
    void (*upsampleRow)(float* out, float const* src, float const* w, int const* offsets,
                        int factor, int periods);
};

// The largest factor upsampleRow takes.
inline constexpr int spreadUpsampleMaxFactor = 8;

// The loops of `level`, or of the best level this processor runs when it cannot run `level`.
SpreadKernels const& spreadKernels(SimdLevel level) noexcept;

} // namespace corvane
