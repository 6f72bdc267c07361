#include "engine/pass_kernels.h"

namespace corvane {

namespace sse2 {
extern PassKernels const passKernels;
}
namespace avx2 {
extern PassKernels const passKernels;
}

PassKernels const& passKernels(SimdLevel level) noexcept {
    return usableSimdLevel(level) == SimdLevel::avx2 ? avx2::passKernels : sse2::passKernels;
}

} // namespace corvane
