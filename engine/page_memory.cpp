#include "engine/page_memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace corvane {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

constexpr std::size_t hugePage = std::size_t{2} << 20;
constexpr std::size_t maximumBytes = std::size_t{1} << 40;

bool fromPages(std::size_t bytes) noexcept {
    return !sanitized && bytes >= hugePage;
}

std::size_t roundUp(std::size_t bytes) noexcept {
    return (bytes + hugePage - 1) & ~(hugePage - 1);
}

} // namespace

void* allocatePages(std::size_t bytes) {
    // Beyond any memory a machine has; sanitizer allocators would abort rather than fail.
    if (bytes > maximumBytes) throw std::bad_alloc();
    if (!fromPages(bytes)) {
        void* const memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
        if (memory == nullptr) throw std::bad_alloc();
        return memory;
    }
    std::size_t const length = roundUp(bytes);
    // One huge page more than needed, so that a 2 MiB aligned start can be cut out of it.
    void* const raw = mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    auto const first = reinterpret_cast<std::uintptr_t>(raw);
    std::uintptr_t const start = (first + hugePage - 1) & ~std::uintptr_t{hugePage - 1};
    std::size_t const head = start - first;
    if (head != 0) munmap(raw, head);
    if (hugePage - head != 0) munmap(reinterpret_cast<void*>(start + length), hugePage - head);
    void* const memory = reinterpret_cast<void*>(start);
    // Only advice: without transparent huge pages the buffer keeps ordinary pages.
    madvise(memory, length, MADV_HUGEPAGE);
    return memory;
}

void releasePages(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (!fromPages(bytes)) {
        std::free(memory);
        return;
    }
    munmap(memory, roundUp(bytes));
}

} // namespace corvane
