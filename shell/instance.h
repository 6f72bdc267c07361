// The per-instance record, how an action finds it, and its creation and destruction.
#pragma once

#include <atomic>
#include <string>
#include <unordered_map>

#include "ofx/core.h"

namespace corvane::shell {

// One effect instance: the handles every later action needs and the flags shared between the
// shell's handlers. Owned by the instance's "OfxPropInstanceData" property from creation to
// destruction. The handles and `paramHandles` never change after creation, so any number of
// threads may read them; the atomic flags may be written from any thread. `encodingSnapshot`
// is touched only by the encoding-status refresh while it holds `encodingStatusBusy`.
struct Instance {
    std::atomic<bool> encodingStatusBusy{false}; // a refresh of the status text is running
    std::atomic<bool> availabilityBusy{false};   // a refresh of control availability is running
    std::atomic<bool> thresholdAnimated{false};  // "threshold" has keys; relaxed loads and stores
    bool encodingSnapshot = false;               // "encodingStatus" shows a metadata snapshot
    OfxImageEffectHandle handle = nullptr;
    OfxImageClipHandle sourceClip = nullptr;
    OfxImageClipHandle outputClip = nullptr;
    OfxParamSetHandle paramSet = nullptr;
    std::unordered_map<std::string, OfxParamHandle> paramHandles;

    // The handle of the parameter `name` (exact, case-sensitive); throws StatusError(9) for a
    // name that was never cached.
    OfxParamHandle at(const char* name) const;
};

// The effect's property set; throws StatusError with the host's status when it cannot be had.
OfxPropertySetHandle properties(OfxImageEffectHandle handle);

// The record on `handle`'s "OfxPropInstanceData"; throws StatusError(9) when there is none, or
// the host's status when the property set cannot be had. Looked up afresh by every action.
Instance& instance(OfxImageEffectHandle handle);

// "OfxActionCreateInstance": builds the record, caches the clip, parameter-set and parameter
// handles, hangs it on "OfxPropInstanceData" and refreshes the status text and the controls.
// On any failure the half-built record is freed and the host's status is thrown.
OfxStatus create(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                 OfxPropertySetHandle outArgs);

// "OfxActionDestroyInstance": frees the record (StatusError(9) when there is none) and sets
// "OfxPropInstanceData" back to null, ignoring that status. Makes no other host call.
OfxStatus destroy(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                  OfxPropertySetHandle outArgs);

} // namespace corvane::shell
