// Pages from mmap, 2 MiB aligned blocks cut out of a larger mapping and advised for transparent
// huge pages, and MADV_FREE for cached blocks.
#include <cstdint>

#include <sys/mman.h>

#include "engine/page_system.h"

namespace corvane::pages {

void* map(std::size_t length) noexcept {
    if (length < hugePage) {
        void* const memory =
            mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return memory == MAP_FAILED ? nullptr : memory;
    }
    // One huge page more than needed, so that a 2 MiB aligned start can be cut out of it.
    void* const raw = mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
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

void unmap(void* start, std::size_t length) noexcept {
    munmap(start, length);
}

void offer(void* start, std::size_t length) noexcept {
    // Where MADV_FREE is unknown the call fails and the pages stay.
    madvise(start, length, MADV_FREE);
}

} // namespace corvane::pages
