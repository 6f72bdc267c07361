// An owned, zero-filled array of pixels: the working buffers of one render.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#include "engine/image.h"

namespace corvane {

// `count` pixels, every field 0.0f, released when the buffer is destroyed. Large buffers come
// straight from fresh zero pages, so a buffer costs memory only where it is written. Throws
// std::bad_alloc when the memory cannot be had. Move-only; not shared between renders.
class PixelBuffer {
public:
    PixelBuffer() = default;
    explicit PixelBuffer(std::size_t count)
        : pixels_(static_cast<Pixel*>(std::calloc(count == 0 ? 1 : count, sizeof(Pixel)))),
          size_(count) {
        if (!pixels_) throw std::bad_alloc();
    }

    Pixel* data() noexcept { return pixels_.get(); }
    Pixel const* data() const noexcept { return pixels_.get(); }
    std::size_t size() const noexcept { return size_; }
    Pixel& operator[](std::size_t i) noexcept { return pixels_[i]; }
    Pixel const& operator[](std::size_t i) const noexcept { return pixels_[i]; }

private:
    struct Free {
        void operator()(Pixel* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<Pixel[], Free> pixels_;
    std::size_t size_ = 0;
};

} // namespace corvane
