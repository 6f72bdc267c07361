// The render action.
#pragma once

#include "ofx/core.h"

namespace corvane::shell {

// "OfxImageEffectActionRender". Not defined yet: replies 14 and touches nothing.
OfxStatus render(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                 OfxPropertySetHandle outArgs);

} // namespace corvane::shell
