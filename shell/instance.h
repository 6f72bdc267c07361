// Creation and destruction of effect instances.
#pragma once

#include "ofx/core.h"

namespace corvane::shell {

// "OfxActionCreateInstance". Not defined yet: replies 14 and touches nothing.
OfxStatus create(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                 OfxPropertySetHandle outArgs);

// "OfxActionDestroyInstance". Not defined yet: replies 14 and touches nothing.
OfxStatus destroy(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                  OfxPropertySetHandle outArgs);

} // namespace corvane::shell
