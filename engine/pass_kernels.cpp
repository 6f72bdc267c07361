/*
 * Chooses among three per-level kernel tables, returning a reference so callers copy nothing.
 */
#include "engine/pass_kernels.h"

namespace corvane {

namespace sse2 {
// Without extern, a namespace-scope const would have internal linkage.
extern PassKernels const passKernels;
}
namespace avx2 {
extern PassKernels const passKernels;
}
namespace avx512 {
extern PassKernels const passKernels;
}

PassKernels const& passKernels(SimdLevel level) noexcept {
    return forLevel(level, sse2::passKernels, avx2::passKernels, avx512::passKernels);
}

} // namespace corvane
