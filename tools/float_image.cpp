/*
 * Builds, views and compares the owned pictures; a view borrows the pixel vector's memory, so the
 * vector must stay as it is while the view is in use.
 */
#include "tools/float_image.h"

#include <algorithm>
#include <cstring>

namespace corvane::tool {

FloatImage FloatImage::filled(Rect area, Pixel fill) {
    FloatImage image;
    if (isEmpty(area)) return image;
    image.bounds = area;
    image.pixels.assign(static_cast<std::size_t>(corvane::width(area) * corvane::height(area)),
                        fill);
    return image;
}

Image FloatImage::view() noexcept {
    Image image;
    image.data = pixels.empty() ? nullptr : &pixels.front().r;
    image.bounds = bounds;
    image.rowBytes = width() * std::int64_t{sizeof(Pixel)};
    image.components = 4;
    return image;
}

Rect intersect(Rect const& a, Rect const& b) noexcept {
    // For disjoint spans such as 0..10 and 20..30 this gives x1 = 20 and x2 = 10, an inverted
    // rectangle that the next check replaces by the zero one.
    Rect r{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
    if (isEmpty(r)) return Rect{};
    return r;
}

bool sameBits(Pixel const& a, Pixel const& b) noexcept {
    return std::memcmp(&a, &b, sizeof(Pixel)) == 0;
}

} // namespace corvane::tool
