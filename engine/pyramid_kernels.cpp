/*
 * Names the three per-level tables of the blur's loops and hands out the one `forLevel` picks for
 * the requested level.
 */
#include "engine/pyramid_kernels.h"

namespace corvane {

namespace sse2 {
extern PyramidKernels const pyramidKernels;
}
namespace avx2 {
extern PyramidKernels const pyramidKernels;
}
namespace avx512 {
extern PyramidKernels const pyramidKernels;
}

PyramidKernels const& pyramidKernels(SimdLevel level) noexcept {
    return forLevel(level, sse2::pyramidKernels, avx2::pyramidKernels, avx512::pyramidKernels);
}

} // namespace corvane
