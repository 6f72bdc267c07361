#include "tools/usable_processors.h"

#include <cerrno>
#include <sched.h>
#include <thread>

namespace corvane::tool {

unsigned usableProcessors() noexcept {
    // The mask may be wider than a cpu_set_t: grow it until the kernel's mask fits.
    for (int size = CPU_SETSIZE; size <= (1 << 20); size *= 2) {
        cpu_set_t* mask = CPU_ALLOC(static_cast<unsigned>(size));
        if (mask == nullptr) break;
        std::size_t const bytes = CPU_ALLOC_SIZE(static_cast<unsigned>(size));
        bool const read = sched_getaffinity(0, bytes, mask) == 0;
        int const count = read ? CPU_COUNT_S(bytes, mask) : 0;
        CPU_FREE(mask);
        if (read) return count > 0 ? static_cast<unsigned>(count) : 1u;
        if (errno != EINVAL) break;
    }
    unsigned const machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1u;
}

} // namespace corvane::tool
