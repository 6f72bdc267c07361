// The spread rows' inner loops for the instruction-set level CORVANE_LEVEL names: plain loops
// that the compiler turns into that level's vector instructions, element by element.
#include <algorithm>

#include "engine/spread_kernels.h"

#if !defined(CORVANE_LEVEL)
#error "compiled once per instruction-set level: define CORVANE_LEVEL as sse2, avx2 or avx512"
#endif

namespace corvane::CORVANE_LEVEL {

namespace {

constexpr int lanes = spreadKernelLanes;

void convolveRow(float* out, float const* centre, float const* taps, int radius, int n) {
    float const t0 = taps[0];
    for (int j0 = 0; j0 < n; j0 += lanes) {
        float const* c = centre + j0;
        float acc[lanes];
        for (int i = 0; i < lanes; ++i)
            acc[i] = t0 * c[i];
        for (int k = 1; k <= radius; ++k) {
            float const t = taps[k];
            float const* lo = c - k;
            float const* hi = c + k;
            for (int i = 0; i < lanes; ++i)
                acc[i] += t * (lo[i] + hi[i]);
        }
        int const m = std::min(lanes, n - j0);
        for (int i = 0; i < m; ++i)
            out[j0 + i] = acc[i];
    }
}

void convolveColumn(float* out, float const* const* rows, float const* taps, int radius, int n) {
    float const t0 = taps[0];
    float const* const* mid = rows + radius;
    for (int j0 = 0; j0 < n; j0 += lanes) {
        float acc[lanes];
        float const* m0 = mid[0] + j0;
        for (int i = 0; i < lanes; ++i)
            acc[i] = t0 * m0[i];
        for (int k = 1; k <= radius; ++k) {
            float const t = taps[k];
            float const* lo = mid[-k] + j0;
            float const* hi = mid[k] + j0;
            for (int i = 0; i < lanes; ++i)
                acc[i] += t * (lo[i] + hi[i]);
        }
        int const m = std::min(lanes, n - j0);
        for (int i = 0; i < m; ++i)
            out[j0 + i] = acc[i];
    }
}

void addWeightedRows(float* sum, float const* r0, float const* r1, float const* r2, float const* r3,
                     float const* w, float weight, int n) {
    float const w0 = w[0];
    float const w1 = w[1];
    float const w2 = w[2];
    float const w3 = w[3];
    for (int j = 0; j < n; ++j)
        sum[j] += (w0 * r0[j] + w1 * r1[j] + w2 * r2[j] + w3 * r3[j]) * weight;
}

} // namespace

extern SpreadKernels const spreadKernels;
SpreadKernels const spreadKernels = {&convolveRow, &convolveColumn, &addWeightedRows};

} // namespace corvane::CORVANE_LEVEL
