/*
 * Wraps the host's define calls so that parameters, groups, choices and clips are declared with a
 * consistent set of properties. Group and choice both build on define, which creates the parameter
 * and hands back its property set for further settings, while clip goes through the effect suite
 * instead. No state is kept here; what is defined lives in the host.
 */
#include "shell/definitions.h"

#include "shell/properties.h"
#include "shell/suites.h"

namespace corvane::shell {

OfxPropertySetHandle define(OfxParamSetHandle params, const char* type, const char* name,
                            const char* label, const char* parent, const char* hint) {
    OfxPropertySetHandle props = nullptr;
    check(parameter->paramDefine(params, type, name, &props));
    str(props, "OfxPropLabel", label);
    if (parent) str(props, "OfxParamPropParent", parent);
    if (hint) str(props, "OfxParamPropHint", hint);
    return props;
}

void group(OfxParamSetHandle params, const char* name, const char* label, bool open) {
    OfxPropertySetHandle props = define(params, "OfxParamTypeGroup", name, label, nullptr, nullptr);
    num(props, "OfxParamPropGroupOpen", open ? 1 : 0);
}

OfxPropertySetHandle choice(OfxParamSetHandle params, const char* name, const char* label,
                            const char* parent, const std::vector<std::string>& options,
                            int defaultIndex, const char* hint) {
    OfxPropertySetHandle props = define(params, "OfxParamTypeChoice", name, label, parent, hint);
    num(props, "OfxParamPropDefault", defaultIndex);
    num(props, "OfxParamPropAnimates", 0);
    int index = 0;
    // A choice's value is the position of its option, so the order of `options` carries meaning:
    // in {"CPU", "Auto", "Metal"} the value 2 is "Metal". Reordering a list changes what stored
    // values and comparisons by number refer to.
    for (const std::string& option : options)
        str(props, "OfxParamPropChoiceOption", option.c_str(), index++);
    return props;
}

void clip(OfxImageEffectHandle descriptor, const char* name) {
    OfxPropertySetHandle props = nullptr;
    check(effect->clipDefine(descriptor, name, &props));
    str(props, "OfxImageEffectPropSupportedComponents", "OfxImageComponentRGBA", 0);
    num(props, "OfxImageEffectPropSupportsTiles", 0);
}

} // namespace corvane::shell
