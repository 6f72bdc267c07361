/*
 * Resolves a path to a library file, loads it and keeps two functions looked up by name.
 * Construction ends with both set or throws, so count and plugin call through them unchecked.
 * Closing nulls them along with the library.
 */
#include "host/bundle.h"

#include <filesystem>
#include <stdexcept>

#include "host/bundle_loader.h"

namespace corvane::host {

namespace {

std::string libraryIn(const std::string& path) {
    const std::filesystem::path p(path);
    const std::string folder = p.filename().string();
    const std::string suffix = ".ofx.bundle";
    // The size test also keeps the subtraction below from wrapping on short names.
    if (!std::filesystem::is_directory(p) || folder.size() <= suffix.size() ||
        folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) != 0)
        return path;
    // The 4 keeps ".ofx": "Blur.ofx.bundle" gives 15 - 11 + 4 = 8 characters, "Blur.ofx".
    const std::string name = folder.substr(0, folder.size() - suffix.size() + 4);
    return (p / "Contents" / loader::bundleFolder / name).string();
}

} // namespace

Bundle::Bundle(const std::string& path) : path_(libraryIn(path)) {
    std::string error;
    library_ = loader::open(path_, error);
    if (!library_) throw std::runtime_error("cannot open " + path_ + ": " + error);
    count_ = reinterpret_cast<int (*)()>(loader::function(library_, "OfxGetNumberOfPlugins"));
    plugin_ = reinterpret_cast<OfxPlugin* (*)(int)>(loader::function(library_, "OfxGetPlugin"));
    if (!count_ || !plugin_) {
        // A throwing constructor never runs the destructor, so the library must be released here.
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
    if (library_) loader::close(library_);
    library_ = nullptr;
    count_ = nullptr;
    plugin_ = nullptr;
}

} // namespace corvane::host
