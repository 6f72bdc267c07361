// The operating system's side of engine/page_memory.cpp: fresh pages, their return, and the
// advice that a cached block's contents may be dropped. One implementation per platform
// (page_memory_posix.cpp, page_memory_windows.cpp); the build compiles the one of its target.
#pragma once

#include <cstddef>

#include "page_lock.h" // PageLock, from the platform's folder (engine/posix, engine/windows)

namespace corvane::pages {

// Lengths of 2 MiB and more are whole 2 MiB pages (the caller rounds them) and get a 2 MiB
// aligned start, offered for the system's large pages where it has them.
inline constexpr std::size_t hugePage = std::size_t{2} << 20;

// `length` bytes (a whole number of 4 KiB pages) of fresh, readable and writable memory, or null.
void* map(std::size_t length) noexcept;

// Gives back a block of map; `length` is the length it was asked for.
void unmap(void* start, std::size_t length) noexcept;

// The block stays usable, but the system may take its pages back under memory pressure (they
// then read as zeros, or as whatever they held). Only advice: where the system cannot, the
// pages simply stay.
void offer(void* start, std::size_t length) noexcept;

} // namespace corvane::pages
