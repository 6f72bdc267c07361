// The describe-in-context action: the effect's clips and parameters.
#pragma once

#include "ofx/core.h"

namespace corvane::shell {

// "OfxImageEffectActionDescribeInContext". Not defined yet: replies 14 and touches nothing.
OfxStatus describeContext(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                          OfxPropertySetHandle outArgs);

} // namespace corvane::shell
