// dlopen with RTLD_NOLOAD, the entries of /proc/self/task, pthreads with a set stack size, and
// fork with RLIMIT_AS.
#include "process_facts.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace corvane::test {

// Asks the dynamic loader and /proc about this process, and runs work on a sized thread or in a
// forked child. The address space cap belongs inside the function given to inChild, since the
// limit then binds the copy and not the test process.
bool libraryLoaded(const char* path) {
    void* const library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (!library) return false;
    // A successful dlopen adds a reference even with RTLD_NOLOAD; without this the query itself
    // would keep the library loaded.
    dlclose(library);
    return true;
}

int threadCount() {
    int count = 0;
    for ([[maybe_unused]] auto const& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

namespace {

void* runWork(void* work) {
    (*static_cast<std::function<void()> const*>(work))();
    return nullptr;
}

// The bytes of address space the process has mapped now.
std::size_t mappedBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    // The first field is the total size in pages.
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

bool runOnStack(std::size_t bytes, std::function<void()> const& work) {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return false;
    bool started = ::pthread_attr_setstacksize(&attributes, bytes) == 0;
    pthread_t thread;
    started = started && ::pthread_create(&thread, &attributes, runWork,
                                          const_cast<std::function<void()>*>(&work)) == 0;
    // Joining before returning keeps `work` alive for as long as the thread uses it.
    if (started) ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attributes);
    return started;
}

bool canCapAddressSpace() {
    return true;
}

void capAddressSpace(std::size_t headroom) {
    const rlim_t cap = static_cast<rlim_t>(mappedBytes() + headroom);
    const rlimit limit{cap, cap};
    ::setrlimit(RLIMIT_AS, &limit);
}

int inChild(std::function<int()> const& child) {
    // Output still buffered would otherwise be copied into the child and could appear twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // _exit skips the exit handlers and destructors inherited from the parent.
        try {
            ::_exit(child());
        } catch (...) {
            ::_exit(5);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace corvane::test
