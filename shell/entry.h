// The plug-in record and the main entry through which the host sends every action.
#pragma once

#include "ofx/core.h"

namespace corvane::shell {

// The static plug-in record: "OfxImageEffectPluginAPI" version 1, "com.talvik.effects.corvane"
// version 1.0, with `setHost` and `entry`.
extern const OfxPlugin plugin;

// The main entry. Routes `action` (compared in table order) to its handler inside one try block
// and replies the handler's status, or failureStatus's reply when it throws; an action not in
// the table, or a null action name, replies 14 and touches nothing. Actions other than load and
// unload reply 4 until a load has succeeded. Safe to call from several threads at once.
OfxStatus entry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                OfxPropertySetHandle outArgs) noexcept;

} // namespace corvane::shell
