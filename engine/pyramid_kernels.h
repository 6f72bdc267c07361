// The blur's inner loops (engine/pyramid.cpp), one table per instruction-set level. Each output
// is summed in one fixed order whatever the level, so every level gives the same bits.
#pragma once

#include <cstddef>

#include "base/simd_level.h"

namespace corvane {

// Outputs each loop works out at a time: one block of the blur.
inline constexpr int pyramidBlockSize = 32;

struct PyramidKernels {
    // out[j] = taps[0] x centre[j], then + taps[k] x (centre[j - k] + centre[j + k]) for
    // k = 1..radius in that order, for j in [0, pyramidBlockSize). `centre` must be readable
    // from -radius to pyramidBlockSize + radius - 1.
    void (*convolveRow)(float* out, float const* centre, float const* taps, int radius);
    // The same along columns: rows[radius + k] + column is where the block starts in the row at
    // vertical offset k, k from -radius to radius; each readable for pyramidBlockSize values.
    void (*convolveColumn)(float* out, float const* const* rows, std::size_t column,
                           float const* taps, int radius);
};

// The loops of `level`, or of the best level this processor runs when it cannot run `level`.
PyramidKernels const& pyramidKernels(SimdLevel level) noexcept;

} // namespace corvane
