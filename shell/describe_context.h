// The describe-in-context action: the effect's clips and parameters.
#pragma once

#include "ofx/core.h"

namespace corvane::shell {

// "OfxImageEffectActionDescribeInContext", the same for every context: the clips "Source" and
// "Output", the groups "look", "finish" and "advanced", every parameter with its type, label,
// parent, default, ranges, options and hint, and the page "controls". The "space" default is
// Auto (7) when the host offers the native configuration under style Full, Core or OCIO.
// Replies 0; any failing host call throws its status, leaving earlier definitions in place.
OfxStatus describeContext(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                          OfxPropertySetHandle outArgs);

} // namespace corvane::shell
