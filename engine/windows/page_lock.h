// The page cache's lock on Windows: a slim reader/writer lock taken exclusively. winpthreads'
// std::mutex has no constant initialiser, and the cache must be usable from the library's first
// to its last moment; SRWLOCK_INIT is a constant.
#pragma once

#include <windows.h>

namespace corvane::pages {

class PageLock {
public:
    constexpr PageLock() noexcept = default;
    PageLock(PageLock const&) = delete;
    PageLock& operator=(PageLock const&) = delete;

    void lock() noexcept { AcquireSRWLockExclusive(&lock_); }
    void unlock() noexcept { ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

} // namespace corvane::pages
