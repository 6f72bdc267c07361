/*
 * Asks Linux for the process's address space limit, its mapped size and the default thread stack
 * size; a failed query gives no limit or a fallback, not an error.
 */
#include "tools/address_space.h"

#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace corvane::tool {

std::optional<AddressSpace> limitedAddressSpace() noexcept {
    struct rlimit limit {};
    // rlim_cur is the soft limit, the one the kernel enforces; the hard limit only caps how far it
    // may be raised.
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    // The first field of /proc/self/statm is the mapped size in pages.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return std::nullopt;
    unsigned long long pages = 0;
    int const read = std::fscanf(statm, "%llu", &pages);
    std::fclose(statm);
    long const pageSize = ::sysconf(_SC_PAGESIZE);
    // Both numbers are needed for the product below: 25600 pages of 4096 bytes are 100 MiB.
    if (read != 1 || pageSize <= 0) return std::nullopt;
    return AddressSpace{static_cast<std::uint64_t>(limit.rlim_cur),
                        pages * static_cast<std::uint64_t>(pageSize)};
}

std::uint64_t threadStackBytes() noexcept {
    // 8 MiB, used when the default attributes cannot be read or report a size of zero.
    constexpr std::uint64_t fallback = 8u << 20;
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) != 0) return fallback;
    std::size_t size = 0;
    std::size_t guard = 0;
    bool const known = ::pthread_attr_getstacksize(&attributes, &size) == 0 &&
                       ::pthread_attr_getguardsize(&attributes, &guard) == 0;
    ::pthread_attr_destroy(&attributes);
    // The guard area is added because it takes address space beside the usable stack.
    return known && size > 0 ? static_cast<std::uint64_t>(size + guard) : fallback;
}

} // namespace corvane::tool
