// Owned arrays of plain values that start out unwritten: the frame-sized working buffers of one
// render.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

#include "base/image.h"
#include "engine/page_memory.h"

namespace corvane {

// `count` values whose contents are unspecified until written (memory from allocatePages, which
// a render before may have used), released when the buffer is destroyed. Nothing is written up
// front, so memory is committed where, and by the thread that, first writes it; a pass that
// needs zeros writes them. Throws std::bad_alloc when the memory cannot be had. Move-only;
// never shared between renders.
template <class T>
class PageBuffer {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    PageBuffer() = default;
    explicit PageBuffer(std::size_t count)
        : values_(static_cast<T*>(allocatePages(bytes(count))), Free{bytes(count)}), size_(count) {}

    T* data() noexcept { return values_.get(); }
    T const* data() const noexcept { return values_.get(); }
    std::size_t size() const noexcept { return size_; }

private:
    static std::size_t bytes(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return count * sizeof(T);
    }
    struct Free {
        std::size_t bytes = 0;
        void operator()(T* p) const noexcept { releasePages(p, bytes); }
    };
    std::unique_ptr<T[], Free> values_;
    std::size_t size_ = 0;
};

using PixelBuffer = PageBuffer<Pixel>;

} // namespace corvane
