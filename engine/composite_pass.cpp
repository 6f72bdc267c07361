#include "engine/composite_pass.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/spread_rows.h"
#include "look/composite.h"

namespace corvane {

namespace {

V3 planeAt(Plane3 const& plane, std::size_t k) noexcept {
    return V3{plane.c0[k], plane.c1[k], plane.c2[k]};
}

// [lo, hi) of `outer` coordinates covered by [a, b), in coordinates relative to `origin`,
// clamped to [0, count).
struct Span {
    std::int32_t first = 0;
    std::int32_t end = 0;
};

Span relative(std::int64_t a, std::int64_t b, std::int64_t origin, std::int32_t count) noexcept {
    auto clampTo = [count](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, count));
    };
    Span s{clampTo(a - origin), clampTo(b - origin)};
    if (s.end < s.first) s.end = s.first;
    return s;
}

} // namespace

void compositeRows(CompositeInputs const& in, Pixel* result, int firstRow, int endRow) {
    Rect const& frame = in.frame;
    Rect const& window = in.window;
    Look const& look = *in.look;
    auto const w = static_cast<std::int32_t>(width(window));
    auto const h = static_cast<std::int32_t>(height(window));
    auto const frameWidth = static_cast<std::int32_t>(width(frame));

    // Window columns and rows inside the frame, and inside the part of the picture within it.
    Span const frameColumns = relative(frame.x1, frame.x2, window.x1, w);
    Span const frameRows = relative(frame.y1, frame.y2, window.y1, h);
    Span pictureColumns = relative(std::max(frame.x1, in.picture.x1),
                                   std::min(frame.x2, in.picture.x2), window.x1, w);
    Span pictureRows = relative(std::max(frame.y1, in.picture.y1),
                                std::min(frame.y2, in.picture.y2), window.y1, h);
    pictureColumns.first = std::max(pictureColumns.first, frameColumns.first);
    pictureColumns.end =
        std::max(pictureColumns.first, std::min(pictureColumns.end, frameColumns.end));

    std::optional<SpreadRows> spread;
    std::int32_t const spreadFirst = std::max(firstRow, pictureRows.first);
    std::int32_t const spreadEnd = std::min(endRow, pictureRows.end);
    if (in.plan->glowOn && spreadFirst < spreadEnd && pictureColumns.first < pictureColumns.end)
        spread.emplace(*in.glow, *in.emission, *in.plan, frame, window, spreadFirst, spreadEnd,
                       pictureColumns.first, pictureColumns.end);

    SpreadBlock block;
    float context[spreadBlockColumns];
    float divisor[spreadBlockColumns];
    float position[spreadBlockColumns];
    for (std::int32_t r = firstRow; r < endRow; ++r) {
        std::int32_t const y = window.y1 + r;
        Pixel* out = result + static_cast<std::ptrdiff_t>(r) * w;
        if (r < frameRows.first || r >= frameRows.end) {
            std::fill(out, out + w, Pixel{});
            continue;
        }
        std::fill(out, out + frameColumns.first, Pixel{});
        std::fill(out + frameColumns.end, out + w, Pixel{});
        bool const inPicture = r >= pictureRows.first && r < pictureRows.end;
        std::int32_t const composited = inPicture ? pictureColumns.first : frameColumns.end;
        std::int32_t const compositedEnd = inPicture ? pictureColumns.end : frameColumns.end;
        for (std::int32_t c = frameColumns.first; c < composited; ++c)
            out[c] = sample(in.source, window.x1 + c, y);
        for (std::int32_t c = compositedEnd; c < frameColumns.end; ++c)
            out[c] = sample(in.source, window.x1 + c, y);
        if (composited >= compositedEnd) continue;

        std::int32_t const fy = y - frame.y1;
        ColumnTap const contextTap = columnTap(in.context->rows, in.context->tapsY, fy);
        std::size_t const rowStart =
            static_cast<std::size_t>(fy) * static_cast<std::size_t>(frameWidth);
        for (std::int32_t c0 = composited; c0 < compositedEnd; c0 += spreadBlockColumns) {
            std::int32_t const n = std::min(spreadBlockColumns, compositedEnd - c0);
            if (spread) spread->block(r, c0, n, block);
            std::int32_t const fx0 = window.x1 + c0 - frame.x1;
            contextBlock(in.context->rows, contextTap, fx0, n, context, nullptr, divisor);
            for (std::int32_t j = 0; j < n; ++j)
                position[j] = (static_cast<float>(fx0 + j) + 0.5f) / static_cast<float>(frameWidth);
            for (std::int32_t j = 0; j < n; ++j) {
                std::int32_t const c = c0 + j;
                std::int32_t const x = window.x1 + c;
                Pixel const source = sample(in.source, x, y);
                std::int32_t const fx = x - frame.x1;
                std::size_t const k = rowStart + static_cast<std::size_t>(fx);
                V3 const light = in.emission != nullptr ? planeAt(*in.emission, k) : V3{};
                Pixel const linear = in.linear[k];
                V3 rim;
                V3 glow;
                V3 atmosphere;
                if (spread) {
                    rim = V3{block.rim[0][j], block.rim[1][j], block.rim[2][j]};
                    glow = V3{block.glow[0][j], block.glow[1][j], block.glow[2][j]};
                    atmosphere =
                        V3{block.atmosphere[0][j], block.atmosphere[1][j], block.atmosphere[2][j]};
                }
                out[c] = composite(source, linear, light, rim, glow, atmosphere, context[j],
                                   position[j], look);
            }
        }
    }
}

int compositeRunRows(int rows) noexcept {
    return std::clamp(rows / 64, 1, 32);
}

void compositeWindow(CompositeInputs const& in, Pixel* result, std::function<bool()> const& abort,
                     RenderThreads threads) {
    auto const rows = static_cast<int>(height(in.window));
    int const perRun = compositeRunRows(rows);
    int const runs = (rows + perRun - 1) / perRun;
    runRowPass(
        runs,
        [&](int q) {
            int const first = q * perRun;
            compositeRows(in, result, first, std::min(rows, first + perRun));
        },
        abort, threads);
}

} // namespace corvane
