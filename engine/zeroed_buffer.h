// Owned, zero-filled arrays of plain values: the frame-sized working buffers of one render.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "engine/image.h"

namespace corvane {

// `count` values whose bytes are all zero (0.0f for floats and pixels), released when the
// buffer is destroyed. Large buffers come straight from fresh zero pages, so nothing is
// cleared up front and memory is committed where, and by the thread that, first writes it.
// Throws std::bad_alloc when the memory cannot be had. Move-only; never shared between renders.
template <class T>
class ZeroedBuffer {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ZeroedBuffer() = default;
    explicit ZeroedBuffer(std::size_t count)
        : values_(static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)))), size_(count) {
        if (!values_) throw std::bad_alloc();
    }

    T* data() noexcept { return values_.get(); }
    T const* data() const noexcept { return values_.get(); }
    std::size_t size() const noexcept { return size_; }

private:
    struct Free {
        void operator()(T* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<T[], Free> values_;
    std::size_t size_ = 0;
};

using PixelBuffer = ZeroedBuffer<Pixel>;

} // namespace corvane
