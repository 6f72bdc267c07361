#include "engine/spread_rows.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace corvane {

namespace {

// Outputs accumulated at a time along a row.
constexpr int rowBlock = 32;

std::size_t index(std::int64_t i) noexcept {
    return static_cast<std::size_t>(i);
}

// out[j] = taps[0] x centre[j] + the sum over k = 1..radius of taps[k] x (centre[j - k] +
// centre[j + k]), accumulated in that order, for j in [0, n), n at most rowBlock; `centre` must
// be readable `radius` samples each way. The sums are those of `blur`'s rows pass.
template <class Count>
void convolveRow(float* out, float const* centre, float const* taps, int radius, Count n) noexcept {
    float acc[rowBlock];
    float const t0 = taps[0];
    for (int j = 0; j < n; ++j)
        acc[j] = t0 * centre[j];
    for (int k = 1; k <= radius; ++k) {
        float const t = taps[k];
        float const* lo = centre - k;
        float const* hi = centre + k;
        for (int j = 0; j < n; ++j)
            acc[j] += t * (lo[j] + hi[j]);
    }
    for (int j = 0; j < n; ++j)
        out[j] = acc[j];
}

} // namespace

SpreadRows::SpreadRows(GlowLayers const& layers, Plane3 const& emission, GlowPlan const& plan,
                       Rect const& frame, Rect const& window, std::int32_t firstRow,
                       std::int32_t endRow, std::int32_t firstColumn, std::int32_t endColumn)
    : plan_(&plan), frameRows_(static_cast<std::int32_t>(height(frame))),
      rowOffset_(static_cast<std::int32_t>(window.y1 - std::int64_t{frame.y1})),
      columnOffset_(static_cast<std::int32_t>(window.x1 - std::int64_t{frame.x1})),
      firstColumn_(firstColumn), columns_(endColumn - firstColumn), rimOn_(layers.rimOn) {
    // The run's rows inside the frame, as frame rows [lowRow, highRow).
    std::int32_t const lowRow = std::max(0, firstRow + rowOffset_);
    std::int32_t const highRow = std::min(frameRows_, endRow + rowOffset_);
    if (lowRow >= highRow || columns_ <= 0) return;
    auto const columns = index(columns_);
    auto const frameWidth = emission.width;
    std::int32_t const firstFrameColumn = firstColumn + columnOffset_;

    auto fill = [&](FullRows& rows, FullBlur const& blur) {
        rows.blur = &blur;
        auto const radiusY = static_cast<std::int32_t>(blur.tapsY.size()) - 1;
        rows.firstFrameRow = std::max(0, lowRow - radiusY);
        rows.rowCount = std::min(frameRows_, highRow + radiusY) - rows.firstFrameRow;
        rows.values.resize(3 * index(rows.rowCount) * columns);
        auto const radiusX = static_cast<int>(blur.tapsX.size()) - 1;
        bool const black = blur.boundary != boundaryExtend;
        std::vector<float> padded(index(frameWidth) + 2 * index(radiusX));
        Channel const* planes[3] = {&emission.c0, &emission.c1, &emission.c2};
        for (std::size_t ch = 0; ch < 3; ++ch) {
            for (std::int32_t i = 0; i < rows.rowCount; ++i) {
                float const* row =
                    planes[ch]->data() + index(rows.firstFrameRow + i) * index(frameWidth);
                float const left = black ? 0.0f : row[0];
                float const right = black ? 0.0f : row[frameWidth - 1];
                float* p = padded.data();
                std::fill(p, p + radiusX, left);
                std::copy(row, row + frameWidth, p + radiusX);
                std::fill(p + radiusX + frameWidth, p + 2 * radiusX + frameWidth, right);
                float* out = rows.values.data() + (ch * index(rows.rowCount) + index(i)) * columns;
                float const* centre = p + radiusX + firstFrameColumn;
                int x = 0;
                for (; x + rowBlock <= columns_; x += rowBlock)
                    convolveRow(out + x, centre + x, blur.tapsX.data(), radiusX,
                                std::integral_constant<int, rowBlock>{});
                if (x < columns_)
                    convolveRow(out + x, centre + x, blur.tapsX.data(), radiusX, columns_ - x);
            }
        }
        if (black && zeros_.size() < index(spreadBlockColumns))
            zeros_.assign(index(spreadBlockColumns), 0.0f);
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
        std::int32_t const last = band.plane.height - 1;
        std::int32_t const lowTap = band.tapsY.first[index(lowRow - rowOffset_)];
        std::int32_t const highTap = band.tapsY.first[index(highRow - 1 - rowOffset_)];
        rows.firstLevelRow = std::clamp(lowTap - 1, 0, last);
        rows.rowCount = std::clamp(highTap + 2, 0, last) + 1 - rows.firstLevelRow;
        rows.values.resize(3 * index(rows.rowCount) * columns);
        auto const levelWidth = index(band.plane.width);
        Channel const* planes[3] = {&band.plane.c0, &band.plane.c1, &band.plane.c2};
        for (std::size_t ch = 0; ch < 3; ++ch) {
            for (std::int32_t j = 0; j < rows.rowCount; ++j) {
                float const* src = planes[ch]->data() + index(rows.firstLevelRow + j) * levelWidth;
                float* dst = rows.values.data() + (ch * index(rows.rowCount) + index(j)) * columns;
                for (std::size_t c = 0; c < columns; ++c) {
                    std::size_t const column = index(firstColumn) + c;
                    auto const& col = band.columnsX[column];
                    auto const& w = band.weightsX[column].w;
                    dst[c] = w[0] * src[col[0]] + w[1] * src[col[1]] + w[2] * src[col[2]] +
                             w[3] * src[col[3]];
                }
            }
        }
    }
}

void SpreadRows::fullBlock(FullRows const& rows, std::int32_t fy, std::int32_t c0, std::int32_t n,
                           float (&out)[3][spreadBlockColumns]) const {
    FullBlur const& blur = *rows.blur;
    auto const radius = static_cast<std::int32_t>(blur.tapsY.size()) - 1;
    bool const black = blur.boundary != boundaryExtend;
    auto const columns = index(columns_);
    std::size_t const at = index(c0 - firstColumn_);
    for (std::size_t ch = 0; ch < 3; ++ch) {
        float const* base = rows.values.data() + ch * index(rows.rowCount) * columns + at;
        // The row at frame row y: clamped to the frame, or black outside it.
        auto rowAt = [&](std::int32_t y) -> float const* {
            if (y < 0 || y >= frameRows_) {
                if (black) return zeros_.data();
                y = std::clamp(y, 0, frameRows_ - 1);
            }
            return base + index(y - rows.firstFrameRow) * columns;
        };
        float acc[spreadBlockColumns];
        float const t0 = blur.tapsY[0];
        float const* mid = rowAt(fy);
        for (std::int32_t j = 0; j < n; ++j)
            acc[j] = t0 * mid[j];
        for (std::int32_t k = 1; k <= radius; ++k) {
            float const t = blur.tapsY[index(k)];
            float const* lo = rowAt(fy - k);
            float const* hi = rowAt(fy + k);
            for (std::int32_t j = 0; j < n; ++j)
                acc[j] += t * (lo[j] + hi[j]);
        }
        for (std::int32_t j = 0; j < n; ++j)
            out[ch][j] = acc[j];
    }
}

void SpreadRows::bandBlock(BandRows const& rows, std::int32_t r, std::int32_t c0, std::int32_t n,
                           float (&out)[3][spreadBlockColumns]) const {
    ReducedBand const& band = *rows.band;
    std::int32_t const b = band.tapsY.first[index(r)];
    auto const& w = band.tapsY.weights[index(r)].w;
    std::int32_t const last = band.plane.height - 1;
    auto const columns = index(columns_);
    std::size_t offset[4];
    for (std::size_t k = 0; k < 4; ++k) {
        std::int32_t const y = std::clamp(b - 1 + static_cast<std::int32_t>(k), 0, last);
        offset[k] = index(y - rows.firstLevelRow) * columns;
    }
    std::size_t const at = index(c0 - firstColumn_);
    for (std::size_t ch = 0; ch < 3; ++ch) {
        float const* d = rows.values.data() + ch * index(rows.rowCount) * columns + at;
        float const* r0 = d + offset[0];
        float const* r1 = d + offset[1];
        float const* r2 = d + offset[2];
        float const* r3 = d + offset[3];
        for (std::int32_t j = 0; j < n; ++j)
            out[ch][j] = w[0] * r0[j] + w[1] * r1[j] + w[2] * r2[j] + w[3] * r3[j];
    }
}

void SpreadRows::block(std::int32_t r, std::int32_t c0, std::int32_t n, SpreadBlock& out) const {
    std::int32_t const fy = r + rowOffset_;
    if (rimOn_) {
        fullBlock(rim_, fy, c0, n, out.rim);
    } else {
        for (auto& channel : out.rim)
            std::fill(channel, channel + n, 0.0f);
    }
    for (std::size_t ch = 0; ch < 3; ++ch) {
        std::fill(out.glow[ch], out.glow[ch] + n, 0.0f);
        std::fill(out.atmosphere[ch], out.atmosphere[ch] + n, 0.0f);
    }
    float value[3][spreadBlockColumns];
    for (std::int32_t i = 0; i < plan_->bandCount; ++i) {
        auto const at = index(i);
        GlowBand const& band = plan_->bands[at];
        if (band.level == 0)
            fullBlock(full_[at], fy, c0, n, value);
        else
            bandBlock(bands_[at], r, c0, n, value);
        float(&sum)[3][spreadBlockColumns] =
            band.kind == BandKind::glow ? out.glow : out.atmosphere;
        float const weight = band.weight;
        for (std::size_t ch = 0; ch < 3; ++ch)
            for (std::int32_t j = 0; j < n; ++j)
                sum[ch][j] += value[ch][j] * weight;
    }
}

} // namespace corvane
