#include "engine/pyramid.h"

#include "engine/parallel.h"
#include "engine/plan.h"
#include "engine/zero_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace corvane {
namespace {

// Output values accumulated at a time by both blur passes.
constexpr int blockSize = 32;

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
void halveRow(float* out, float const* lower, float const* upper, int sourceWidth, bool blackEdge) {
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

// Calls block(x, n) over a row of `width` outputs: full blocks with a compile-time n of
// blockSize, then the remainder with a run-time n.
template <class Block>
void inBlocks(int width, Block block) {
    int x = 0;
    for (; x + blockSize <= width; x += blockSize)
        block(x, std::integral_constant<int, blockSize>{});
    if (x < width) block(x, width - x);
}

void downsampleOn(Plane3 const& source, Plane3& target, int boundary,
                  std::function<bool()> const& abort, PassThreads const* threads) {
    checkLayout(source);
    if (&source == &target) throw std::invalid_argument("Downsample target is its source");
    int const w = source.width;
    int const h = source.height;
    int const tw = (w + 1) / 2;
    int const th = (h + 1) / 2;
    resizeTo(target, tw, th);
    bool const black = boundary != boundaryExtend;
    auto const in = channels(source);
    auto const out = channels(target);
    std::size_t const sw = static_cast<std::size_t>(w);
    std::size_t const stw = static_cast<std::size_t>(tw);

    rowPass(
        th,
        [&](int j) {
            int const y0 = 2 * j;
            int const y1 = y0 + 1 < h ? y0 + 1 : (black ? -1 : h - 1);
            for (std::size_t c = 0; c < 3; ++c) {
                float const* base = in[c]->data();
                float const* lower = base + static_cast<std::size_t>(y0) * sw;
                float const* upper = y1 < 0 ? nullptr : base + static_cast<std::size_t>(y1) * sw;
                halveRow(out[c]->data() + static_cast<std::size_t>(j) * stw, lower, upper, w,
                         black);
            }
        },
        abort, threads);
}

void blurOn(Plane3 const& source, Plane3& target, Plane3& scratch, float sigmaX, float sigmaY,
            int boundary, std::function<bool()> const& abort, float truncation,
            PassThreads const* threads) {
    std::vector<float> const tapsX = gaussianTaps(sigmaX, truncation);
    std::vector<float> const tapsY = gaussianTaps(sigmaY, truncation);
    checkLayout(source);
    if (&target == &source || &scratch == &source || &scratch == &target)
        throw std::invalid_argument("Blur planes must be distinct");

    int const w = source.width;
    int const h = source.height;
    resizeTo(scratch, w, h);
    resizeTo(target, w, h);
    if (w == 0 || h == 0) return;

    bool const black = boundary != boundaryExtend;
    int const rX = static_cast<int>(tapsX.size()) - 1;
    int const rY = static_cast<int>(tapsY.size()) - 1;
    std::size_t const sw = static_cast<std::size_t>(w);
    std::size_t const sh = static_cast<std::size_t>(h);
    std::size_t const blocks = static_cast<std::size_t>((w + blockSize - 1) / blockSize);

    // Most of an emission plane is +0. Every tap is positive or zero and each sum starts from
    // a tap times a sample, so the sums of an output whose inputs are all +0 give +0 exactly:
    // such blocks are +0 without being summed, which leaves every result bit for bit that of
    // summing everything. The rows pass leaves such blocks of `scratch` unwritten and sets
    // summed[(y + 1) x blocks + b] to 1 for each block b of row y it does sum (0 otherwise);
    // these become counts of summed blocks in rows [0, y) below, and the columns pass reads +0
    // from `zeroBlock` in place of every block left unwritten.
    std::vector<std::uint32_t> summed((sh + 1) * blocks);

    auto const in = channels(source);
    auto const mid = channels(scratch);
    rowPass(
        h,
        [&](int y) {
            std::size_t const offset = static_cast<std::size_t>(y) * sw;
            float const* const rowChannels[3] = {in[0]->data() + offset, in[1]->data() + offset,
                                                 in[2]->data() + offset};
            std::vector<std::uint32_t> bits(blocks);
            groupBits(rowChannels, 3, w, blockSize, bits.data());
            std::vector<std::uint8_t> zero(blocks);
            markZeroBlocks(bits.data(), w, blockSize, 0, w, rX, zero.data());
            std::uint32_t* isSummed = summed.data() + (static_cast<std::size_t>(y) + 1) * blocks;
            for (std::size_t b = 0; b < blocks; ++b)
                isSummed[b] = zero[b] != 0 ? 0 : 1;
            if (std::all_of(zero.begin(), zero.end(), [](std::uint8_t z) { return z != 0; }))
                return;

            // Blocks within `rX` of either edge read a copy of their stretch of the row with
            // the boundary's samples beyond it; every other block reads the row in place.
            std::vector<float> segment(blockSize + 2 * static_cast<std::size_t>(rX));
            for (std::size_t c = 0; c < 3; ++c) {
                float const* row = in[c]->data() + offset;
                float const left = black ? 0.0f : row[0];
                float const right = black ? 0.0f : row[sw - 1];
                float* dst = mid[c]->data() + offset;
                inBlocks(w, [&](int x, auto n) {
                    if (zero[static_cast<std::size_t>(x / blockSize)] != 0) return;
                    if (x - rX >= 0 && std::int64_t{x} + n + rX <= w) {
                        convolveBlock(dst + x, row + x, tapsX.data(), rX, n);
                        return;
                    }
                    for (std::size_t k = 0; k < segment.size(); ++k) {
                        std::int64_t const column =
                            std::int64_t{x} - rX + static_cast<std::int64_t>(k);
                        segment[k] = column < 0 ? left : column >= w ? right : row[column];
                    }
                    convolveBlock(dst + x, segment.data() + rX, tapsX.data(), rX, n);
                });
            }
        },
        abort, threads);

    checkAbort(abort);

    // From here summed[y x blocks + b] is the number of rows among [0, y) whose block b was
    // summed: block b of row y was left unwritten when it equals the count at y + 1.
    for (std::size_t y = 0; y < sh; ++y)
        for (std::size_t b = 0; b < blocks; ++b)
            summed[(y + 1) * blocks + b] += summed[y * blocks + b];

    std::array<float, blockSize> const zeroBlock{};
    std::vector<float> const zeroRow(black ? sw : 0, 0.0f);
    auto const out = channels(target);
    auto const blurred = channels(std::as_const(scratch));
    rowPass(
        h,
        [&](int y) {
            // The rows summed for output row y: clamped to the plane, or -1 for a black row
            // beyond it (`zeroRow`). They are rows [lo, hi] and, beyond the plane, edge rows or
            // +0, so a block sums nothing but +0 when none of [lo, hi] is summed for it. When
            // all of them are, it reads whole rows; otherwise `zeroBlock` stands in for each
            // block left unwritten.
            std::size_t const taps = 2 * static_cast<std::size_t>(rY) + 1;
            std::vector<int> sourceRow(taps);
            for (std::size_t i = 0; i < taps; ++i) {
                int const yy = y - rY + static_cast<int>(i);
                sourceRow[i] = yy >= 0 && yy < h ? yy : black ? -1 : (yy < 0 ? 0 : h - 1);
            }
            auto const lo = static_cast<std::size_t>(std::max(0, y - rY));
            auto const hi =
                static_cast<std::size_t>(std::min<std::int64_t>(h - 1, std::int64_t{y} + rY));
            std::vector<float const*> whole(taps);
            std::vector<float const*> rows(taps);
            auto const span = static_cast<std::uint32_t>(hi + 1 - lo);
            for (std::size_t c = 0; c < 3; ++c) {
                float const* base = blurred[c]->data();
                for (std::size_t i = 0; i < taps; ++i)
                    whole[i] = sourceRow[i] < 0
                                   ? zeroRow.data()
                                   : base + static_cast<std::size_t>(sourceRow[i]) * sw;
                float* dst = out[c]->data() + static_cast<std::size_t>(y) * sw;
                inBlocks(w, [&](int x, auto n) {
                    auto const b = static_cast<std::size_t>(x / blockSize);
                    auto const column = static_cast<std::size_t>(x);
                    std::uint32_t const rowsSummed =
                        summed[(hi + 1) * blocks + b] - summed[lo * blocks + b];
                    if (rowsSummed == 0) {
                        std::fill(dst + x, dst + x + n, 0.0f);
                        return;
                    }
                    if (rowsSummed == span) {
                        convolveColumnBlock(dst + x, whole.data(), column, tapsY.data(), rY, n);
                        return;
                    }
                    for (std::size_t i = 0; i < taps; ++i) {
                        int const yy = sourceRow[i];
                        auto const row = static_cast<std::size_t>(yy);
                        bool const unwritten =
                            yy < 0 || summed[(row + 1) * blocks + b] == summed[row * blocks + b];
                        rows[i] = unwritten ? zeroBlock.data() : whole[i] + column;
                    }
                    convolveColumnBlock(dst + x, rows.data(), 0, tapsY.data(), rY, n);
                });
            }
        },
        abort, threads);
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
    rowPass(
        level.height,
        [&](int j) {
            std::size_t const row = static_cast<std::size_t>(j);
            for (std::size_t c = 0; c < 3; ++c) {
                float const* src = in[c]->data() + row * lw;
                float* dst = out[c]->data() + row * n;
                for (std::size_t i = 0; i < n; ++i) {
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
