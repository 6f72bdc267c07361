// What the operating system knows of this process, for the tests of loading and unloading the
// bundle. One implementation per platform (process_facts_posix.cpp, process_facts_windows.cpp).
#pragma once

#include <cstddef>
#include <functional>

namespace corvane::test {

// Whether the library at `path` is loaded in this process now.
bool libraryLoaded(const char* path);

// The threads this process has now.
int threadCount();

// Runs `work` on a new thread with a stack of `bytes` bytes and waits for it; false when no
// such thread could be started.
bool runOnStack(std::size_t bytes, std::function<void()> const& work);

// Whether this platform can run a child copy of the process and cap its address space.
bool canCapAddressSpace();

// Runs `child` in a copy of this process (forked) and returns its exit code: what `child`
// returned, 5 for an exception, -1 for a signal. Only where canCapAddressSpace().
int inChild(std::function<int()> const& child);

// Caps the address space at what is mapped now plus `headroom` bytes. For a child of inChild.
void capAddressSpace(std::size_t headroom);

} // namespace corvane::test
