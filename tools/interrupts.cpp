#include "tools/interrupts.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace corvane::tool {

namespace {

// One recorded temporary file. `claimed` reserves the slot for a writer; `active` tells the
// handler that `path` is complete. The handler only reads, so no lock is needed.
struct Slot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> active{false};
    char path[4096] = {};
};

constexpr int slotCount = 8;
Slot slots[slotCount];
// Threads between creating a temporary file and recording it; the handler waits for them.
std::atomic<int> creating{0};

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs lock-free flags");

extern "C" void removeTemporariesAndExit(int signal) {
    // A creating thread blocks both signals, so this runs on another thread and the wait ends.
    while (creating.load(std::memory_order_acquire) > 0) {
    }
    for (Slot& slot : slots)
        if (slot.active.load(std::memory_order_acquire)) ::unlink(slot.path);
    ::_exit(128 + signal);
}

} // namespace

void installInterruptHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTemporariesAndExit;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

namespace {

int rememberTemporary(std::string const& path) noexcept {
    if (path.size() >= sizeof Slot::path) return -1;
    for (int i = 0; i < slotCount; ++i) {
        bool expected = false;
        if (!slots[i].claimed.compare_exchange_strong(expected, true)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].active.store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

} // namespace

int createTemporary(std::string& path, int suffixLength, int& slot) noexcept {
    sigset_t interrupts;
    sigset_t previous;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    creating.fetch_add(1, std::memory_order_acq_rel);
    int const fd = ::mkstemps(path.data(), suffixLength);
    int const error = errno;
    slot = fd >= 0 ? rememberTemporary(path) : -1;
    creating.fetch_sub(1, std::memory_order_acq_rel);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return fd;
}

void forgetTemporary(int slot) noexcept {
    if (slot < 0 || slot >= slotCount) return;
    slots[slot].active.store(false, std::memory_order_release);
    slots[slot].claimed.store(false, std::memory_order_release);
}

} // namespace corvane::tool
