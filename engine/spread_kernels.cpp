/*
 * Declares the spread loops' table of each instruction-set level and returns a reference to the
 * one `forLevel` chooses.
 */
#include "engine/spread_kernels.h"

namespace corvane {

namespace sse2 {
extern SpreadKernels const spreadKernels;
}
namespace avx2 {
extern SpreadKernels const spreadKernels;
}
namespace avx512 {
extern SpreadKernels const spreadKernels;
}

SpreadKernels const& spreadKernels(SimdLevel level) noexcept {
    return forLevel(level, sse2::spreadKernels, avx2::spreadKernels, avx512::spreadKernels);
}

} // namespace corvane
