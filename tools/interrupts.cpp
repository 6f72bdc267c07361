#include "tools/interrupts.h"

#include <atomic>
#include <csignal>
#include <cstring>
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

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs lock-free flags");

extern "C" void removeTemporariesAndExit(int signal) {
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

void forgetTemporary(int slot) noexcept {
    if (slot < 0 || slot >= slotCount) return;
    slots[slot].active.store(false, std::memory_order_release);
    slots[slot].claimed.store(false, std::memory_order_release);
}

} // namespace corvane::tool
