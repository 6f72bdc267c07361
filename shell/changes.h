// Reactions to the user's edits: the instance-changed action and the actions that refresh an
// instance's controls (sync, begin-edit, end-of-change), and the reconciliation of the host's
// visibility and enabled flags with the current parameter values.
#pragma once

#include "ofx/core.h"

namespace corvane::shell {

struct Instance;

// Shows or hides ("OfxParamPropSecret") and enables or disables ("OfxParamPropEnabled") the
// controls from the current values: the specialist controls under "Advanced controls", the
// legacy "range", the encoding status and its button, "mix" and "split" by "view". Also records
// whether "threshold" has keys in the instance's `thresholdAnimated`, even when the rest is
// skipped because another refresh of the instance is running. Touches a flag only when it
// differs from the wanted value. Never throws; a failure leaves the remaining flags as they were.
void refreshControlAvailability(Instance& instance) noexcept;

// "OfxActionSyncPrivateData": refreshes the encoding status (keeping a snapshot) and the
// controls; replies 0. Throws StatusError(9) without an instance record.
OfxStatus syncPrivateData(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                          OfxPropertySetHandle outArgs);

// "OfxActionBeginInstanceEdit": drops any encoding snapshot, refreshes the status text and the
// controls; replies 0. Throws StatusError(9) without an instance record.
OfxStatus beginInstanceEdit(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle outArgs);

// "OfxActionEndInstanceChanged": replies 14 at once when the instance has no record yet; else
// refreshes the encoding status (keeping a snapshot) and the controls and replies 0.
OfxStatus endInstanceChanged(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                             OfxPropertySetHandle outArgs);

// "OfxActionInstanceChanged": refreshes the controls for every change; a user or plug-in edit
// of a setting that can cure a render error clears the persistent message; a change of "space"
// or of the Source clip resets the encoding status (replies 14); "Refresh input" takes a
// snapshot and clears the persistent message (replies 0); "details" replies 0; anything else
// replies 14. Replies 14 and does nothing when the instance has no record yet. Throws
// StatusError only when the effect's property set cannot be fetched.
OfxStatus changed(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                  OfxPropertySetHandle outArgs);

} // namespace corvane::shell
