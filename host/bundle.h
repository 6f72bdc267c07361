// A plug-in library opened by path, and its discovery functions.
#pragma once

#include <string>

#include "ofx/core.h"

namespace corvane::host {

// Opens the library with the platform's loader (dlopen with RTLD_NOW | RTLD_LOCAL, LoadLibraryW)
// and finds OfxGetNumberOfPlugins and OfxGetPlugin. `path` is the library itself or a
// "Name.ofx.bundle" folder, whose Contents/Linux-x86-64/Name.ofx (Contents/Win64 on Windows) is
// opened. Throws std::runtime_error with the loader's text
// when the library cannot be opened or lacks either function. Closing is explicit or at
// destruction; records from the library are invalid after it.
class Bundle {
public:
    explicit Bundle(const std::string& path);
    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    // The path actually opened.
    const std::string& path() const noexcept { return path_; }
    int count() const;
    OfxPlugin* plugin(int nth) const;
    // Closes the library; afterwards count and plugin must not be called. Idempotent.
    void close() noexcept;

private:
    std::string path_;
    void* library_ = nullptr;
    int (*count_)() = nullptr;
    OfxPlugin* (*plugin_)(int) = nullptr;
};

} // namespace corvane::host
