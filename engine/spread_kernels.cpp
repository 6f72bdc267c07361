#include "engine/spread_kernels.h"

namespace corvane {

namespace sse2 {
extern SpreadKernels const spreadKernels;
}
namespace avx2 {
extern SpreadKernels const spreadKernels;
}

SpreadKernels const& spreadKernels(SimdLevel level) noexcept {
    return usableSimdLevel(level) == SimdLevel::avx2 ? avx2::spreadKernels : sse2::spreadKernels;
}

} // namespace corvane
