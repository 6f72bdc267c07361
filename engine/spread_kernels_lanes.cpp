// The spread rows' inner loops for the instruction-set level CORVANE_LEVEL names: plain loops
// that the compiler turns into that level's vector instructions, element by element.
#include <algorithm>

#include "engine/spread_kernels.h"

#if !defined(CORVANE_LEVEL)
#error "compiled once per instruction-set level: define CORVANE_LEVEL as sse2, avx2 or avx512"
#endif

namespace corvane::CORVANE_LEVEL {

namespace {

// A fixed block length at every level, not a register's width, so the slack callers must keep past
// their inputs does not depend on the level.
constexpr int lanes = spreadKernelLanes;

void convolveRow(float* out, float const* centre, float const* taps, int radius, int n) {
    float const t0 = taps[0];
    // The last block is worked out in full and cut when stored: with n = 40 the second block reads
    // centre values up to 63 + radius and stores 8.
    for (int j0 = 0; j0 < n; j0 += lanes) {
        float const* c = centre + j0;
        float acc[lanes];
        for (int i = 0; i < lanes; ++i)
            acc[i] = t0 * c[i];
        // Taps are added from the centre outwards, each mirrored pair summed before it is
        // multiplied; another order could round differently and change the bits.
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
    // Points at the middle row so that -k and k index it directly: with radius 4 the table holds 9
    // rows and the middle is entry 4.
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

// Adds to `sum`, so the caller clears it before the first band. Unlike the convolutions it touches
// nothing past n, so its rows need no slack.
void addWeightedRows(float* sum, float const* r0, float const* r1, float const* r2, float const* r3,
                     float const* w, float weight, int n) {
    float const w0 = w[0];
    float const w1 = w[1];
    float const w2 = w[2];
    float const w3 = w[3];
    for (int j = 0; j < n; ++j)
        sum[j] += (w0 * r0[j] + w1 * r1[j] + w2 * r2[j] + w3 * r3[j]) * weight;
}

// upsampleRow with the factor known to the compiler: each phase's outputs into a buffer of
// their own (contiguous loads of `src`), then interleaved into `out`.
template <int factor>
void upsampleBy(float* out, float const* src, float const* w, int const* offsets, int periods) {
    // Chunks keep the phase buffers at a fixed size on the stack: 100 periods at factor 4 make
    // chunks of 64 and 36, the second written from out + 256.
    constexpr int chunk = 64;
    float phase[factor][chunk];
    for (int m0 = 0; m0 < periods; m0 += chunk) {
        int const k = std::min(chunk, periods - m0);
        for (int p = 0; p < factor; ++p) {
            float const* s = src + m0 + offsets[p];
            float const w0 = w[4 * p];
            float const w1 = w[4 * p + 1];
            float const w2 = w[4 * p + 2];
            float const w3 = w[4 * p + 3];
            for (int m = 0; m < k; ++m)
                phase[p][m] = w0 * s[m] + w1 * s[m + 1] + w2 * s[m + 2] + w3 * s[m + 3];
        }
        float* o = out + m0 * factor;
        for (int m = 0; m < k; ++m)
            for (int p = 0; p < factor; ++p)
                o[m * factor + p] = phase[p][m];
    }
}

void upsampleRow(float* out, float const* src, float const* w, int const* offsets, int factor,
                 int periods) {
    switch (factor) {
    case 1:
        return upsampleBy<1>(out, src, w, offsets, periods);
    case 2:
        return upsampleBy<2>(out, src, w, offsets, periods);
    case 4:
        return upsampleBy<4>(out, src, w, offsets, periods);
    // Any other factor, such as 8, takes the plain loop, which adds the same products in the same
    // order as upsampleBy.
    default:
        for (int m = 0; m < periods; ++m)
            for (int p = 0; p < factor; ++p) {
                float const* s = src + m + offsets[p];
                float const* t = w + 4 * p;
                out[m * factor + p] = t[0] * s[0] + t[1] * s[1] + t[2] * s[2] + t[3] * s[3];
            }
    }
}

} // namespace

// A const at namespace scope has internal linkage unless it is first declared extern; without this
// line other source files could not link to the table.
extern SpreadKernels const spreadKernels;
SpreadKernels const spreadKernels = {&convolveRow, &convolveColumn, &addWeightedRows, &upsampleRow};

} // namespace corvane::CORVANE_LEVEL
