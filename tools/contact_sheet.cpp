/*
 * Turns a set of linear pictures into one opaque display image: each is scaled to a common width,
 * encoded and pasted above its text label. The work goes in passes, because the sheet cannot be
 * sized until every thumbnail's height is known: thumbnails first, then row heights and sheet
 * size, then the pasting. Only picture pixels go through displayEncode; the background and label
 * colours are display values already. Image y runs upwards, so the first row sits at the highest y
 * and a running row top moves down.
 */
#include "tools/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/bitmap_font.h"
#include "tools/resample.h"

namespace corvane::tool {

namespace {

Pixel const background{0.07f, 0.07f, 0.08f, 1.0f};
Pixel const labelColour{0.86f, 0.86f, 0.86f, 1.0f};

} // namespace

float displayEncode(float linear) noexcept {
    // The test is negated so that NaN, which fails every comparison, returns 0 along with zero and
    // negative values.
    if (!(linear > 0.0f)) return 0.0f;
    if (linear >= 1.0f) return 1.0f;
    if (linear < 0.0031308f) return 12.92f * linear;
    // A linear 0.18 comes out near 0.461. At 0.0031308 this curve and the straight segment both
    // give about 0.040, so they join without a visible step.
    return 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

int labelBandHeight(int labelScale) noexcept {
    return (glyphHeight + 6) * labelScale;
}

FloatImage contactSheet(std::vector<SheetTile> const& tiles, SheetLayout const& layout) {
    if (tiles.empty()) throw std::invalid_argument("a contact sheet needs at least one picture");
    if (layout.columns < 1 || layout.tileWidth < 1 || layout.gap < 0 || layout.labelScale < 1)
        throw std::invalid_argument("contact sheet layout values must be positive");

    std::vector<FloatImage> thumbs;
    for (SheetTile const& tile : tiles) {
        // Both tests must come before the division by the picture's width below.
        if (!tile.image || tile.image->empty())
            throw std::invalid_argument("contact sheet picture '" + tile.label + "' is empty");
        double const s =
            static_cast<double>(layout.tileWidth) / static_cast<double>(tile.image->width());
        FloatImage thumb = s == 1.0 ? *tile.image : resample(*tile.image, s, s);
        // Move the thumbnail to the origin so that placing it is a plain offset.
        thumb.bounds = Rect{0, 0, static_cast<std::int32_t>(thumb.width()),
                            static_cast<std::int32_t>(thumb.height())};
        thumbs.push_back(std::move(thumb));
    }

    std::size_t const columns = static_cast<std::size_t>(layout.columns);
    // Rounds up so that a partly filled last row counts: 7 tiles in 4 columns give (7 + 3) / 4 = 2
    // rows.
    std::size_t const rowCount = (tiles.size() + columns - 1) / columns;
    int const band = labelBandHeight(layout.labelScale);
    std::vector<std::int32_t> rowHeight(rowCount, 0);
    for (std::size_t i = 0; i < thumbs.size(); ++i)
        rowHeight[i / columns] =
            std::max(rowHeight[i / columns], static_cast<std::int32_t>(thumbs[i].height()) + band);
    // With fewer tiles than columns the sheet narrows to fit: 2 tiles of 400 with a gap of 12 need
    // 2 * 412 + 12 = 836 pixels.
    std::size_t const usedColumns = std::min(columns, tiles.size());
    std::int64_t const sheetW =
        static_cast<std::int64_t>(usedColumns) * (layout.tileWidth + layout.gap) + layout.gap;
    std::int64_t sheetH = layout.gap;
    for (std::int32_t h : rowHeight)
        sheetH += h + layout.gap;
    // The limit is tested on the 64-bit sizes, before they are narrowed to 32 bits and the sheet
    // is allocated.
    if (sheetW > 32768 || sheetH > 32768)
        throw std::invalid_argument("contact sheet larger than 32768 pixels");
    FloatImage sheet = FloatImage::filled(
        Rect{0, 0, static_cast<std::int32_t>(sheetW), static_cast<std::int32_t>(sheetH)},
        background);

    // Rows are laid out from the top of the sheet (the highest y) downwards.
    std::int32_t rowTop = static_cast<std::int32_t>(sheetH) - layout.gap;
    for (std::size_t row = 0; row < rowCount; ++row) {
        for (std::size_t c = 0; c < columns; ++c) {
            std::size_t const i = row * columns + c;
            if (i >= thumbs.size()) break;
            FloatImage const& thumb = thumbs[i];
            std::int32_t const left =
                layout.gap + static_cast<std::int32_t>(c) * (layout.tileWidth + layout.gap);
            std::int32_t const th = static_cast<std::int32_t>(thumb.height());
            std::int32_t const tw = static_cast<std::int32_t>(thumb.width());
            // The thumbnail hangs from rowTop, its highest line landing on rowTop - 1. The second
            // bound on x keeps a thumbnail wider than tileWidth out of the gap.
            for (std::int32_t y = 0; y < th; ++y)
                for (std::int32_t x = 0; x < tw && x < layout.tileWidth; ++x) {
                    Pixel const& p = thumb.at(x, y);
                    sheet.at(left + x, rowTop - th + y) =
                        Pixel{displayEncode(p.r), displayEncode(p.g), displayEncode(p.b), 1.0f};
                }
            // The label, centred under the thumbnail and cut to the tile's width.
            FloatImage label = FloatImage::filled(Rect{0, 0, layout.tileWidth, band}, background);
            int scale = layout.labelScale;
            while (scale > 1 && textWidth(tiles[i].label, scale) > layout.tileWidth)
                --scale;
            std::int64_t const textW = textWidth(tiles[i].label, scale);
            // A label still too wide at scale 1 starts at 0, so its beginning stays visible.
            std::int32_t const textX = static_cast<std::int32_t>(
                std::max<std::int64_t>(0, (layout.tileWidth - textW) / 2));
            // The top line of the glyphs, since y runs upwards. At labelScale 2, undiminished, the
            // margin is 12 / 2 = 6 and the text starts at band - 7.
            std::int32_t const textTop = band - 1 - (band - glyphHeight * scale) / 2;
            drawText(label, textX, textTop, tiles[i].label, scale, labelColour);
            // The label follows its own thumbnail, so beside a taller neighbour the spare space
            // falls below the label.
            std::int32_t const labelBottom = rowTop - th - band;
            for (std::int32_t y = 0; y < band; ++y)
                for (std::int32_t x = 0; x < layout.tileWidth; ++x)
                    sheet.at(left + x, labelBottom + y) = label.at(x, y);
        }
        rowTop -= rowHeight[row] + layout.gap;
    }
    return sheet;
}

} // namespace corvane::tool
