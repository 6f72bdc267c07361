// An owned float RGBA picture in the host's pixel grid (x to the right, y upwards), the form in
// which the command-line host keeps every image it reads, generates, renders or writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/image.h"

namespace corvane::tool {

// Pixels of `bounds`, row by row from the bottom row (y1) upwards, each row from x1 to x2.
// A default-constructed image is empty (no pixels, empty bounds).
struct FloatImage {
    Rect bounds;
    std::vector<Pixel> pixels;

    // An image of `area` with every pixel set to `fill`; an empty area gives no pixels.
    static FloatImage filled(Rect area, Pixel fill = {});

    std::int64_t width() const noexcept { return corvane::width(bounds); }
    std::int64_t height() const noexcept { return corvane::height(bounds); }
    bool empty() const noexcept { return pixels.empty(); }

    // Pixel (x, y), which must lie in `bounds`.
    Pixel& at(std::int32_t x, std::int32_t y) noexcept { return pixels[index(x, y)]; }
    Pixel const& at(std::int32_t x, std::int32_t y) const noexcept { return pixels[index(x, y)]; }

    // The engine's non-owning view: 4 components, rows upwards, stride width x 16 bytes.
    // Valid while the image is neither resized nor destroyed.
    Image view() noexcept;

private:
    std::size_t index(std::int32_t x, std::int32_t y) const noexcept {
        return static_cast<std::size_t>((std::int64_t{y} - bounds.y1) * width() +
                                        (std::int64_t{x} - bounds.x1));
    }
};

// The intersection of two rectangles; empty rectangles come back as (0, 0, 0, 0).
Rect intersect(Rect const& a, Rect const& b) noexcept;

// The four edges x1, y1, x2, y2 in order, for comparing and printing rectangles.
inline std::array<std::int32_t, 4> edges(Rect const& r) noexcept {
    return {r.x1, r.y1, r.x2, r.y2};
}

// True when both rectangles hold the same four edges.
inline bool sameRect(Rect const& a, Rect const& b) noexcept {
    return edges(a) == edges(b);
}

// True when both pixels hold the same four floats bit for bit (NaNs compare by their bits).
bool sameBits(Pixel const& a, Pixel const& b) noexcept;

} // namespace corvane::tool
