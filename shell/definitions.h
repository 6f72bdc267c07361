// The definition functions of the describe-in-context action: one parameter, group, choice or
// clip each, with the properties every definition of that kind carries. Each throws
// StatusError on failure; definitions made before a failure stay in the host.
#pragma once

#include <string>
#include <vector>

#include "ofx/core.h"

namespace corvane::shell {

// Defines the parameter `name` of `type` (paramDefine; a failure throws its status without a
// log line) and sets "OfxPropLabel", then "OfxParamPropParent" when `parent` is not null and
// "OfxParamPropHint" when `hint` is not null, each required. Returns its property set.
OfxPropertySetHandle define(OfxParamSetHandle params, const char* type, const char* name,
                            const char* label, const char* parent, const char* hint);

// A group without parent or hint, with "OfxParamPropGroupOpen" = `open` (required).
void group(OfxParamSetHandle params, const char* name, const char* label, bool open);

// A choice that never animates: "OfxParamPropDefault" = `defaultIndex` (required),
// "OfxParamPropAnimates" = 0 (required, forgiven), then "OfxParamPropChoiceOption" at index i =
// option i (required each). Returns its property set.
OfxPropertySetHandle choice(OfxParamSetHandle params, const char* name, const char* label,
                            const char* parent, const std::vector<std::string>& options,
                            int defaultIndex, const char* hint);

// Defines the clip `name` on the descriptor (clipDefine; a failure throws its status without a
// log line) as float RGBA without tiles: "OfxImageEffectPropSupportedComponents" index 0 =
// "OfxImageComponentRGBA" and "OfxImageEffectPropSupportsTiles" = 0, both required.
void clip(OfxImageEffectHandle descriptor, const char* name);

} // namespace corvane::shell
