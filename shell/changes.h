// The actions that refresh an instance's controls: sync, begin-edit, end-of-change and
// instance-changed.
#pragma once

#include "ofx/core.h"

namespace corvane::shell {

// "OfxActionSyncPrivateData". Not defined yet: replies 14 and touches nothing.
OfxStatus syncPrivateData(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                          OfxPropertySetHandle outArgs);

// "OfxActionBeginInstanceEdit". Not defined yet: replies 14 and touches nothing.
OfxStatus beginInstanceEdit(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle outArgs);

// "OfxActionEndInstanceChanged". Not defined yet: replies 14 and touches nothing.
OfxStatus endInstanceChanged(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                             OfxPropertySetHandle outArgs);

// "OfxActionInstanceChanged". Not defined yet: replies 14 and touches nothing.
OfxStatus changed(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                  OfxPropertySetHandle outArgs);

} // namespace corvane::shell
