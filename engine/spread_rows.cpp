/*
 * Works out the rim, glow and atmosphere light for a run of window rows and columns in two steps.
 * The constructor does all the work along x: it convolves the emission rows for the full-size
 * blurs and resamples the reduced bands' level rows to the run's columns. `block` then does the
 * work along y on those stored rows and adds each band, weighted, to its sum. The layers and the
 * plan are kept by pointer and must outlive the object. `block` also writes shared scratch
 * (`rowPointers_`), so two threads must not call it on one object at once.
 */
#include "engine/spread_rows.h"

#include "engine/spread_kernels.h"
#include "engine/zero_blocks.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace corvane {

namespace {

// Outputs accumulated at a time along a row. The buffers keep this many values of slack past
// every row they are read from, so that a block may run past its last output.
constexpr int lanes = spreadKernelLanes;

// For values known to be zero or more; a negative one would wrap to a huge index.
std::size_t index(std::int64_t i) noexcept {
    return static_cast<std::size_t>(i);
}

// A stretch of a run's columns over which a reduced band's x taps repeat with the period
// `factor`: columns [first, first + count) of the run (count a multiple of factor) read four
// consecutive level columns each, unclamped, and each column reads the level columns of the
// column `factor` before it shifted by one, with the same weights. Column first + p reads from
// level column levelColumn + offsets[p] on with weights[4p] to weights[4p + 3].
struct Periodic {
    std::size_t first = 0;
    std::size_t count = 0;
    int factor = 1;
    std::int32_t levelColumn = 0;
    // Relative to levelColumn, so offsets[0] is 0; entries from `factor` on stay unused.
    std::array<int, spreadUpsampleMaxFactor> offsets{};
    std::array<float, 4 * spreadUpsampleMaxFactor> weights{};
};

// The longest such stretch from the first unclamped column of the run's `columns` columns
// from window column `firstColumn` on; none (count 0) when the factor is out of range.
Periodic periodicColumns(ReducedBand const& band, std::int32_t firstColumn, std::int32_t columns,
                         std::int32_t factor) {
    Periodic p;
    p.factor = factor;
    // A band reduced by more than the kernel's largest factor leaves with count 0, and the caller
    // then blends each column singly.
    if (factor < 1 || factor > spreadUpsampleMaxFactor || columns <= 0) return p;
    auto const at = [&](std::size_t c) { return index(firstColumn) + c; };
    // Clamping at the level's edge repeats a column, so taps such as 0, 0, 1, 2 fail this test.
    // The kernel reads four neighbours in a row and cannot express them.
    auto const unclamped = [&](std::size_t c) {
        auto const& col = band.columnsX[at(c)];
        return col[1] == col[0] + 1 && col[2] == col[0] + 2 && col[3] == col[0] + 3;
    };
    auto const n = index(columns);
    auto const f = index(factor);
    std::size_t first = 0;
    while (first < n && !unclamped(first))
        ++first;
    std::size_t end = first;
    while (end < n && unclamped(end)) {
        // The first `factor` columns have no column one period before them and are taken as the
        // pattern; each later one must match it. Weights are compared as bytes, so the kernel
        // multiplies by exactly the weights the column would have used itself.
        if (end >= first + f) {
            auto const& col = band.columnsX[at(end)];
            auto const& before = band.columnsX[at(end - f)];
            if (col[0] != before[0] + 1 ||
                std::memcmp(band.weightsX[at(end)].w.data(), band.weightsX[at(end - f)].w.data(),
                            sizeof(W4)) != 0)
                break;
        }
        ++end;
    }
    p.first = first;
    // Cut down to whole periods: first = 3, end = 25 and factor 4 give 20 columns, and the two
    // left over are blended singly.
    p.count = (end - first) / f * f;
    if (p.count == 0) return p;
    p.levelColumn = band.columnsX[at(first)][0];
    for (std::size_t k = 0; k < f; ++k) {
        p.offsets[k] = band.columnsX[at(first + k)][0] - p.levelColumn;
        for (std::size_t t = 0; t < 4; ++t)
            p.weights[4 * k + t] = band.weightsX[at(first + k)].w[t];
    }
    return p;
}

} // namespace

SpreadRows::SpreadRows(GlowLayers const& layers, Plane3 const& emission, GlowPlan const& plan,
                       Rect const& frame, Rect const& window, std::int32_t firstRow,
                       std::int32_t endRow, std::int32_t firstColumn, std::int32_t endColumn,
                       SimdLevel level)
    : kernels_(&spreadKernels(level)), plan_(&plan),
      frameRows_(static_cast<std::int32_t>(height(frame))),
      rowOffset_(static_cast<std::int32_t>(window.y1 - std::int64_t{frame.y1})),
      columnOffset_(static_cast<std::int32_t>(window.x1 - std::int64_t{frame.x1})),
      firstColumn_(firstColumn), columns_(endColumn - firstColumn), rimOn_(layers.rimOn) {
    // The run's rows inside the frame, as frame rows [lowRow, highRow).
    std::int32_t const lowRow = std::max(0, firstRow + rowOffset_);
    // With a window starting 10 rows above a 15-row frame, run rows [0, 30) become frame rows [0,
    // 15). If no row or column is left nothing is prepared, and `block` relies on what is prepared
    // below.
    std::int32_t const highRow = std::min(frameRows_, endRow + rowOffset_);
    if (lowRow >= highRow || columns_ <= 0) return;
    auto const columns = index(columns_);
    auto const frameWidth = emission.width;
    std::int32_t const firstFrameColumn = firstColumn + columnOffset_;

    // Stores the x convolution of each emission row that the y sums of the run can reach, channel
    // after channel, row after row.
    auto fill = [&](FullRows& rows, FullBlur const& blur) {
        rows.blur = &blur;
        auto const radiusY = static_cast<std::int32_t>(blur.tapsY.size()) - 1;
        // The run's rows widened by the y radius and cut to the frame: frame rows [0, 15) with
        // radius 4 in a taller frame need rows 0 to 18, so 19 are stored.
        rows.firstFrameRow = std::max(0, lowRow - radiusY);
        rows.rowCount = std::min(frameRows_, highRow + radiusY) - rows.firstFrameRow;
        rows.values.resize(3 * index(rows.rowCount) * columns + lanes);
        // The column kernel works in whole blocks and reads past the end of the last stored row.
        // What it reads there is dropped, but must be initialised memory.
        std::fill(rows.values.end() - lanes, rows.values.end(), 0.0f);
        auto const radiusX = static_cast<int>(blur.tapsX.size()) - 1;
        auto const radiusRows = index(2 * radiusY + 1);
        // One pointer table serves every full-size blur, so it only grows, to the 2 x radius + 1
        // rows of the largest.
        if (rowPointers_.size() < radiusRows) rowPointers_.resize(radiusRows);
        bool const black = blur.boundary != boundaryExtend;
        // A block of outputs near the frame's edges reads from a copy of its stretch of the
        // row with the edge values (or zeros) beyond the frame; every other block reads the
        // row itself. A block whose stretch of the row is +0 in every channel (most of a
        // frame emits nothing) is +0 without being summed: every tap is positive or zero, so
        // the sums would give +0 exactly.
        std::vector<float> segment(index(lanes) + 2 * index(radiusX));
        std::vector<std::uint32_t> bits(index((frameWidth + lanes - 1) / lanes));
        auto const blocks = index((columns_ + lanes - 1) / lanes);
        rows.blocksPerRow = blocks;
        // One flag per row and block, shared by the three channels: a run of 70 columns has 3
        // blocks per row.
        rows.zeroBlocks.resize(index(rows.rowCount) * blocks);
        Channel const* planes[3] = {&emission.c0, &emission.c1, &emission.c2};
        for (std::int32_t i = 0; i < rows.rowCount; ++i) {
            std::size_t const rowStart = index(rows.firstFrameRow + i) * index(frameWidth);
            float const* const rowChannels[3] = {planes[0]->data() + rowStart,
                                                 planes[1]->data() + rowStart,
                                                 planes[2]->data() + rowStart};
            groupBitsAround(rowChannels, 3, frameWidth, lanes, firstFrameColumn, columns_, radiusX,
                            bits.data());
            std::uint8_t* zero = rows.zeroBlocks.data() + index(i) * blocks;
            markZeroBlocks(bits.data(), frameWidth, lanes, firstFrameColumn, columns_, radiusX,
                           zero);
            for (std::size_t ch = 0; ch < 3; ++ch) {
                float const* row = planes[ch]->data() + rowStart;
                float const left = black ? 0.0f : row[0];
                float const right = black ? 0.0f : row[frameWidth - 1];
                float* out = rows.values.data() + (ch * index(rows.rowCount) + index(i)) * columns;
                for (std::int32_t x = 0; x < columns_; x += lanes) {
                    int const n = std::min(lanes, columns_ - x);
                    // The zeros are still written, because the column sums read this block
                    // whenever another row in their reach is not zero there.
                    if (zero[index(x / lanes)] != 0) {
                        std::fill(out + x, out + x + n, 0.0f);
                        continue;
                    }
                    std::int32_t const fx = firstFrameColumn + x;
                    // Tests the whole block, not just its n outputs, since the kernel reads that
                    // far. In a frame 100 wide with radius 6, blocks starting at columns 6 to 62
                    // read the row directly.
                    if (fx - radiusX >= 0 && fx + lanes - 1 + radiusX < frameWidth) {
                        kernels_->convolveRow(out + x, row + fx, blur.tapsX.data(), radiusX, n);
                        continue;
                    }
                    // segment[k] stands for frame column fx - radiusX + k, so the block's first
                    // column sits at segment[radiusX]. With n at most one block, the kernel reads
                    // exactly to the segment's end.
                    for (std::size_t k = 0; k < segment.size(); ++k) {
                        std::int64_t const column =
                            std::int64_t{fx} - radiusX + static_cast<std::int64_t>(k);
                        segment[k] = column < 0 ? left : column >= frameWidth ? right : row[column];
                    }
                    kernels_->convolveRow(out + x, segment.data() + radiusX, blur.tapsX.data(),
                                          radiusX, n);
                }
            }
        }
        // Stands in for each row beyond a black frame edge. It needs a block's columns plus the
        // column kernel's read past them, and no more, as it is used without a column offset.
        if (black && zeros_.size() < index(spreadBlockColumns + lanes))
            zeros_.assign(index(spreadBlockColumns + lanes), 0.0f);
    };

    if (rimOn_) fill(rim_, layers.rim);
    for (std::int32_t i = 0; i < plan.bandCount; ++i) {
        auto const at = index(i);
        if (plan.bands[at].level == 0) {
            fill(full_[at], layers.full[at]);
            continue;
        }
        ReducedBand const& band = layers.reduced[at];
        BandRows& rows = bands_[at];
        rows.band = &band;
        // Rows already resampled along x are borrowed from the layers instead of copied;
        // firstLevelRow and columnOrigin keep their initial values.
        if (!band.rows.c0.empty()) {
            rows.stride = index(band.rows.width);
            rows.channel = {band.rows.c0.data(), band.rows.c1.data(), band.rows.c2.data()};
            continue;
        }
        std::int32_t const last = band.plane.height - 1;
        std::int32_t const lowTap = band.tapsY.first[index(lowRow - rowOffset_)];
        std::int32_t const highTap = band.tapsY.first[index(highRow - 1 - rowOffset_)];
        // A window row reads level rows first - 1 to first + 2, clamped. With lowTap 4, highTap 9
        // and 20 level rows, rows 3 to 11 are stored. This relies on `first` not falling from one
        // window row to the next.
        rows.firstLevelRow = std::clamp(lowTap - 1, 0, last);
        std::int32_t const rowCount = std::clamp(highTap + 2, 0, last) + 1 - rows.firstLevelRow;
        rows.stride = columns;
        rows.columnOrigin = firstColumn;
        // No slack here: addWeightedRows reads exactly the columns it is asked for.
        rows.values.resize(3 * index(rowCount) * columns);
        auto const levelWidth = index(band.plane.width);
        Channel const* planes[3] = {&band.plane.c0, &band.plane.c1, &band.plane.c2};
        // The factor is 2 to the band's level: level 3 gives 8, the largest the kernel takes, and
        // level 4 gives 16, which leaves no periodic stretch.
        Periodic const periodic =
            periodicColumns(band, firstColumn, columns_, std::int32_t{1} << plan.bands[at].level);
        // The general form for columns outside the periodic stretch: it looks up each tap's level
        // column, so clamped taps work, and adds the products in the kernel's order.
        auto blend = [&](float* dst, float const* src, std::size_t from, std::size_t to) {
            for (std::size_t c = from; c < to; ++c) {
                std::size_t const column = index(firstColumn) + c;
                auto const& col = band.columnsX[column];
                auto const& w = band.weightsX[column].w;
                dst[c] = w[0] * src[col[0]] + w[1] * src[col[1]] + w[2] * src[col[2]] +
                         w[3] * src[col[3]];
            }
        };
        // Splits each row in three: with 100 columns, first = 3 and count = 96, columns 0 to 2 are
        // blended, 3 to 98 go to the kernel and 99 is blended. With count 0 the two blends meet
        // and cover the row.
        std::size_t const periodicEnd = periodic.first + periodic.count;
        for (std::size_t ch = 0; ch < 3; ++ch) {
            rows.channel[ch] = rows.values.data() + ch * index(rowCount) * columns;
            for (std::int32_t j = 0; j < rowCount; ++j) {
                float const* src = planes[ch]->data() + index(rows.firstLevelRow + j) * levelWidth;
                float* dst = rows.values.data() + (ch * index(rowCount) + index(j)) * columns;
                blend(dst, src, 0, periodic.first);
                if (periodic.count > 0)
                    kernels_->upsampleRow(dst + periodic.first, src + periodic.levelColumn,
                                          periodic.weights.data(), periodic.offsets.data(),
                                          periodic.factor,
                                          static_cast<int>(periodic.count) / periodic.factor);
                blend(dst, src, periodicEnd, columns);
            }
        }
    }
}

// The y half of a full-size blur for frame row `fy`, overwriting the first n values of each
// channel. `c0` is a window column and must lie in the run.
void SpreadRows::fullBlock(FullRows const& rows, std::int32_t fy, std::int32_t c0, std::int32_t n,
                           float (&out)[3][spreadBlockColumns]) {
    FullBlur const& blur = *rows.blur;
    auto const radius = static_cast<std::int32_t>(blur.tapsY.size()) - 1;
    bool const black = blur.boundary != boundaryExtend;
    auto const columns = index(columns_);
    std::size_t const at = index(c0 - firstColumn_);
    // The run row of frame row y (clamped to the frame), or -1 for a black row beyond it.
    auto runRow = [&](std::int32_t y) -> std::int32_t {
        // With an extended edge, frame row 1 and radius 4 read rows -3 to -1 as row 0, which the
        // constructor has stored because the radius was cut there too.
        if (y < 0 || y >= frameRows_) {
            if (black) return -1;
            y = std::clamp(y, 0, frameRows_ - 1);
        }
        return y - rows.firstFrameRow;
    };
    // +0 when every row it sums is +0 over the block's columns (see the rows pass).
    std::size_t const firstBlock = at / index(lanes);
    // Flags cover whole blocks, so a start 40 columns into the run with n = 60 checks blocks 1 to
    // 3. Light in a block but outside the asked columns only costs the shortcut, not the result.
    std::size_t const lastBlock = (at + index(n) - 1) / index(lanes);
    bool zero = true;
    for (std::int32_t k = -radius; k <= radius && zero; ++k) {
        std::int32_t const i = runRow(fy + k);
        // A black row adds nothing, so it cannot spoil the shortcut.
        if (i < 0) continue;
        std::uint8_t const* flags = rows.zeroBlocks.data() + index(i) * rows.blocksPerRow;
        for (std::size_t b = firstBlock; b <= lastBlock; ++b)
            zero = zero && flags[b] != 0;
    }
    if (zero) {
        for (auto& channel : out)
            std::fill(channel, channel + n, 0.0f);
        return;
    }
    for (std::size_t ch = 0; ch < 3; ++ch) {
        float const* base = rows.values.data() + ch * index(rows.rowCount) * columns + at;
        // Rows are laid out from -radius to radius as the kernel expects; clamped rows may repeat
        // the same pointer.
        for (std::int32_t k = -radius; k <= radius; ++k) {
            std::int32_t const i = runRow(fy + k);
            rowPointers_[index(k + radius)] = i < 0 ? zeros_.data() : base + index(i) * columns;
        }
        kernels_->convolveColumn(out[ch], rowPointers_.data(), blur.tapsY.data(), radius, n);
    }
}

void SpreadRows::addBand(BandRows const& rows, std::int32_t r, std::int32_t c0, std::int32_t n,
                         float weight, float (&sum)[3][spreadBlockColumns]) const {
    ReducedBand const& band = *rows.band;
    // The taps are indexed by window row, so `r` goes in without the frame offset that fullBlock's
    // row carries.
    std::int32_t const b = band.tapsY.first[index(r)];
    auto const& w = band.tapsY.weights[index(r)].w;
    std::int32_t const last = band.plane.height - 1;
    std::size_t offset[4];
    for (std::size_t k = 0; k < 4; ++k) {
        // Clamped to the level as the constructor did when choosing rows to store: b = 0 reads
        // rows 0, 0, 1 and 2.
        std::int32_t const y = std::clamp(b - 1 + static_cast<std::int32_t>(k), 0, last);
        offset[k] = index(y - rows.firstLevelRow) * rows.stride;
    }
    std::size_t const at = index(c0 - rows.columnOrigin);
    for (std::size_t ch = 0; ch < 3; ++ch) {
        float const* d = rows.channel[ch] + at;
        float const* r0 = d + offset[0];
        float const* r1 = d + offset[1];
        float const* r2 = d + offset[2];
        float const* r3 = d + offset[3];
        kernels_->addWeightedRows(sum[ch], r0, r1, r2, r3, w.data(), weight, n);
    }
}

// `r` and `c0` are window coordinates inside the run, and n is at most spreadBlockColumns. The
// first n values of each output are overwritten; the rest are left alone.
void SpreadRows::block(std::int32_t r, std::int32_t c0, std::int32_t n, SpreadBlock& out) {
    std::int32_t const fy = r + rowOffset_;
    if (rimOn_) {
        fullBlock(rim_, fy, c0, n, out.rim);
    } else {
        for (auto& channel : out.rim)
            std::fill(channel, channel + n, 0.0f);
    }
    // Cleared first because each band adds to its sum, and a kind with no bands must come out as
    // zero.
    for (std::size_t ch = 0; ch < 3; ++ch) {
        std::fill(out.glow[ch], out.glow[ch] + n, 0.0f);
        std::fill(out.atmosphere[ch], out.atmosphere[ch] + n, 0.0f);
    }
    // fullBlock overwrites its target, so a full-size band is worked out here and then added with
    // its weight; addBand adds to the sum directly.
    float value[3][spreadBlockColumns];
    for (std::int32_t i = 0; i < plan_->bandCount; ++i) {
        auto const at = index(i);
        GlowBand const& band = plan_->bands[at];
        float(&sum)[3][spreadBlockColumns] =
            band.kind == BandKind::glow ? out.glow : out.atmosphere;
        float const weight = band.weight;
        if (band.level != 0) {
            addBand(bands_[at], r, c0, n, weight, sum);
            continue;
        }
        fullBlock(full_[at], fy, c0, n, value);
        for (std::size_t ch = 0; ch < 3; ++ch)
            for (std::int32_t j = 0; j < n; ++j)
                sum[ch][j] += value[ch][j] * weight;
    }
}

} // namespace corvane
