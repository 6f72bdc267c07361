// Plain value records through which the engine sees pictures: pixel rectangles, RGBA samples,
// non-owning views of host pixel memory and the render's frame geometry.
#pragma once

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

} // namespace corvane
