// The platform's dynamic loader, as host/bundle.cpp uses it. One implementation per platform
// (bundle_loader_posix.cpp, bundle_loader_windows.cpp).
#pragma once

#include <string>

namespace corvane::host::loader {

// The folder of a bundle's Contents that holds this platform's binaries ("Linux-x86-64", "Win64").
extern const char* const bundleFolder;

// Opens the library at `path` with every symbol bound now, or answers null and puts the
// loader's own text into `error`.
void* open(const std::string& path, std::string& error);

// The function `name` the library exports, or null.
void (*function(void* library, const char* name))();

// Closes a library of open.
void close(void* library) noexcept;

} // namespace corvane::host::loader
