// The base of everything the host lends the plug-in a handle to, and the registry of live
// handles that lets every suite function answer 9 to a stale or mistyped handle.
#pragma once

namespace corvane::host {

class Host;

// What a handle stands for; a handle of one kind is never accepted as another.
enum class Kind { propertySet, effect, clip, paramSet, param, memory };

// An object's address is its handle. Construction enrols the object in a process-wide registry
// and destruction removes it. Neither copyable nor movable, since the plug-in may hold the
// handle. Each object belongs to one Host, which records the calls made on it.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Host& owner() const noexcept { return *owner_; }

protected:
    Object(Host& owner, Kind kind);
    ~Object();

private:
    Host* owner_;
};

// The live object behind `handle` when it is of `kind`, else null. Thread-safe.
Object* lookup(const void* handle, Kind kind) noexcept;

// The live T behind `handle` (T names its Kind as T::kind), else null. Thread-safe.
template <class T>
T* resolve(const void* handle) noexcept {
    return static_cast<T*>(lookup(handle, T::kind));
}

// The handle of a T, of the C handle type H.
template <class H, class T>
H handleOf(T& object) noexcept {
    return reinterpret_cast<H>(static_cast<Object*>(&object));
}

} // namespace corvane::host
