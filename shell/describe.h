// The plug-in-level describe action.
#pragma once

#include "ofx/core.h"

namespace corvane::shell {

// "OfxActionDescribe" on the descriptor `handle`: negotiates the colour-management style with
// the host, then sets the effect's version, label, grouping, description, contexts, pixel depth,
// thread safety and the other plug-in properties, each with its strength. Replies 0; a failed
// required property or descriptor fetch throws StatusError.
OfxStatus describe(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                   OfxPropertySetHandle outArgs);

} // namespace corvane::shell
