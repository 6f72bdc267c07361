/*
 * Builds the per-instance record, attaches it to the effect's property set and finds it again for
 * later actions. `create` collects all handles in a record held by a unique_ptr and gives up
 * ownership only as its last step; from then on `instance` reaches the record through the host
 * property until `destroy` frees it. Host calls that must succeed go through `check`, which throws
 * their status.
 */
#include "shell/instance.h"

#include <memory>

#include "shell/changes.h"
#include "shell/colour_management.h"
#include "shell/properties.h"
#include "shell/status_error.h"
#include "shell/suites.h"

namespace corvane::shell {

namespace {

// Every parameter but the groups and the page, in the order their handles are fetched.
constexpr const char* cachedNames[] = {
    "strength",       "atmosphere",      "size",        "threshold", "range",
    "cores",          "grade",           "mix",         "split",     "shoulder",
    "shadows",        "lightTint",       "skinProtect", "palette",   "emitters",
    "view",           "boundary",        "bars",        "space",     "processing",
    "encodingStatus", "refreshEncoding", "details",
};

} // namespace

// Uses find, not operator[], which would insert a null handle for an unknown name and change a map
// that several threads may be reading.
OfxParamHandle Instance::at(const char* name) const {
    const auto found = paramHandles.find(name);
    if (found == paramHandles.end()) throw StatusError(kOfxStatErrBadHandle);
    return found->second;
}

OfxPropertySetHandle properties(OfxImageEffectHandle handle) {
    OfxPropertySetHandle props = nullptr;
    check(effect->getPropertySet(handle, &props));
    return props;
}

Instance& instance(OfxImageEffectHandle handle) {
    OfxPropertySetHandle props = properties(handle);
    void* data = nullptr;
    // The status is dropped because a failed read leaves `data` null, and the next test turns that
    // into a bad-handle error.
    static_cast<void>(prop->propGetPointer(props, "OfxPropInstanceData", 0, &data));
    if (!data) throw StatusError(kOfxStatErrBadHandle);
    return *static_cast<Instance*>(data);
}

OfxStatus create(OfxImageEffectHandle handle, OfxPropertySetHandle, OfxPropertySetHandle) {
    auto record = std::make_unique<Instance>();
    record->handle = handle;
    check(effect->clipGetHandle(handle, "Source", &record->sourceClip, nullptr));
    check(effect->clipGetHandle(handle, "Output", &record->outputClip, nullptr));
    check(effect->getParamSet(handle, &record->paramSet));
    for (const char* name : cachedNames) {
        OfxParamHandle param = nullptr;
        // The first name the host does not know throws and ends the creation, so `cachedNames` may
        // list only parameters that `describeContext` has defined.
        check(parameter->paramGetHandle(record->paramSet, name, &param, nullptr));
        record->paramHandles[name] = param;
    }
    check(prop->propSetPointer(properties(handle), "OfxPropInstanceData", 0, record.get()));
    // Both refreshes receive the record, so they come after the loop that completes its handles.
    refreshEncodingStatus(*record, EncodingStatusRefresh::keep);
    refreshControlAvailability(*record);
    // From here on the host property owns the record.
    static_cast<void>(record.release());
    return kOfxStatOK;
}

OfxStatus destroy(OfxImageEffectHandle handle, OfxPropertySetHandle, OfxPropertySetHandle) {
    Instance* record = &instance(handle);
    // Fetched before the record goes, so that a failure here leaves the instance intact.
    OfxPropertySetHandle props = properties(handle);
    delete record;
    // With the property back at null, a later lookup through `instance` throws a bad-handle error
    // instead of returning the freed record.
    static_cast<void>(prop->propSetPointer(props, "OfxPropInstanceData", 0, nullptr));
    return kOfxStatOK;
}

} // namespace corvane::shell
