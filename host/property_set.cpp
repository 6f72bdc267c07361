/*
 * Stores named values as vectors of one of four types, each beside the value a reset restores. The
 * host side declares properties and reads them through views that throw, while the suite side goes
 * through templates that answer with a status. Both work on the same map, so a value set through
 * the suite is what the host's views read next.
 */
#include "host/property_set.h"

#include <stdexcept>

namespace corvane::host {

PropertySet::PropertySet(Host& owner) : Object(owner, kind) {}

void PropertySet::declare(const std::string& name, Value value) {
    // Replaces the whole entry, so declaring an existing name may also change its type.
    properties_[name] = Property{value, value};
}

void PropertySet::declare(const std::string& name, const char* value) {
    // `value` must not be null, because a std::string is built from it.
    declare(name, Value{std::vector<std::string>{value}});
}

void PropertySet::declare(const std::string& name, int value) {
    declare(name, Value{std::vector<int>{value}});
}

void PropertySet::declare(const std::string& name, double value) {
    declare(name, Value{std::vector<double>{value}});
}

void PropertySet::declare(const std::string& name, void* value) {
    declare(name, Value{std::vector<void*>{value}});
}

void PropertySet::remove(const std::string& name) {
    properties_.erase(name);
}

void PropertySet::copyFrom(const PropertySet& other) {
    // A merge: names found only in this set stay, and shared names take the other set's type,
    // value and reset value.
    for (const auto& [name, property] : other.properties_)
        properties_[name] = property;
}

bool PropertySet::has(const std::string& name) const {
    return properties_.count(name) != 0;
}

const PropertySet::Value* PropertySet::find(const std::string& name) const {
    const auto found = properties_.find(name);
    // Points into the map's node, so adding other properties leaves it valid, while removing this
    // one does not.
    return found == properties_.end() ? nullptr : &found->second.value;
}

std::vector<std::string> PropertySet::names() const {
    std::vector<std::string> result;
    for (const auto& entry : properties_)
        result.push_back(entry.first);
    return result;
}

template <class T>
const std::vector<T>& PropertySet::view(const std::string& name) const {
    const Value* value = find(name);
    if (!value) throw std::out_of_range("no property " + name);
    // No conversion between types: reading an int property as doubles throws.
    const auto* typedValue = std::get_if<std::vector<T>>(value);
    if (!typedValue) throw std::out_of_range("property " + name + " has another type");
    return *typedValue;
}

const std::vector<std::string>& PropertySet::strings(const std::string& name) const {
    return view<std::string>(name);
}
const std::vector<int>& PropertySet::ints(const std::string& name) const {
    return view<int>(name);
}
const std::vector<double>& PropertySet::doubles(const std::string& name) const {
    return view<double>(name);
}
const std::vector<void*>& PropertySet::pointers(const std::string& name) const {
    return view<void*>(name);
}

std::string PropertySet::string(const std::string& name, int index) const {
    // A negative index becomes a huge unsigned number in the cast, so `at` throws
    // std::out_of_range for it as well.
    return strings(name).at(static_cast<std::size_t>(index));
}
int PropertySet::integer(const std::string& name, int index) const {
    return ints(name).at(static_cast<std::size_t>(index));
}
double PropertySet::real(const std::string& name, int index) const {
    return doubles(name).at(static_cast<std::size_t>(index));
}
void* PropertySet::pointer(const std::string& name, int index) const {
    return pointers(name).at(static_cast<std::size_t>(index));
}

// Finds the vector for writing. Null comes with a status that tells an absent name (unknown) from
// a property of another type (value error).
template <class T>
std::vector<T>* PropertySet::typed(const char* name, OfxStatus& status) {
    const auto found = properties_.find(std::string_view(name));
    if (found == properties_.end()) {
        status = kOfxStatErrUnknown;
        return nullptr;
    }
    auto* values = std::get_if<std::vector<T>>(&found->second.value);
    status = values ? kOfxStatOK : kOfxStatErrValue;
    return values;
}

template <class T>
OfxStatus PropertySet::put(const char* name, int index, T value) {
    if (index < 0) return kOfxStatErrBadIndex;
    if (!properties_.count(std::string_view(name))) {
        // A new property can only start at index 0; a higher index would leave a gap.
        if (index != 0) return kOfxStatErrBadIndex;
        // The reset value is an empty vector, so a reset of a property created here leaves it
        // present with dimension 0.
        properties_[name] = Property{Value{std::vector<T>{value}}, Value{std::vector<T>{}}};
        return kOfxStatOK;
    }
    OfxStatus status = kOfxStatOK;
    std::vector<T>* values = typed<T>(name, status);
    if (!values) return status;
    const auto at = static_cast<std::size_t>(index);
    // With dimension 2, index 1 overwrites, index 2 appends and index 3 is a bad index.
    if (at > values->size()) return kOfxStatErrBadIndex;
    if (at == values->size())
        values->push_back(value);
    else
        (*values)[at] = value;
    return kOfxStatOK;
}

// Replaces the whole value, so the dimension becomes `count` even when it was larger. A count of 0
// is valid with null `values` and leaves an empty property.
template <class T>
OfxStatus PropertySet::putN(const char* name, int count, const T* values) {
    if (count < 0 || (count > 0 && !values)) return kOfxStatErrBadIndex;
    // Copied before the stored vector changes, so `values` may point into that vector.
    std::vector<T> all(values, values + count);
    if (!properties_.count(std::string_view(name))) {
        properties_[name] = Property{Value{all}, Value{std::vector<T>{}}};
        return kOfxStatOK;
    }
    OfxStatus status = kOfxStatOK;
    std::vector<T>* stored = typed<T>(name, status);
    if (!stored) return status;
    *stored = std::move(all);
    return kOfxStatOK;
}

template <class T>
OfxStatus PropertySet::element(const char* name, int index, T*& element) {
    OfxStatus status = kOfxStatOK;
    std::vector<T>* values = typed<T>(name, status);
    if (!values) return status;
    // The sign is tested before the cast, which would turn -1 into a huge number.
    if (index < 0 || static_cast<std::size_t>(index) >= values->size()) return kOfxStatErrBadIndex;
    // An append may move the vector's storage, so the pointer is good only until the property is
    // next written.
    element = &(*values)[static_cast<std::size_t>(index)];
    return kOfxStatOK;
}

OfxStatus PropertySet::reset(const char* name) {
    const auto found = properties_.find(std::string_view(name));
    if (found == properties_.end()) return kOfxStatErrUnknown;
    // Both members hold the same vector type, as declaring or creating a property sets them
    // together and later writes keep the type. A reset therefore changes the contents but not the
    // type.
    found->second.value = found->second.initial;
    return kOfxStatOK;
}

OfxStatus PropertySet::dimension(const char* name, int& count) const {
    const auto found = properties_.find(std::string_view(name));
    if (found == properties_.end()) return kOfxStatErrUnknown;
    count = std::visit([](const auto& values) { return static_cast<int>(values.size()); },
                       found->second.value);
    return kOfxStatOK;
}

// The template bodies are visible only in this source file, so callers elsewhere link to these
// instantiations. Another element type needs its own lines here as well as a place in `Value`.
template OfxStatus PropertySet::put<std::string>(const char*, int, std::string);
template OfxStatus PropertySet::put<int>(const char*, int, int);
template OfxStatus PropertySet::put<double>(const char*, int, double);
template OfxStatus PropertySet::put<void*>(const char*, int, void*);
template OfxStatus PropertySet::putN<std::string>(const char*, int, const std::string*);
template OfxStatus PropertySet::putN<int>(const char*, int, const int*);
template OfxStatus PropertySet::putN<double>(const char*, int, const double*);
template OfxStatus PropertySet::putN<void*>(const char*, int, void* const*);
template OfxStatus PropertySet::element<std::string>(const char*, int, std::string*&);
template OfxStatus PropertySet::element<int>(const char*, int, int*&);
template OfxStatus PropertySet::element<double>(const char*, int, double*&);
template OfxStatus PropertySet::element<void*>(const char*, int, void**&);

} // namespace corvane::host
