// The property suite: every function resolves the set, lets its host record the call and apply
// faults, then works on the PropertySet.
#include <string>
#include <vector>

#include "host/enter.h"
#include "host/host.h"
#include "host/property_set.h"
#include "host/suites.h"

namespace corvane::host {

namespace {

// The live set behind `h` after recording; null with `status` set when the call ends here.
PropertySet* enter(const char* function, OfxPropertySetHandle h, const char* name, int number,
                   OfxStatus& status) {
    // The handle has to resolve first, because the host that records the call is reached through
    // the set. A dead handle is therefore answered without a record.
    PropertySet* set = PropertySet::from(h);
    if (!set) {
        status = kOfxStatErrBadHandle;
        return nullptr;
    }
    // A fault replaces the whole call: its status is returned and the set is neither read nor
    // changed.
    if (auto fault = set->owner().enter(function, name, h, number)) {
        status = *fault;
        return nullptr;
    }
    // Tested after the recording, so a call with a null name is still passed to the host. The
    // lookups that follow build a string view from the name and need it non-null.
    if (!name) {
        status = kOfxStatErrUnknown;
        return nullptr;
    }
    return set;
}

// `In` is the type in the C signature and `T` the stored type; they differ for strings, where a
// `const char*` becomes a std::string and so must not be null here.
template <class T, class In>
OfxStatus setOne(const char* function, OfxPropertySetHandle h, const char* name, int index,
                 In value) {
    OfxStatus status = kOfxStatOK;
    PropertySet* set = enter(function, h, name, index, status);
    return set ? set->put<T>(name, index, T(value)) : status;
}

// Converts the caller's array into a temporary vector and stores it in one step, so a call that
// fails on the way leaves the property as it was.
template <class T, class In>
OfxStatus setMany(const char* function, OfxPropertySetHandle h, const char* name, int count,
                  const In* values) {
    OfxStatus status = kOfxStatOK;
    PropertySet* set = enter(function, h, name, count, status);
    if (!set) return status;
    // `putN` makes the same test, but the loop below reads `values` before `putN` is reached.
    if (count < 0 || (count > 0 && !values)) return kOfxStatErrBadIndex;
    std::vector<T> converted;
    for (int i = 0; i < count; ++i) {
        // A null entry ends the call with nothing stored: for {"a", null} the first string is
        // converted and then dropped with the vector.
        if constexpr (std::is_same_v<T, std::string>)
            if (!values[i]) return kOfxStatErrValue;
        converted.push_back(T(values[i]));
    }
    // For a count of 0 `data()` may be null, which `putN` accepts; the property ends up empty, or
    // is created empty.
    return set->putN<T>(name, count, converted.data());
}

// Copies the stored element into *out (a string as a pointer into the host's storage).
template <class T, class Out>
OfxStatus getOne(const char* function, OfxPropertySetHandle h, const char* name, int index,
                 Out* out) {
    OfxStatus status = kOfxStatOK;
    PropertySet* set = enter(function, h, name, index, status);
    if (!set) return status;
    // Follows `enter`, so a call with a null `out` is recorded and a fault takes precedence over
    // this answer.
    if (!out) return kOfxStatErrValue;
    T* element = nullptr;
    status = set->element<T>(name, index, element);
    // An absent name, another type or a bad index returns here, before `*out` is written.
    if (status != kOfxStatOK) return status;
    if constexpr (std::is_same_v<T, std::string>) {
        *out = element->data();
        // Reached only after a successful lookup, so a failed read has no answer to alter.
        alterText(*out);
    } else {
        *out = *element;
        // Among the values that are not strings only pointers are altered; ints and doubles go out
        // as stored.
        if constexpr (std::is_pointer_v<T>) alter(*out);
    }
    return kOfxStatOK;
}

// Reads the first `count` elements, which may be fewer than the property holds. A count of 0
// succeeds for an existing property of whatever type, since the type is tested only when an
// element is fetched.
template <class T, class Out>
OfxStatus getMany(const char* function, OfxPropertySetHandle h, const char* name, int count,
                  Out* out) {
    OfxStatus status = kOfxStatOK;
    PropertySet* set = enter(function, h, name, count, status);
    if (!set) return status;
    if (count < 0 || (count > 0 && !out)) return kOfxStatErrBadIndex;
    int dimension = 0;
    status = set->dimension(name, dimension);
    if (status != kOfxStatOK) return status;
    // Tested before the loop so that no partial result is written: with dimension 3, a count of 2
    // fills two entries and a count of 4 fills none.
    if (count > dimension) return kOfxStatErrBadIndex;
    for (int i = 0; i < count; ++i) {
        T* element = nullptr;
        status = set->element<T>(name, i, element);
        // Another type shows up at the first element, so `out` is still untouched when this
        // returns.
        if (status != kOfxStatOK) return status;
        if constexpr (std::is_same_v<T, std::string>)
            out[i] = element->data();
        else
            out[i] = *element;
    }
    // An altered answer applies to the first element.
    if constexpr (std::is_same_v<T, std::string>) {
        if (count > 0) alterText(out[0]);
    } else if constexpr (std::is_pointer_v<T>) {
        if (count > 0) alter(out[0]);
    }
    return kOfxStatOK;
}

OfxStatus propSetPointer(OfxPropertySetHandle h, const char* name, int index, void* value) {
    return setOne<void*>("propSetPointer", h, name, index, value);
}
OfxStatus propSetString(OfxPropertySetHandle h, const char* name, int index, const char* value) {
    // A null string is stored as an empty one, because a std::string cannot be built from null.
    // The N variant differs: it answers a null entry with a value error.
    if (!value) return setOne<std::string>("propSetString", h, name, index, "");
    return setOne<std::string>("propSetString", h, name, index, value);
}
OfxStatus propSetDouble(OfxPropertySetHandle h, const char* name, int index, double value) {
    return setOne<double>("propSetDouble", h, name, index, value);
}
OfxStatus propSetInt(OfxPropertySetHandle h, const char* name, int index, int value) {
    return setOne<int>("propSetInt", h, name, index, value);
}
OfxStatus propSetPointerN(OfxPropertySetHandle h, const char* name, int count,
                          void* const* values) {
    return setMany<void*>("propSetPointerN", h, name, count, values);
}
OfxStatus propSetStringN(OfxPropertySetHandle h, const char* name, int count,
                         const char* const* values) {
    return setMany<std::string>("propSetStringN", h, name, count, values);
}
OfxStatus propSetDoubleN(OfxPropertySetHandle h, const char* name, int count,
                         const double* values) {
    return setMany<double>("propSetDoubleN", h, name, count, values);
}
OfxStatus propSetIntN(OfxPropertySetHandle h, const char* name, int count, const int* values) {
    return setMany<int>("propSetIntN", h, name, count, values);
}
OfxStatus propGetPointer(OfxPropertySetHandle h, const char* name, int index, void** value) {
    return getOne<void*>("propGetPointer", h, name, index, value);
}
OfxStatus propGetString(OfxPropertySetHandle h, const char* name, int index, char** value) {
    return getOne<std::string>("propGetString", h, name, index, value);
}
OfxStatus propGetDouble(OfxPropertySetHandle h, const char* name, int index, double* value) {
    return getOne<double>("propGetDouble", h, name, index, value);
}
OfxStatus propGetInt(OfxPropertySetHandle h, const char* name, int index, int* value) {
    return getOne<int>("propGetInt", h, name, index, value);
}
OfxStatus propGetPointerN(OfxPropertySetHandle h, const char* name, int count, void** values) {
    return getMany<void*>("propGetPointerN", h, name, count, values);
}
OfxStatus propGetStringN(OfxPropertySetHandle h, const char* name, int count, char** values) {
    return getMany<std::string>("propGetStringN", h, name, count, values);
}
OfxStatus propGetDoubleN(OfxPropertySetHandle h, const char* name, int count, double* values) {
    return getMany<double>("propGetDoubleN", h, name, count, values);
}
OfxStatus propGetIntN(OfxPropertySetHandle h, const char* name, int count, int* values) {
    return getMany<int>("propGetIntN", h, name, count, values);
}
OfxStatus propReset(OfxPropertySetHandle h, const char* name) {
    OfxStatus status = kOfxStatOK;
    // There is no index or count in this call, so -1 is passed as the number.
    PropertySet* set = enter("propReset", h, name, -1, status);
    return set ? set->reset(name) : status;
}
OfxStatus propGetDimension(OfxPropertySetHandle h, const char* name, int* count) {
    OfxStatus status = kOfxStatOK;
    PropertySet* set = enter("propGetDimension", h, name, -1, status);
    if (!set) return status;
    // The dimension is written straight through `count`, so null has to be turned away first.
    if (!count) return kOfxStatErrValue;
    return set->dimension(name, *count);
}

} // namespace

// The functions above are local to this source file, so other code reaches them through this
// record. The extern declaration in the suites header gives the const object external linkage;
// without it the name would be local too. Designated initializers must follow the order in which
// the struct declares its members.
const OfxPropertySuiteV1 propertySuite = {
    .propSetPointer = propSetPointer,
    .propSetString = propSetString,
    .propSetDouble = propSetDouble,
    .propSetInt = propSetInt,
    .propSetPointerN = propSetPointerN,
    .propSetStringN = propSetStringN,
    .propSetDoubleN = propSetDoubleN,
    .propSetIntN = propSetIntN,
    .propGetPointer = propGetPointer,
    .propGetString = propGetString,
    .propGetDouble = propGetDouble,
    .propGetInt = propGetInt,
    .propGetPointerN = propGetPointerN,
    .propGetStringN = propGetStringN,
    .propGetDoubleN = propGetDoubleN,
    .propGetIntN = propGetIntN,
    .propReset = propReset,
    .propGetDimension = propGetDimension,
};

} // namespace corvane::host
