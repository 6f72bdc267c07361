// The questions a host asks around rendering: identity, regions and clip preferences. Each
// handler finds the instance afresh (StatusError(9) without a record), reads "OfxPropTime" from
// inArgs where it needs a time (0 when the host omits it), answers on outArgs and posts no
// message. They only read the instance, so they may run beside renders of it.
#pragma once

#include "ofx/core.h"

namespace corvane::shell {

// "OfxImageEffectActionIsIdentity": reads every parameter at the time (readParams) and asks
// corvane::isIdentity. An identity sets "OfxPropName" = "Source" and "OfxPropTime" = the time
// and replies 0; otherwise outArgs stays untouched and the reply is 14. A parameter that cannot
// be read, or a choice out of range, throws its status (for example 11) instead.
OfxStatus identity(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                   OfxPropertySetHandle outArgs);

// "OfxImageEffectActionGetRegionOfDefinition": the Source clip's region of definition at the
// time, unchanged, as "OfxImageEffectPropRegionOfDefinition" (render scale not used).
OfxStatus regionOfDefinition(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                             OfxPropertySetHandle outArgs);

// "OfxImageEffectActionGetRegionsOfInterest": the whole Source region of definition at the
// time as "OfxImageClipPropRoI_Source", whatever region the host asks for: the glow is
// computed over the full frame.
OfxStatus regionsOfInterest(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle outArgs);

// "OfxImageEffectActionGetClipPreferences": frame varying 0, RGBA output, the Source clip's
// premultiplication ("OfxImageOpaque" when it does not answer), then the preferred Source
// colourspaces of preferredSourceEncoding. No depth, aspect, rate or field is preferred.
OfxStatus clipPreferences(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                          OfxPropertySetHandle outArgs);

// "OfxImageEffectActionGetOutputColourspace": always "OfxColourspace_Source". Reads nothing.
OfxStatus outputColourspace(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle outArgs);

} // namespace corvane::shell
