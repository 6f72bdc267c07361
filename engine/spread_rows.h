// The spread light of pass D (rim, glow and atmosphere), worked out for a run of window rows
// at a time by the row operation that composites them, so that no full-resolution layer is
// ever stored: the full-resolution blurs of the emission plane and the reduced bands resampled
// along x exist only for the rows of the run, in buffers of the run's own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/image.h"
#include "engine/glow_layers.h"
#include "engine/plan.h"
#include "engine/pyramid.h"
#include "engine/spread_kernels.h"

namespace corvane {

// Columns per block: pass D reads the spread light back for a block of columns at a time.
constexpr std::int32_t spreadBlockColumns = 256;

// The spread light of the columns of one block of one window row, per channel (0 red,
// 1 green, 2 blue): the rim, and the weighted sums of the glow and the atmosphere bands.
struct SpreadBlock {
    float rim[3][spreadBlockColumns];
    float glow[3][spreadBlockColumns];
    float atmosphere[3][spreadBlockColumns];
};

// The spread light of window rows [firstRow, endRow) at window columns [firstColumn,
// endColumn), which must lie inside the frame. Built and used by one row operation for its
// own rows, on one thread. The values are exactly those of the stored layers:
// the full-resolution blurs are `blur` of `emission` (rows first, then columns, the same sums
// in the same order), the reduced bands `resampleRows` along x and the column read-back along
// y, and band i adds value x weight to the glow (kind glow) or the atmosphere in band order,
// starting from 0. Requires `plan.glowOn`; `layers`, `emission` and `plan` must outlive it and
// stay unchanged. Its inner loops run on the instruction-set level `level`; every level gives
// the same bits.
class SpreadRows {
public:
    SpreadRows(GlowLayers const& layers, Plane3 const& emission, GlowPlan const& plan,
               Rect const& frame, Rect const& window, std::int32_t firstRow, std::int32_t endRow,
               std::int32_t firstColumn, std::int32_t endColumn,
               SimdLevel level = processSimdLevel());

    // Window row r (inside the run and inside the frame), window columns [c0, c0 + n) (inside
    // the run's columns, n at most spreadBlockColumns), into `out` (entries 0 to n - 1).
    void block(std::int32_t r, std::int32_t c0, std::int32_t n, SpreadBlock& out);

private:
    // One full-resolution blur: the rows pass over frame rows [firstFrameRow, firstFrameRow +
    // rowCount) at the run's columns, channel after channel.
    struct FullRows {
        FullBlur const* blur = nullptr;
        std::int32_t firstFrameRow = 0;
        std::int32_t rowCount = 0;
        ScratchChannel values; // [channel][row][column]
        // Per row and block of the rows pass: 1 when the block is +0 in every channel.
        std::vector<std::uint8_t> zeroBlocks;
        std::size_t blocksPerRow = 0;
    };
    // One reduced band resampled along x: level row y of channel ch starts at
    // channel[ch] + (y - firstLevelRow) x stride and holds window columns from columnOrigin
    // on. Either the band's own stored rows or `values`, the level rows the run needs
    // resampled to the run's columns.
    struct BandRows {
        ReducedBand const* band = nullptr;
        std::int32_t firstLevelRow = 0;
        std::size_t stride = 0;
        std::int32_t columnOrigin = 0;
        std::array<float const*, 3> channel{};
        ScratchChannel values; // [channel][row][column]
    };

    void fullBlock(FullRows const& rows, std::int32_t fy, std::int32_t c0, std::int32_t n,
                   float (&out)[3][spreadBlockColumns]);
    // Adds the band's value x `weight` to `sum` at window row r, columns [c0, c0 + n).
    void addBand(BandRows const& rows, std::int32_t r, std::int32_t c0, std::int32_t n,
                 float weight, float (&sum)[3][spreadBlockColumns]) const;

    SpreadKernels const* kernels_;
    GlowPlan const* plan_;
    std::int32_t frameRows_;
    std::int32_t rowOffset_;    // frame row of window row r: r + rowOffset_
    std::int32_t columnOffset_; // frame column of window column c: c + columnOffset_
    std::int32_t firstColumn_;
    std::int32_t columns_;
    bool rimOn_;
    FullRows rim_;
    std::array<FullRows, 4> full_;
    std::array<BandRows, 4> bands_;
    std::vector<float> zeros_;              // a row of black for blurs with black boundaries
    std::vector<float const*> rowPointers_; // the rows one column sum reads
};

} // namespace corvane
