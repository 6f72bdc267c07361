// The one signature every action handler has, so the dispatch table is a plain list of rows.
#pragma once

#include "ofx/core.h"

namespace corvane::shell {

// An action handler: the effect handle (descriptor or instance; null for load and unload), the
// action's inArgs and outArgs (either may be null). Reports failure only by throwing; `entry`
// turns the exception into the reply.
using Action = OfxStatus (*)(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                             OfxPropertySetHandle outArgs);

} // namespace corvane::shell
