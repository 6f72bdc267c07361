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

// One recorded temporary folder and the file in it. `claimed` reserves the slot for a writer;
// `active` tells the handler that the paths are complete. The handler only reads, so no lock is
// needed.
struct Slot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> active{false};
    char folder[4096] = {};
    char file[4096] = {};
};

// The signals that end a run: Ctrl-C, a kill or a farm's cancel, and a closed terminal.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

constexpr int slotCount = 8;
Slot slots[slotCount];
// Threads between creating a temporary folder and recording it; the handler waits for them.
std::atomic<int> creating{0};

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs lock-free flags");
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free counts");

void removeTemporaries() noexcept {
    for (Slot& slot : slots) {
        if (!slot.active.load(std::memory_order_acquire)) continue;
        // A writer may create the file again between the two calls; once the folder is gone
        // it cannot.
        for (int attempt = 0; attempt < 100000; ++attempt) {
            ::unlink(slot.file);
            if (::rmdir(slot.folder) == 0 || errno == ENOENT) break;
        }
    }
}

extern "C" void removeTemporariesAndExit(int signal) {
    // A creating thread blocks the ending signals, so this runs on another thread and the wait
    // ends.
    while (creating.load(std::memory_order_acquire) > 0) {
    }
    removeTemporaries();
    ::_exit(128 + signal);
}

// A library that gives up with exit() in the middle of a file (libjpeg when the disk is full)
// leaves no temporary behind either.
extern "C" void removeTemporariesAtExit() {
    removeTemporaries();
}

int remember(std::string const& folder, std::string const& file) noexcept {
    if (folder.size() >= sizeof Slot::folder || file.size() >= sizeof Slot::file) return -1;
    for (int i = 0; i < slotCount; ++i) {
        bool expected = false;
        if (!slots[i].claimed.compare_exchange_strong(expected, true)) continue;
        std::memcpy(slots[i].folder, folder.c_str(), folder.size() + 1);
        std::memcpy(slots[i].file, file.c_str(), file.size() + 1);
        slots[i].active.store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

} // namespace

void installInterruptHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTemporariesAndExit;
    sigemptyset(&action.sa_mask);
    for (int signal : endingSignals)
        sigaddset(&action.sa_mask, signal);
    for (int signal : endingSignals)
        sigaction(signal, &action, nullptr);
    // A reader that went away (`| head`) makes writes to the standard streams fail with EPIPE
    // instead of killing the process between a render and its rename.
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // A file size limit (ulimit -f) then fails the write that passes it, which the write reports,
    // instead of ending the process with its temporary file left behind.
    sigaction(SIGXFSZ, &ignore, nullptr);
    std::atexit(removeTemporariesAtExit);
}

bool createTemporaryFolder(std::string& folder, std::string const& name, int& slot) noexcept {
    sigset_t interrupts;
    sigset_t previous;
    sigemptyset(&interrupts);
    for (int signal : endingSignals)
        sigaddset(&interrupts, signal);
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    creating.fetch_add(1, std::memory_order_acq_rel);
    bool const made = ::mkdtemp(folder.data()) != nullptr;
    int const error = errno;
    slot = made ? remember(folder, folder + "/" + name) : -1;
    creating.fetch_sub(1, std::memory_order_acq_rel);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return made;
}

void forgetTemporary(int slot) noexcept {
    if (slot < 0 || slot >= slotCount) return;
    slots[slot].active.store(false, std::memory_order_release);
    slots[slot].claimed.store(false, std::memory_order_release);
}

} // namespace corvane::tool
