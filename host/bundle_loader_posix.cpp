// dlopen (RTLD_NOW | RTLD_LOCAL), dlsym and dlclose.
#include <dlfcn.h>

#include "host/bundle_loader.h"

namespace corvane::host::loader {

const char* const bundleFolder = "Linux-x86-64";

void* open(const std::string& path, std::string& error) {
    void* const library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* text = dlerror();
        error = text ? text : "unknown loader error";
    }
    return library;
}

void (*function(void* library, const char* name))() {
    // dlsym answers object pointers; the functions are looked up by name.
    return reinterpret_cast<void (*)()>(dlsym(library, name));
}

void close(void* library) noexcept {
    dlclose(library);
}

} // namespace corvane::host::loader
