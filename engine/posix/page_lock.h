// The page cache's lock on POSIX systems: std::mutex, constant-initialised.
#pragma once

#include <mutex>

namespace corvane::pages {

using PageLock = std::mutex;

} // namespace corvane::pages
