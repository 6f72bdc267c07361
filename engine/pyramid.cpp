#include "engine/pyramid.h"

#include "engine/parallel.h"
#include "engine/plan.h"
#include "engine/pyramid_kernels.h"
#include "engine/zero_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace corvane {
namespace {

// Output values accumulated at a time by both blur passes.
constexpr int blockSize = pyramidBlockSize;

std::size_t sampleCount(std::int32_t width, std::int32_t height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

template <class P>
void checkLayout(P const& plane) {
    if (plane.width < 0 || plane.height < 0)
        throw std::invalid_argument("Plane has a negative size");
    std::size_t const n = sampleCount(plane.width, plane.height);
    if (plane.c0.size() != n || plane.c1.size() != n || plane.c2.size() != n)
        throw std::invalid_argument("Plane channels do not match its size");
}

// Sizes every channel without filling it: each filter writes every sample of its target.
template <class P>
void resizeTo(P& plane, std::int32_t width, std::int32_t height) {
    std::size_t const n = sampleCount(width, height);
    plane.width = width;
    plane.height = height;
    plane.c0.resize(n);
    plane.c1.resize(n);
    plane.c2.resize(n);
}

// Sizes `target` as the downsample of `source`.
void sizeHalf(Plane3 const& source, Plane3& target) {
    resizeTo(target, (source.width + 1) / 2, (source.height + 1) / 2);
}

template <class P>
std::array<Channel*, 3> channels(P& plane) {
    return {&plane.c0, &plane.c1, &plane.c2};
}

template <class P>
std::array<Channel const*, 3> channels(P const& plane) {
    return {&plane.c0, &plane.c1, &plane.c2};
}

// One parallel pass on `threads`, or on the machine's own hardware threads when it is null.
template <class F>
void rowPass(int rows, F body, std::function<bool()> const& abort, PassThreads const* threads) {
    if (threads != nullptr)
        parallel(rows, body, abort, *threads);
    else
        parallel(rows, body, abort);
}

// One target row of the 2 x 2 box filter. `upper` is the second source row, or null when it
// lies beyond the plane with a black boundary. `blackEdge` drops the neighbour beyond the last
// column of an odd width instead of repeating the edge sample.
void halveSamples(float* out, float const* lower, float const* upper, int sourceWidth,
                  bool blackEdge) {
    int const pairs = sourceWidth / 2;
    if (upper) {
        for (int i = 0; i < pairs; ++i)
            out[i] = (lower[2 * i] + lower[2 * i + 1] + upper[2 * i] + upper[2 * i + 1]) * 0.25f;
    } else {
        for (int i = 0; i < pairs; ++i)
            out[i] = (lower[2 * i] + lower[2 * i + 1]) * 0.25f;
    }
    if (sourceWidth % 2 == 0) return;
    int const last = sourceWidth - 1;
    float const a = lower[last];
    float const c = upper ? upper[last] : 0.0f;
    out[pairs] = blackEdge ? (a + c) * 0.25f : (a + a + c + c) * 0.25f;
}

// The accumulators of one block of output values.
struct Accumulator {
    float v[blockSize];
};

// acc[j] += t x (lo[j] + hi[j]) for j in [0, n). It works on a copy of the accumulators so the
// compiler keeps one vector loop per tap rather than fusing taps into scalar code. `n` is
// either an int or a std::integral_constant, which gives fixed-length code for full blocks.
template <class Count>
inline void addPair(Accumulator& acc, float const* lo, float const* hi, float t, Count n) {
    Accumulator a = acc;
    for (int j = 0; j < n; ++j)
        a.v[j] += t * (lo[j] + hi[j]);
    acc = a;
}

// out[j] = taps[0] x centre[j] + sum over k of taps[k] x (centre[j - k] + centre[j + k]),
// for j in [0, n), n at most blockSize; `centre` must be readable `radius` samples each way.
template <class Count>
inline void convolveBlock(float* out, float const* centre, float const* taps, int radius, Count n) {
    Accumulator acc;
    float const t0 = taps[0];
    for (int j = 0; j < n; ++j)
        acc.v[j] = t0 * centre[j];
    for (int k = 1; k <= radius; ++k)
        addPair(acc, centre - k, centre + k, taps[k], n);
    for (int j = 0; j < n; ++j)
        out[j] = acc.v[j];
}

// The same along columns: `rows[radius + k]` is the row at vertical offset k (k from -radius to
// radius); the block starts at `column` of each row.
template <class Count>
inline void convolveColumnBlock(float* out, float const* const* rows, std::size_t column,
                                float const* taps, int radius, Count n) {
    Accumulator acc;
    float const t0 = taps[0];
    float const* mid = rows[radius] + column;
    for (int j = 0; j < n; ++j)
        acc.v[j] = t0 * mid[j];
    for (int k = 1; k <= radius; ++k)
        addPair(acc, rows[radius - k] + column, rows[radius + k] + column, taps[k], n);
    for (int j = 0; j < n; ++j)
        out[j] = acc.v[j];
}

// A block of the rows pass: full blocks on the level's kernels, the rest of a row here.
template <class Count>
inline void rowBlock(PyramidKernels const& kernels, float* out, float const* centre,
                     float const* taps, int radius, Count n) {
    if constexpr (std::is_same_v<Count, std::integral_constant<int, blockSize>>)
        kernels.convolveRow(out, centre, taps, radius);
    else
        convolveBlock(out, centre, taps, radius, n);
}

// A block of the columns pass, the same way.
template <class Count>
inline void columnBlock(PyramidKernels const& kernels, float* out, float const* const* rows,
                        std::size_t column, float const* taps, int radius, Count n) {
    if constexpr (std::is_same_v<Count, std::integral_constant<int, blockSize>>)
        kernels.convolveColumn(out, rows, column, taps, radius);
    else
        convolveColumnBlock(out, rows, column, taps, radius, n);
}

// Calls block(x, n) over a row of `width` outputs: full blocks with a compile-time n of
// blockSize, then the remainder with a run-time n.
template <class Block>
void inBlocks(int width, Block block) {
    int x = 0;
    for (; x + blockSize <= width; x += blockSize)
        block(x, std::integral_constant<int, blockSize>{});
    if (x < width) block(x, width - x);
}

} // namespace

void halveRows(Plane3 const& source, Plane3& target, int boundary, int j) {
    int const w = source.width;
    int const h = source.height;
    bool const black = boundary != boundaryExtend;
    auto const in = channels(source);
    auto const out = channels(target);
    std::size_t const sw = static_cast<std::size_t>(w);
    std::size_t const stw = static_cast<std::size_t>(target.width);
    int const y0 = 2 * j;
    int const y1 = y0 + 1 < h ? y0 + 1 : (black ? -1 : h - 1);
    for (std::size_t c = 0; c < 3; ++c) {
        float const* base = in[c]->data();
        float const* lower = base + static_cast<std::size_t>(y0) * sw;
        float const* upper = y1 < 0 ? nullptr : base + static_cast<std::size_t>(y1) * sw;
        halveSamples(out[c]->data() + static_cast<std::size_t>(j) * stw, lower, upper, w, black);
    }
}

LevelCascade::LevelCascade(Plane3 const& base, Plane3* levels, int count, int boundary)
    : base_(&base), levels_(levels), count_(std::max(0, count)), boundary_(boundary) {
    for (int k = 0; k < count_; ++k) {
        Plane3 const& below = k == 0 ? base : levels[k - 1];
        if (&below == &levels[k]) throw std::invalid_argument("Downsample target is its source");
        sizeHalf(below, levels[k]);
    }
}

int LevelCascade::tasks() const noexcept {
    return count_ == 0 ? base_->height : levels_[count_ - 1].height;
}

void LevelCascade::reduce(int j) const {
    // Level k + 1 rows [j x 2^(count - k - 1), (j + 1) x 2^(count - k - 1)) are halved from
    // level k rows twice as many, all of which this row operation owns.
    for (int k = 0; k < count_; ++k) {
        Plane3 const& below = k == 0 ? *base_ : levels_[k - 1];
        Plane3& level = levels_[k];
        int const per = 1 << (count_ - k - 1);
        int const first = j * per;
        int const end = std::min(level.height, first + per);
        for (int r = first; r < end; ++r)
            halveRows(below, level, boundary_, r);
    }
}

namespace {

void downsampleOn(Plane3 const& source, Plane3& target, int boundary,
                  std::function<bool()> const& abort, PassThreads const* threads) {
    checkLayout(source);
    if (&source == &target) throw std::invalid_argument("Downsample target is its source");
    sizeHalf(source, target);
    rowPass(
        target.height, [&](int j) { halveRows(source, target, boundary, j); }, abort, threads);
}

} // namespace

SeparableBlur::SeparableBlur(Plane3 const& source, Plane3& target, Plane3& scratch, float sigmaX,
                             float sigmaY, int boundary, float truncation, SimdLevel level)
    : SeparableBlur(source, target, scratch, gaussianTaps(sigmaX, truncation),
                    gaussianTaps(sigmaY, truncation), boundary, level) {}

SeparableBlur::SeparableBlur(Plane3 const& source, Plane3& target, Plane3& scratch,
                             std::vector<float> tapsX, std::vector<float> tapsY, int boundary,
                             SimdLevel level)
    : source_(&source), target_(&target), scratch_(&scratch), tapsX_(std::move(tapsX)),
      tapsY_(std::move(tapsY)), width_(source.width), height_(source.height),
      black_(boundary != boundaryExtend), kernels_(&pyramidKernels(level)) {
    checkLayout(source);
    if (&target == &source || &scratch == &source || &scratch == &target)
        throw std::invalid_argument("Blur planes must be distinct");
    resizeTo(scratch, source.width, source.height);
    resizeTo(target, source.width, source.height);
    if (source.width == 0 || source.height == 0) return;
    auto const blocks = static_cast<std::size_t>((source.width + blockSize - 1) / blockSize);
    // Most of an emission plane is +0. Every tap is positive or zero and each sum starts from
    // a tap times a sample, so the sums of an output whose inputs are all +0 give +0 exactly:
    // such blocks are +0 without being summed, which leaves every result bit for bit that of
    // summing everything. The rows pass leaves such blocks of `scratch` unwritten and sets
    // summed[(y + 1) x blocks + b] to 1 for each block b of row y it does sum (0 otherwise);
    // finishRows turns these into counts of summed blocks in rows [0, y), and the columns pass
    // reads +0 from a zero block in place of every block left unwritten.
    summed_.resize((static_cast<std::size_t>(source.height) + 1) * blocks);
    if (black_) zeroRow_.assign(static_cast<std::size_t>(source.width), 0.0f);
}

int SeparableBlur::height() const noexcept {
    return width_ == 0 ? 0 : height_;
}

void SeparableBlur::rows(int y) {
    int const w = width_;
    int const rX = static_cast<int>(tapsX_.size()) - 1;
    std::size_t const sw = static_cast<std::size_t>(w);
    std::size_t const blocks = static_cast<std::size_t>((w + blockSize - 1) / blockSize);
    auto const in = channels(*source_);
    auto const mid = channels(*scratch_);
    std::size_t const offset = static_cast<std::size_t>(y) * sw;
    float const* const rowChannels[3] = {in[0]->data() + offset, in[1]->data() + offset,
                                         in[2]->data() + offset};
    std::vector<std::uint32_t> bits(blocks);
    groupBits(rowChannels, 3, w, blockSize, bits.data());
    std::vector<std::uint8_t> zero(blocks);
    markZeroBlocks(bits.data(), w, blockSize, 0, w, rX, zero.data());
    std::uint32_t* isSummed = summed_.data() + (static_cast<std::size_t>(y) + 1) * blocks;
    for (std::size_t b = 0; b < blocks; ++b)
        isSummed[b] = zero[b] != 0 ? 0 : 1;
    if (std::all_of(zero.begin(), zero.end(), [](std::uint8_t z) { return z != 0; })) return;

    // Blocks within `rX` of either edge read a copy of their stretch of the row with the
    // boundary's samples beyond it; every other block reads the row in place.
    std::vector<float> segment(blockSize + 2 * static_cast<std::size_t>(rX));
    for (std::size_t c = 0; c < 3; ++c) {
        float const* row = in[c]->data() + offset;
        float const left = black_ ? 0.0f : row[0];
        float const right = black_ ? 0.0f : row[sw - 1];
        float* dst = mid[c]->data() + offset;
        inBlocks(w, [&](int x, auto n) {
            if (zero[static_cast<std::size_t>(x / blockSize)] != 0) return;
            if (x - rX >= 0 && std::int64_t{x} + n + rX <= w) {
                rowBlock(*kernels_, dst + x, row + x, tapsX_.data(), rX, n);
                return;
            }
            for (std::size_t k = 0; k < segment.size(); ++k) {
                std::int64_t const column = std::int64_t{x} - rX + static_cast<std::int64_t>(k);
                segment[k] = column < 0 ? left : column >= w ? right : row[column];
            }
            rowBlock(*kernels_, dst + x, segment.data() + rX, tapsX_.data(), rX, n);
        });
    }
}

void SeparableBlur::finishRows() noexcept {
    // From here summed[y x blocks + b] is the number of rows among [0, y) whose block b was
    // summed: block b of row y was left unwritten when it equals the count at y + 1.
    if (height() == 0) return;
    std::size_t const sh = static_cast<std::size_t>(height_);
    std::size_t const blocks = summed_.size() / (sh + 1);
    for (std::size_t y = 0; y < sh; ++y)
        for (std::size_t b = 0; b < blocks; ++b)
            summed_[(y + 1) * blocks + b] += summed_[y * blocks + b];
}

void SeparableBlur::columns(int y) const {
    int const w = width_;
    int const h = height_;
    int const rY = static_cast<int>(tapsY_.size()) - 1;
    std::size_t const sw = static_cast<std::size_t>(w);
    std::size_t const blocks = static_cast<std::size_t>((w + blockSize - 1) / blockSize);
    std::array<float, blockSize> const zeroBlock{};
    auto const out = channels(*target_);
    auto const blurred = channels(std::as_const(*scratch_));
    bool const black = black_;
    std::vector<std::uint32_t> const& summed = summed_;

    // The rows summed for output row y: clamped to the plane, or -1 for a black row beyond it
    // (`zeroRow_`). They are rows [lo, hi] and, beyond the plane, edge rows or +0, so a block
    // sums nothing but +0 when none of [lo, hi] is summed for it. When all of them are, it
    // reads whole rows; otherwise `zeroBlock` stands in for each block left unwritten.
    std::size_t const taps = 2 * static_cast<std::size_t>(rY) + 1;
    std::vector<int> sourceRow(taps);
    for (std::size_t i = 0; i < taps; ++i) {
        int const yy = y - rY + static_cast<int>(i);
        sourceRow[i] = yy >= 0 && yy < h ? yy : black ? -1 : (yy < 0 ? 0 : h - 1);
    }
    auto const lo = static_cast<std::size_t>(std::max(0, y - rY));
    auto const hi = static_cast<std::size_t>(std::min<std::int64_t>(h - 1, std::int64_t{y} + rY));
    std::vector<float const*> whole(taps);
    std::vector<float const*> rows(taps);
    auto const span = static_cast<std::uint32_t>(hi + 1 - lo);
    for (std::size_t c = 0; c < 3; ++c) {
        float const* base = blurred[c]->data();
        for (std::size_t i = 0; i < taps; ++i)
            whole[i] = sourceRow[i] < 0 ? zeroRow_.data()
                                        : base + static_cast<std::size_t>(sourceRow[i]) * sw;
        float* dst = out[c]->data() + static_cast<std::size_t>(y) * sw;
        inBlocks(w, [&](int x, auto n) {
            auto const b = static_cast<std::size_t>(x / blockSize);
            auto const column = static_cast<std::size_t>(x);
            std::uint32_t const rowsSummed =
                summed[(hi + 1) * blocks + b] - summed[lo * blocks + b];
            if (rowsSummed == 0) {
                // A copy of fixed length: a few vector stores, where a fill of a full block
                // becomes a string instruction that costs more than summing some blocks.
                if constexpr (std::is_same_v<decltype(n), std::integral_constant<int, blockSize>>)
                    std::memcpy(dst + x, zeroBlock.data(), sizeof zeroBlock);
                else
                    std::fill(dst + x, dst + x + n, 0.0f);
                return;
            }
            if (rowsSummed == span) {
                columnBlock(*kernels_, dst + x, whole.data(), column, tapsY_.data(), rY, n);
                return;
            }
            for (std::size_t i = 0; i < taps; ++i) {
                int const yy = sourceRow[i];
                auto const row = static_cast<std::size_t>(yy);
                bool const unwritten =
                    yy < 0 || summed[(row + 1) * blocks + b] == summed[row * blocks + b];
                rows[i] = unwritten ? zeroBlock.data() : whole[i] + column;
            }
            columnBlock(*kernels_, dst + x, rows.data(), 0, tapsY_.data(), rY, n);
        });
    }
}

void SeparableBlur::runHere() {
    int const h = height();
    for (int y = 0; y < h; ++y)
        rows(y);
    finishRows();
    for (int y = 0; y < h; ++y)
        columns(y);
}

namespace {

void blurOn(Plane3 const& source, Plane3& target, Plane3& scratch, float sigmaX, float sigmaY,
            int boundary, std::function<bool()> const& abort, float truncation,
            PassThreads const* threads) {
    SeparableBlur job(source, target, scratch, sigmaX, sigmaY, boundary, truncation);
    int const h = job.height();
    if (h == 0) return;
    rowPass(
        h, [&](int y) { job.rows(y); }, abort, threads);
    checkAbort(abort);
    job.finishRows();
    rowPass(
        h, [&](int y) { job.columns(y); }, abort, threads);
}

} // namespace

LevelTaps levelTaps(int first, int count, int factor) {
    if (factor < 1) throw std::invalid_argument("Level factor must be at least 1");
    LevelTaps taps;
    if (count <= 0) return taps;
    std::size_t const n = static_cast<std::size_t>(count);
    taps.first.resize(n);
    taps.weights.resize(n);
    float const f = static_cast<float>(factor);
    float const sixth = 0.16666667f;
    for (std::size_t i = 0; i < n; ++i) {
        std::int64_t const position = std::int64_t{first} + static_cast<std::int64_t>(i);
        float const u = (static_cast<float>(position) + 0.5f) / f - 0.5f;
        float const b = std::floor(u);
        float const t = u - b;
        float const t2 = t * t;
        float const t3 = t2 * t;
        float const s = 1.0f - t;
        taps.first[i] = static_cast<std::int32_t>(b);
        taps.weights[i].w = {s * s * s * sixth, (3.0f * t3 - 6.0f * t2 + 4.0f) * sixth,
                             (-3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f) * sixth, t3 * sixth};
    }
    return taps;
}

namespace {

void resampleRowsOn(Plane3 const& level, LevelTaps const& tapsX, LevelRows& rows,
                    std::function<bool()> const& abort, PassThreads const* threads) {
    checkLayout(level);
    std::size_t const n = tapsX.first.size();
    if (tapsX.weights.size() != n) throw std::invalid_argument("Level taps are inconsistent");
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::invalid_argument("Too many level taps");
    if (n > 0 && level.height > 0 && level.width == 0)
        throw std::invalid_argument("Level has no columns to resample");

    resizeTo(rows, static_cast<std::int32_t>(n), level.height);
    if (n == 0 || level.height == 0) return;

    // The four clamped level columns of every output column, resolved once for all rows.
    std::int64_t const last = level.width - 1;
    std::vector<std::array<std::size_t, 4>> columns(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::int64_t const b = tapsX.first[i];
        for (std::size_t k = 0; k < 4; ++k)
            columns[i][k] = static_cast<std::size_t>(
                std::clamp<std::int64_t>(b - 1 + static_cast<std::int64_t>(k), 0, last));
    }

    auto const in = channels(level);
    auto const out = channels(rows);
    std::size_t const lw = static_cast<std::size_t>(level.width);
    // A level of few rows is shared out in runs of columns as well, so that every participant
    // gets some: at least `minTasks` row operations, each of at least `minColumns` columns. A
    // level of fewer rows than a parallel pass needs keeps its pass on the calling thread.
    constexpr std::size_t minTasks = 128;
    constexpr std::size_t minColumns = 256;
    constexpr std::size_t parallelRows = 32;
    auto const levelRows = static_cast<std::size_t>(level.height);
    std::size_t const runs = levelRows < parallelRows
                                 ? 1
                                 : std::clamp<std::size_t>((minTasks + levelRows - 1) / levelRows,
                                                           1, (n + minColumns - 1) / minColumns);
    std::size_t const perRun = (n + runs - 1) / runs;
    rowPass(
        static_cast<int>(levelRows * runs),
        [&](int task) {
            std::size_t const row = static_cast<std::size_t>(task) / runs;
            std::size_t const first = static_cast<std::size_t>(task) % runs * perRun;
            std::size_t const end = std::min(n, first + perRun);
            for (std::size_t c = 0; c < 3; ++c) {
                float const* src = in[c]->data() + row * lw;
                float* dst = out[c]->data() + row * n;
                for (std::size_t i = first; i < end; ++i) {
                    auto const& col = columns[i];
                    auto const& w = tapsX.weights[i].w;
                    dst[i] = w[0] * src[col[0]] + w[1] * src[col[1]] + w[2] * src[col[2]] +
                             w[3] * src[col[3]];
                }
            }
        },
        abort, threads);
}

} // namespace

void downsample(Plane3 const& source, Plane3& target, int boundary,
                std::function<bool()> const& abort) {
    downsampleOn(source, target, boundary, abort, nullptr);
}

void downsample(Plane3 const& source, Plane3& target, int boundary,
                std::function<bool()> const& abort, PassThreads const& threads) {
    downsampleOn(source, target, boundary, abort, &threads);
}

void blur(Plane3 const& source, Plane3& target, Plane3& scratch, float sigmaX, float sigmaY,
          int boundary, std::function<bool()> const& abort, float truncation) {
    blurOn(source, target, scratch, sigmaX, sigmaY, boundary, abort, truncation, nullptr);
}

void blur(Plane3 const& source, Plane3& target, Plane3& scratch, float sigmaX, float sigmaY,
          int boundary, std::function<bool()> const& abort, float truncation,
          PassThreads const& threads) {
    blurOn(source, target, scratch, sigmaX, sigmaY, boundary, abort, truncation, &threads);
}

void resampleRows(Plane3 const& level, LevelTaps const& tapsX, LevelRows& rows,
                  std::function<bool()> const& abort) {
    resampleRowsOn(level, tapsX, rows, abort, nullptr);
}

void resampleRows(Plane3 const& level, LevelTaps const& tapsX, LevelRows& rows,
                  std::function<bool()> const& abort, PassThreads const& threads) {
    resampleRowsOn(level, tapsX, rows, abort, &threads);
}

} // namespace corvane
