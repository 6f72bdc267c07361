/*
 * Finds the part of an area that remains once matching black borders are cut from opposite sides.
 * After the image is validated, rows are scanned inwards from the bottom and top, then columns
 * from the left and right, each scan ending at the first line with a visible pixel. Opposite
 * counts are then reduced to a common inset, so the result keeps the centre of the area.
 */
#include "engine/picture.h"

#include "base/finite.h"
#include "encoding/transfer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvane {
namespace {

// Black or unusable pixels of the bar search, judged in linear light.
class BarTest {
public:
    BarTest(Image const& image, int encoding, int premultiplied)
        : image_(image), encoding_(encoding), premultiplied_(premultiplied != 0) {}

    bool isBar(std::int32_t x, std::int32_t y) const noexcept {
        Pixel const p = sample(image_, x, y);
        if (!isFinite(p.r) || !isFinite(p.g) || !isFinite(p.b) || !isFinite(p.a)) return true;
        V3 c{p.r, p.g, p.b};
        // Colour is divided by alpha before the black test, so a faint but coloured pixel is not
        // taken for a bar; at an alpha of 1e-7 or less it counts as black.
        if (premultiplied_) {
            float const a = std::clamp(p.a, 0.0f, 1.0f);
            if (a > 1e-7f) {
                float const inv = 1.0f / a;
                c = V3{c.r * inv, c.g * inv, c.b * inv};
            } else {
                c = V3{};
            }
        }
        V3 const l = toLinear(c, encoding_);
        if (!isFinite(l.r) || !isFinite(l.g) || !isFinite(l.b)) return true;
        return std::fabs(l.r) <= 1e-6f && std::fabs(l.g) <= 1e-6f && std::fabs(l.b) <= 1e-6f;
    }

    bool isBarRow(Rect const& area, std::int32_t y) const noexcept {
        for (std::int32_t x = area.x1; x < area.x2; ++x)
            if (!isBar(x, y)) return false;
        return true;
    }

    bool isBarColumn(Rect const& area, std::int32_t x) const noexcept {
        for (std::int32_t y = area.y1; y < area.y2; ++y)
            if (!isBar(x, y)) return false;
        return true;
    }

private:
    Image const& image_;
    int encoding_;
    bool premultiplied_;
};

// Counts bar lines from `first` in steps of `step` (+1 or -1), at most `limit` of them.
template <class IsBarLine>
std::int64_t countBarLines(std::int32_t first, int step, std::int64_t limit, IsBarLine isBarLine) {
    std::int64_t n = 0;
    while (n < limit && isBarLine(static_cast<std::int32_t>(first + step * n)))
        ++n;
    return n;
}

// The rectangle left inside symmetric bars of at least the minimum size.
Rect pictureInsideBars(BarTest const& test, Rect area) {
    std::int64_t const w = width(area);
    std::int64_t const h = height(area);
    auto const row = [&](std::int32_t y) { return test.isBarRow(area, y); };
    auto const column = [&](std::int32_t x) { return test.isBarColumn(area, x); };

    std::int64_t const bottom = countBarLines(area.y1, 1, h, row);
    // An entirely black area is returned whole. Past this point some pixel is not a bar, so the
    // other scans stop at it and the insets cannot cross.
    if (bottom == h) return area;
    std::int64_t const top = countBarLines(area.y2 - 1, -1, h, row);
    std::int64_t const left = countBarLines(area.x1, 1, w, column);
    std::int64_t const right = countBarLines(area.x2 - 1, -1, w, column);

    // The smaller side decides: with h = 1080, bottom 140 and top 138 give r = 138 on both sides.
    // The minimum there is max(2, 10) = 10, so 9 rows would be ignored.
    std::int64_t r = std::min(bottom, top);
    std::int64_t c = std::min(left, right);
    if (r < std::max<std::int64_t>(2, h / 100)) r = 0;
    if (c < std::max<std::int64_t>(2, w / 100)) c = 0;
    return Rect{static_cast<std::int32_t>(area.x1 + c), static_cast<std::int32_t>(area.y1 + r),
                static_cast<std::int32_t>(area.x2 - c), static_cast<std::int32_t>(area.y2 - r)};
}

} // namespace

Rect activePicture(Image const& image, Rect area, int encoding, int premultiplied) {
    validate(image);
    if (isEmpty(area)) return area;
    return pictureInsideBars(BarTest(image, encoding, premultiplied), area);
}

} // namespace corvane
