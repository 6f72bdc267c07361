// Plain value records through which the engine sees pictures: pixel rectangles, RGBA samples,
// non-owning views of host pixel memory and the render's frame geometry.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// Integer pixel rectangle, half open: x1, y1 inclusive, x2, y2 exclusive. y points upwards.
struct Rect {
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;
};

// One RGBA sample, the layout of the host's float RGBA pixels (16 bytes).
struct Pixel {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// A colour without alpha.
struct V3 {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// Non-owning view of pixel memory that belongs to the host. `data` addresses the first sample
// of pixel (bounds.x1, bounds.y1); `rowBytes` may be negative (rows stored top-down);
// `components` is 4 (RGBA) or 1 (alpha only).
struct Image {
    float* data = nullptr;
    Rect bounds;
    std::int64_t rowBytes = 0;
    std::int32_t components = 4;
};

// The source frame in pixels of the current render scale, the render scale and the pixel aspect.
struct Geometry {
    Rect frame;
    float renderScaleX = 1.0f;
    float renderScaleY = 1.0f;
    float pixelAspect = 1.0f;
};

// Width and height of a rectangle, in 64 bits so that no extent overflows; 0 or less is empty.
inline std::int64_t width(Rect const& r) noexcept {
    return std::int64_t{r.x2} - std::int64_t{r.x1};
}
inline std::int64_t height(Rect const& r) noexcept {
    return std::int64_t{r.y2} - std::int64_t{r.y1};
}
inline bool isEmpty(Rect const& r) noexcept {
    return width(r) <= 0 || height(r) <= 0;
}

// True when pixel (x, y) lies in the rectangle: x1 <= x < x2 and y1 <= y < y2.
inline bool contains(Rect const& r, std::int32_t x, std::int32_t y) noexcept {
    return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
}

// Address of the first float of pixel (x, y). The pixel must lie in `image.bounds` and the
// image must have passed `validate`; rows may run downwards in memory (negative rowBytes).
inline float* pixelAddress(Image const& image, std::int32_t x, std::int32_t y) noexcept {
    std::int64_t const offset = (std::int64_t{y} - image.bounds.y1) * image.rowBytes +
                                (std::int64_t{x} - image.bounds.x1) *
                                    std::int64_t{image.components} * std::int64_t{sizeof(float)};
    return reinterpret_cast<float*>(reinterpret_cast<std::byte*>(image.data) + offset);
}

// Reads pixel (x, y) of a validated image: 4 components give the four floats in order,
// 1 component gives (0, 0, 0, alpha); a pixel outside the bounds reads as (0, 0, 0, 0).
// Pure; safe to call from any number of threads at once.
inline Pixel sample(Image const& image, std::int32_t x, std::int32_t y) noexcept {
    if (!contains(image.bounds, x, y)) return Pixel{};
    float const* p = pixelAddress(image, x, y);
    if (image.components == 1) return Pixel{0.0f, 0.0f, 0.0f, p[0]};
    return Pixel{p[0], p[1], p[2], p[3]};
}

// Checks that the engine can read the image: non-null data, bounds of 1 to 32768 pixels in
// each direction, 4 or 1 components, a row stride whose magnitude holds a whole row and that
// is a multiple of 4 bytes (negative strides allowed). Throws std::invalid_argument
// "Unsupported or invalid float image layout" otherwise. Pure.
void validate(Image const& image);

} // namespace corvane
