// The questions a host asks around rendering: identity, regions and clip preferences.
#pragma once

#include "ofx/core.h"

namespace corvane::shell {

// "OfxImageEffectActionIsIdentity". Not defined yet: replies 14 (not an identity).
OfxStatus identity(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                   OfxPropertySetHandle outArgs);

// "OfxImageEffectActionGetRegionOfDefinition". Not defined yet: replies 14.
OfxStatus regionOfDefinition(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                             OfxPropertySetHandle outArgs);

// "OfxImageEffectActionGetRegionsOfInterest". Not defined yet: replies 14.
OfxStatus regionsOfInterest(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle outArgs);

// "OfxImageEffectActionGetClipPreferences". Not defined yet: replies 14.
OfxStatus clipPreferences(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                          OfxPropertySetHandle outArgs);

// "OfxImageEffectActionGetOutputColourspace". Not defined yet: replies 14.
OfxStatus outputColourspace(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle outArgs);

} // namespace corvane::shell
