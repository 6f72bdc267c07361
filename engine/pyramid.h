// Pyramid filters: the planar image the glow works on, the 2 x 2 downsample, the separable
// Gaussian blur, and cubic B-spline resampling from a pyramid level back to full resolution
// (along x for whole level rows, along y per output pixel through `readColumn`).
#pragma once

#include "base/image.h"
#include "base/simd_level.h"
#include "engine/page_memory.h"
#include "engine/parallel.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {

struct PyramidKernels;

// Boundary modes: how a filter sees samples outside a plane.
constexpr int boundaryExtend = 0; // the nearest edge sample
constexpr int boundaryBlack = 1;  // zero (any code other than 0 counts as black)

// std::allocator, except that elements made without a value are left uninitialised, so that
// growing a channel writes nothing: every filter writes each sample of its target, and the
// target's pages (fresh or taken from the working-memory cache) are first touched by the
// threads of the pass that fills them.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };

    UninitialisedAllocator() noexcept = default;
    template <class U>
    UninitialisedAllocator(UninitialisedAllocator<U> const&) noexcept {}

    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// UninitialisedAllocator whose memory comes from allocatePages: the allocator of the planes
// a render keeps for a whole pass or more, which are large and made once per render.
template <class T>
struct PageAllocator : UninitialisedAllocator<T> {
    template <class U>
    struct rebind {
        using other = PageAllocator<U>;
    };
    PageAllocator() noexcept = default;
    template <class U>
    PageAllocator(PageAllocator<U> const&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocatePages(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { releasePages(p, n * sizeof(T)); }
};

// One channel of a plane. `resize` leaves new samples uninitialised (see above); `assign`,
// the size-and-value constructor and initialiser lists set values as usual.
using Channel = std::vector<float, PageAllocator<float>>;

// Scratch samples of one row operation, made and dropped many times per render: from the
// ordinary heap, which keeps and reuses such blocks, and left uninitialised when grown.
using ScratchChannel = std::vector<float, UninitialisedAllocator<float>>;

// A channel holds the same values as a plain float vector.
inline bool operator==(Channel const& a, std::vector<float> const& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A three-channel float image in planar layout. Each channel holds width x height values,
// row-major: sample (x, y) at index y x width + x. (0, 0) is the frame's lower-left pixel.
struct Plane3 {
    std::int32_t width = 0;
    std::int32_t height = 0;
    Channel c0;
    Channel c1;
    Channel c2;
};

// Four weights for four consecutive samples.
struct W4 {
    std::array<float, 4> w{};
};

// Resampling taps from a pyramid level to a run of full-resolution positions along one axis:
// output position i blends level samples first[i] - 1 .. first[i] + 2 with weights[i].
struct LevelTaps {
    std::vector<std::int32_t> first;
    std::vector<W4> weights;
};

// A level resampled to full resolution along x (width = output columns) but not along y
// (height = the level's height); laid out as `Plane3`.
struct LevelRows {
    std::int32_t width = 0;
    std::int32_t height = 0;
    Channel c0;
    Channel c1;
    Channel c2;
};

// Halves `source` with a 2 x 2 box filter into `target`, which is resized to
// ((width + 1) / 2) x ((height + 1) / 2). A neighbour beyond the last column or row of an
// odd-sized source is the edge sample (extend) or zero (black); the sum of four is always
// scaled by 0.25. One parallel pass over the target's rows polling `abort`.
// Throws std::invalid_argument if the source's channels do not match its size.
void downsample(Plane3 const& source, Plane3& target, int boundary,
                std::function<bool()> const& abort);
// The same, its pass run on `threads` instead of the machine's hardware threads.
void downsample(Plane3 const& source, Plane3& target, int boundary,
                std::function<bool()> const& abort, PassThreads const& threads);

// Row j of the downsample of `source` into `target`, which must already have the
// downsample's size: from source rows 2j and 2j + 1 (or the edge row or zeros beyond the
// plane, as `boundary` says). Reads no other source row and writes no other target row.
void halveRows(Plane3 const& source, Plane3& target, int boundary, int j);

// Pyramid levels of at most this many samples are built and blurred one after another by a
// single row operation (beside other work where there is some): a pass of their own rows would
// be over before it paid for waking the participants.
constexpr std::int64_t smallLevelSamples = 32768;

// Levels 1..count of a pyramid, built by the pass that writes their base (level 0) while the
// base rows are at hand. Row operation j of that pass writes base rows [j span, (j + 1) span)
// (span = 2^count; fewer at the end of the base) and then calls reduce(j), which halves them
// into the rows of levels 1..count that they cover. After every row operation each level holds
// exactly what `downsample` of the level below would give it. With count 0 there are no levels
// and each row operation writes one base row.
class LevelCascade {
public:
    // Sizes levels[0 .. count - 1] (levels 1..count) from the size of `base`, which must be set.
    // `base` and `levels` must outlive the cascade.
    LevelCascade(Plane3 const& base, Plane3* levels, int count, int boundary);

    // The row operations of the pass: the rows of level `count` (of the base for count 0).
    int tasks() const noexcept;
    // Base rows per row operation, 2^count.
    int span() const noexcept { return 1 << count_; }
    // Writes the level rows of row operation j. Safe to call concurrently for different j.
    void reduce(int j) const;

private:
    Plane3 const* base_;
    Plane3* levels_;
    int count_;
    int boundary_;
};

// Separable Gaussian blur of `source` into `target` with sigmas in plane pixels and kernels
// from `gaussianTaps(sigma, truncation)`, whose errors surface before any row is touched.
// Each output is taps[0] x its sample plus, for k = 1, 2, ... in that order, taps[k] x (the sum
// of the samples k before and k after it): along rows into `scratch`, then along the columns
// of that into `target`. Both are resized to the source's size; `scratch` is working memory
// whose samples are unspecified afterwards. Samples outside the plane follow `boundary`. An
// output whose every input is +0 is written as +0 without being summed, which is exactly what
// the sums would give (every tap is positive or zero): skipping never changes a bit of the
// result, whatever the input or the thread count. Two parallel passes polling `abort`, with an
// abort check between them. `target` and `scratch` must be distinct from `source` and from each
// other. Throws std::invalid_argument if the source's channels do not match its size.
void blur(Plane3 const& source, Plane3& target, Plane3& scratch, float sigmaX, float sigmaY,
          int boundary, std::function<bool()> const& abort, float truncation);
// The same, both passes run on `threads` instead of the machine's hardware threads.
void blur(Plane3 const& source, Plane3& target, Plane3& scratch, float sigmaX, float sigmaY,
          int boundary, std::function<bool()> const& abort, float truncation,
          PassThreads const& threads);

// `blur` taken apart, so that its rows can share passes with other work. rows(y) for every y
// in [0, height()) (in any order, on any threads), then finishRows() once, then columns(y) for
// every y leave `target` exactly as `blur` with the same arguments does. The constructor does
// what `blur` does before its first pass (the kernels and their errors, the checks, the sizing
// of `target` and `scratch`); `target` and `scratch` must outlive the object, and `source`
// must stay as it is until the rows are done (the columns read only `scratch`).
class SeparableBlur {
public:
    // `level` picks the instruction-set level of the inner loops (every level gives the same
    // bits).
    SeparableBlur(Plane3 const& source, Plane3& target, Plane3& scratch, float sigmaX, float sigmaY,
                  int boundary, float truncation, SimdLevel level = processSimdLevel());
    // The same with kernels already made by gaussianTaps.
    SeparableBlur(Plane3 const& source, Plane3& target, Plane3& scratch, std::vector<float> tapsX,
                  std::vector<float> tapsY, int boundary, SimdLevel level = processSimdLevel());

    // Rows of each of the two passes; 0 for a plane without samples.
    int height() const noexcept;
    // Row y of the pass along rows, into `scratch`.
    void rows(int y);
    // Between the two passes, on one thread.
    void finishRows() noexcept;
    // Row y of the pass along columns, into `target`.
    void columns(int y) const;
    // The whole blur on the calling thread.
    void runHere();

private:
    Plane3 const* source_;
    Plane3* target_;
    Plane3* scratch_;
    std::vector<float> tapsX_;
    std::vector<float> tapsY_;
    std::int32_t width_;
    std::int32_t height_;
    bool black_;
    PyramidKernels const* kernels_;
    std::vector<std::uint32_t> summed_;
    std::vector<float> zeroRow_;
};

// Cubic B-spline taps mapping `count` full-resolution positions first, first + 1, ... (relative
// to the frame origin) onto a level whose samples are `factor` full-resolution pixels wide.
// The four weights of each position sum to 1 up to float rounding. A count of 0 or less gives
// no taps; throws std::invalid_argument for a factor below 1.
LevelTaps levelTaps(int first, int count, int factor);

// Resamples every row of `level` along x with `tapsX` into `rows`, which is resized to
// (number of taps) x level.height. Level columns beyond the edges are clamped whatever the
// boundary mode. One parallel pass over the level's rows polling `abort`. Throws
// std::invalid_argument if the level's channels do not match its size, the taps are
// inconsistent, or taps are given for a level without columns.
void resampleRows(Plane3 const& level, LevelTaps const& tapsX, LevelRows& rows,
                  std::function<bool()> const& abort);
// The same, its pass run on `threads` instead of the machine's hardware threads.
void resampleRows(Plane3 const& level, LevelTaps const& tapsX, LevelRows& rows,
                  std::function<bool()> const& abort, PassThreads const& threads);

// The four rows of a `LevelRows` that one full-resolution output row blends, clamped to the
// level, and their weights. Resolve it once per output row, then read any column with it.
struct ColumnTap {
    std::array<std::size_t, 4> offset{}; // start of each row within a channel
    W4 weights;
};

// Resolves output row `r` (0 <= r < number of taps) of `tapsY` against `rows`, which must have
// at least one row. Rows beyond the level are clamped to its first or last row.
inline ColumnTap columnTap(LevelRows const& rows, LevelTaps const& tapsY, int r) {
    ColumnTap tap;
    auto const i = static_cast<std::size_t>(r);
    std::int64_t const b = tapsY.first[i];
    std::int64_t const last = rows.height - 1;
    for (std::size_t k = 0; k < 4; ++k) {
        std::int64_t const y =
            std::clamp<std::int64_t>(b - 1 + static_cast<std::int64_t>(k), 0, last);
        tap.offset[k] = static_cast<std::size_t>(y) * static_cast<std::size_t>(rows.width);
    }
    tap.weights = tapsY.weights[i];
    return tap;
}

// The full-resolution value at column `x` (0 <= x < rows.width) of the output row resolved in
// `tap`: the cubic B-spline blend of the four level rows, per channel. Pure, no allocation;
// safe to call from any thread while `rows` is not being written.
inline V3 readColumn(LevelRows const& rows, ColumnTap const& tap, int x) {
    auto blend = [&](Channel const& c) {
        float const* d = c.data() + x;
        return tap.weights.w[0] * d[tap.offset[0]] + tap.weights.w[1] * d[tap.offset[1]] +
               tap.weights.w[2] * d[tap.offset[2]] + tap.weights.w[3] * d[tap.offset[3]];
    };
    return V3{blend(rows.c0), blend(rows.c1), blend(rows.c2)};
}

// The same for output row `r` of `tapsY`, resolving the rows on every call.
inline V3 readColumn(LevelRows const& rows, LevelTaps const& tapsY, int r, int x) {
    return readColumn(rows, columnTap(rows, tapsY, r), x);
}

} // namespace corvane
