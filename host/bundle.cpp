/*
 * Resolves a path to a library file, loads it and keeps its two discovery functions for count and
 * plugin to call. A constructed Bundle holds the library and both pointers until close clears them
 * together.
 */
#include "host/bundle.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace corvane::host {

namespace {

std::string libraryIn(const std::string& path) {
    const std::filesystem::path p(path);
    const std::string folder = p.filename().string();
    const std::string suffix = ".ofx.bundle";
    // A bare ".ofx.bundle" has no name part and is returned as given, like a plain file.
    if (!std::filesystem::is_directory(p) || folder.size() <= suffix.size() ||
        folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) != 0)
        return path;
    // Keeps the ".ofx" of the suffix: "Glow.ofx.bundle" has 15 characters, and 15 - 11 + 4 = 8
    // leaves "Glow.ofx".
    const std::string name = folder.substr(0, folder.size() - suffix.size() + 4);
    return (p / "Contents" / "Linux-x86-64" / name).string();
}

std::string loaderError() {
    const char* text = dlerror();
    return text ? text : "unknown loader error";
}

} // namespace

Bundle::Bundle(const std::string& path) : path_(libraryIn(path)) {
    library_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) throw std::runtime_error("cannot open " + path_ + ": " + loaderError());
    // dlsym answers object pointers; the two discovery functions are looked up by name.
    count_ = reinterpret_cast<int (*)()>(dlsym(library_, "OfxGetNumberOfPlugins"));
    plugin_ = reinterpret_cast<OfxPlugin* (*)(int)>(dlsym(library_, "OfxGetPlugin"));
    if (!count_ || !plugin_) {
        // The destructor does not run when a constructor throws, so the library is released here.
        close();
        throw std::runtime_error(path_ + " lacks OfxGetNumberOfPlugins or OfxGetPlugin");
    }
}

Bundle::~Bundle() {
    close();
}

int Bundle::count() const {
    return count_();
}

OfxPlugin* Bundle::plugin(int nth) const {
    return plugin_(nth);
}

void Bundle::close() noexcept {
    if (library_) dlclose(library_);
    library_ = nullptr;
    count_ = nullptr;
    plugin_ = nullptr;
}

} // namespace corvane::host
