/*
 * Wraps the property suite so that a host's refusal becomes an exception, a logged line or
 * nothing, depending on the property. The required setters `str`, `num` and `real` all take the
 * same path: the raw call, then `forgive`, which clears a refusal of an optional property, then
 * `require`, which logs and throws what is left. `check` and `tolerate` judge a bare status
 * without knowing the property, and `getStr` never fails on a refusal but falls back.
 */
#include "shell/properties.h"

#include <cstdio>
#include <cstring>

#include "shell/status_error.h"
#include "shell/suites.h"

namespace corvane::shell {

namespace {

constexpr const char* optionalProperties[] = {
    "OfxParamPropAnimates", "OfxParamPropPersistant",        "OfxParamPropEvaluateOnChange",
    "OfxParamPropCanUndo",  "OfxParamPropCacheInvalidation", "OfxParamPropUseHostOverlayHandle",
};

bool lacking(int s) {
    return s == kOfxStatErrUnknown || s == kOfxStatErrUnsupported;
}

} // namespace

void check(OfxStatus status) {
    if (status != kOfxStatOK) throw StatusError(status);
}

bool isOptionalProperty(const char* name) noexcept {
    for (const char* optional : optionalProperties)
        if (std::strcmp(name, optional) == 0) return true;
    return false;
}

int forgive(const char* name, int s) noexcept {
    // Only "unknown" and "unsupported" can be forgiven. A bad handle or bad index on an optional
    // property is still returned as an error.
    if (!lacking(s)) return s;
    if (isOptionalProperty(name)) return kOfxStatOK;
    std::fprintf(stderr, "OFX property %s returned %d\n", name, s);
    return s;
}

int ofWinProperty(StringSetter setter, OfxPropertySetHandle props, const char* name, int index,
                  const char* value) noexcept {
    // Answered before `forgive`, so a missing suite function is an error even for an optional
    // property.
    if (!setter) return kOfxStatErrMissingHostFeature;
    return forgive(name, setter(props, name, index, value));
}

int ofWinProperty(IntSetter setter, OfxPropertySetHandle props, const char* name, int index,
                  int value) noexcept {
    if (!setter) return kOfxStatErrMissingHostFeature;
    return forgive(name, setter(props, name, index, value));
}

void require(const char* name, int status) {
    if (status == kOfxStatOK) return;
    // A required property that the host does not know leaves two lines on standard error, the
    // first from `forgive` and this one.
    std::fprintf(stderr, "Talvik Corvane property %s returned %d\n", name, status);
    throw StatusError(status);
}

void tolerate(int status) {
    // Takes no property name, so unlike `forgive` it accepts these refusals for whatever property
    // the caller was setting.
    if (status == kOfxStatOK || lacking(status)) return;
    throw StatusError(status);
}

void str(OfxPropertySetHandle props, const char* name, const char* value, int index) {
    require(name, ofWinProperty(prop->propSetString, props, name, index, value));
}

void num(OfxPropertySetHandle props, const char* name, int value) {
    require(name, ofWinProperty(prop->propSetInt, props, name, 0, value));
}

void real(OfxPropertySetHandle props, const char* name, double value) {
    // `ofWinProperty` has no overload for doubles, so the null test and the call to `forgive` are
    // repeated here.
    const int s = prop->propSetDouble ? prop->propSetDouble(props, name, 0, value)
                                      : kOfxStatErrMissingHostFeature;
    require(name, forgive(name, s));
}

std::string getStr(OfxPropertySetHandle props, const char* name, const char* fallback) {
    char* text = nullptr;
    // The text is copied into the returned string, so the result does not depend on how long the
    // host keeps its own buffer.
    if (prop->propGetString && prop->propGetString(props, name, 0, &text) == kOfxStatOK && text)
        return text;
    return fallback;
}

} // namespace corvane::shell
