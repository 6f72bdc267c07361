/*
 * Keeps a mutex-guarded map from the address of each live object to its kind; the constructor adds
 * an entry, the destructor removes it, and lookup turns a raw handle back into an object when
 * address and kind both match.
 */
#include "host/object.h"

#include <mutex>
#include <unordered_map>

namespace corvane::host {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<const void*, Kind> live;
};

Registry& registry() {
    // Built on first use, so an Object constructed during static initialisation finds it ready.
    static Registry r;
    return r;
}

} // namespace

Object::Object(Host& owner, Kind kind) : owner_(&owner) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.live[this] = kind;
}

Object::~Object() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.live.erase(this);
}

Object* lookup(const void* handle, Kind kind) noexcept {
    if (!handle) return nullptr;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto found = r.live.find(handle);
    if (found == r.live.end() || found->second != kind) return nullptr;
    // The registry holds only addresses of live Objects, enrolled by their constructor.
    return static_cast<Object*>(const_cast<void*>(handle));
}

} // namespace corvane::host
