// A property set: named, typed, multi-dimensional values, as a host keeps them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "host/object.h"
#include "ofx/core.h"

namespace corvane::host {

// Strict like a real host: reading a property that does not exist answers 3 (unknown), an index
// outside the value answers 10 (bad index), and a type other than the property's answers 11.
// Setting creates a property the set does not have, in the type of the setter; a set at index
// i may also append when i equals the dimension. A property set is used by one thread at a
// time for writing; concurrent reads are safe.
class PropertySet : public Object {
public:
    static constexpr Kind kind = Kind::propertySet;
    using Value = std::variant<std::vector<std::string>, std::vector<int>, std::vector<double>,
                               std::vector<void*>>;

    explicit PropertySet(Host& owner);

    OfxPropertySetHandle handle() noexcept { return handleOf<OfxPropertySetHandle>(*this); }
    // The live property set behind `h`, else null.
    static PropertySet* from(OfxPropertySetHandle h) noexcept { return resolve<PropertySet>(h); }

    // Host side: declares (or replaces) a property with its value, which is also what a reset
    // restores.
    void declare(const std::string& name, Value value);
    void declare(const std::string& name, const char* value);
    void declare(const std::string& name, int value);
    void declare(const std::string& name, double value);
    void declare(const std::string& name, void* value);
    // Removes a property; later reads answer 3.
    void remove(const std::string& name);
    // Copies every property of `other` (values and reset values) into this set.
    void copyFrom(const PropertySet& other);

    bool has(const std::string& name) const;
    // The value of `name`, or null when absent.
    const Value* find(const std::string& name) const;
    // Names in sorted order.
    std::vector<std::string> names() const;

    // Typed views for tests and the host; each throws std::out_of_range when the property is
    // absent, of another type, or shorter than `index`.
    const std::vector<std::string>& strings(const std::string& name) const;
    const std::vector<int>& ints(const std::string& name) const;
    const std::vector<double>& doubles(const std::string& name) const;
    const std::vector<void*>& pointers(const std::string& name) const;
    std::string string(const std::string& name, int index = 0) const;
    int integer(const std::string& name, int index = 0) const;
    double real(const std::string& name, int index = 0) const;
    void* pointer(const std::string& name, int index = 0) const;

    // Suite side: the status-answering operations behind the property suite. `T` is one of
    // std::string, int, double, void*.
    template <class T>
    OfxStatus put(const char* name, int index, T value);
    template <class T>
    OfxStatus putN(const char* name, int count, const T* values);
    // Points `element` at the stored value (strings stay valid until the property changes).
    template <class T>
    OfxStatus element(const char* name, int index, T*& element);
    OfxStatus reset(const char* name);
    OfxStatus dimension(const char* name, int& count) const;

private:
    struct Property {
        Value value;
        Value initial;
    };
    template <class T>
    std::vector<T>* typed(const char* name, OfxStatus& status);
    template <class T>
    const std::vector<T>& view(const std::string& name) const;

    std::map<std::string, Property, std::less<>> properties_;
};

} // namespace corvane::host
