// The parameter suite on the host's parameter sets. Values are constant over time: keyframes
// are not kept, so the key functions see none and paramSetValueAtTime and paramCopy answer 5.
#include <cstdarg>

#include "host/enter.h"
#include "host/host.h"
#include "host/param_set.h"
#include "host/suites.h"

namespace corvane::host {

namespace {

// Writes the value through one pointer per component taken from `args`.
OfxStatus readValue(Param& p, va_list args) {
    // The storage decides how many pointers are read and of what type, so the caller must pass
    // exactly those: an RGB parameter takes three double pointers. A null pointer ends the call
    // with an error, after any earlier components were written.
    switch (p.storage()) {
    case Storage::doubles:
        for (double v : p.doubles) {
            double* out = va_arg(args, double*);
            if (!out) return kOfxStatErrValue;
            *out = v;
        }
        return kOfxStatOK;
    case Storage::ints:
        for (int v : p.ints) {
            int* out = va_arg(args, int*);
            if (!out) return kOfxStatErrValue;
            *out = v;
        }
        return kOfxStatOK;
    case Storage::text: {
        // Text is handed out as a pointer into the parameter's own string, not as a copy, so a
        // later write to the parameter can invalidate it.
        char** out = va_arg(args, char**);
        if (!out) return kOfxStatErrValue;
        *out = p.text.data();
        alterText(*out);
        return kOfxStatOK;
    }
    // Groups, pages and push buttons have no value and fall through to the unsupported answer
    // below.
    case Storage::none:
        break;
    }
    return kOfxStatErrUnsupported;
}

// Takes one value per component from `args`.
OfxStatus writeValue(Param& p, va_list args) {
    // Values are stored as passed, without consulting the minimum and maximum properties. Variadic
    // arguments are promoted, so a float from the caller arrives as the double read here.
    switch (p.storage()) {
    case Storage::doubles:
        for (double& v : p.doubles)
            v = va_arg(args, double);
        return kOfxStatOK;
    case Storage::ints:
        for (int& v : p.ints)
            v = va_arg(args, int);
        return kOfxStatOK;
    case Storage::text: {
        const char* in = va_arg(args, const char*);
        // Testing before the assignment leaves the old text in place on null. The assignment
        // copies the characters, so the caller's buffer is not needed afterwards.
        if (!in) return kOfxStatErrValue;
        p.text = in;
        return kOfxStatOK;
    }
    case Storage::none:
        break;
    }
    return kOfxStatErrUnsupported;
}

// Writes `factor` times each double component (0 for the derivative of a constant, the span
// for its integral).
OfxStatus readScaled(Param& p, double factor, va_list args) {
    // Integer storage is refused here along with text, unlike in readValue. A constant 3
    // integrated from time 2 to 6 has a factor of 4 and gives 12.
    if (p.storage() != Storage::doubles) return kOfxStatErrUnsupported;
    for (double v : p.doubles) {
        double* out = va_arg(args, double*);
        if (!out) return kOfxStatErrValue;
        *out = v * factor;
    }
    return kOfxStatOK;
}

OfxStatus paramDefine(OfxParamSetHandle h, const char* type, const char* name,
                      OfxPropertySetHandle* properties) {
    OfxStatus status = kOfxStatOK;
    // As in the functions below, a null result means the call ends here with the answer left in
    // status.
    ParamSet* set = enter<ParamSet>("paramDefine", h, name, status);
    if (!set) return status;
    if (!type || !name) return kOfxStatErrValue;
    Param* param = nullptr;
    status = set->define(type, name, param);
    // The property set pointer is optional. It is filled after a successful define alone, since
    // param stays null otherwise.
    if (status == kOfxStatOK && properties) {
        *properties = param->properties().handle();
        alter(*properties);
    }
    return status;
}

OfxStatus paramGetHandle(OfxParamSetHandle h, const char* name, OfxParamHandle* param,
                         OfxPropertySetHandle* properties) {
    OfxStatus status = kOfxStatOK;
    ParamSet* set = enter<ParamSet>("paramGetHandle", h, name, status);
    if (!set) return status;
    // The parameter pointer is required, while the property set pointer may be null.
    if (!name || !param) return kOfxStatErrValue;
    Param* found = set->find(name);
    // An unknown name leaves both outputs unwritten.
    if (!found) return kOfxStatErrUnknown;
    *param = found->handle();
    if (properties) *properties = found->properties().handle();
    alter(*param);
    return kOfxStatOK;
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle h, OfxPropertySetHandle* properties) {
    OfxStatus status = kOfxStatOK;
    ParamSet* set = enter<ParamSet>("paramSetGetPropertySet", h, nullptr, status);
    if (!set) return status;
    if (!properties) return kOfxStatErrValue;
    *properties = set->properties().handle();
    alter(*properties);
    return kOfxStatOK;
}

OfxStatus paramGetPropertySet(OfxParamHandle h, OfxPropertySetHandle* properties) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramGetPropertySet", h, status);
    if (!p) return status;
    if (!properties) return kOfxStatErrValue;
    *properties = p->properties().handle();
    alter(*properties);
    return kOfxStatOK;
}

OfxStatus paramGetValue(OfxParamHandle h, ...) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramGetValue", h, status);
    if (!p) return status;
    va_list args;
    va_start(args, h);
    // readValue consumes args, so after it returns the list may only be ended, not read again.
    status = readValue(*p, args);
    va_end(args);
    return status;
}

// time has no effect on the result, as the value is constant, but va_start needs it to find where
// the variable arguments begin.
OfxStatus paramGetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramGetValueAtTime", h, status);
    if (!p) return status;
    va_list args;
    va_start(args, time);
    status = readValue(*p, args);
    va_end(args);
    return status;
}

OfxStatus paramGetDerivative(OfxParamHandle h, OfxTime time, ...) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramGetDerivative", h, status);
    if (!p) return status;
    va_list args;
    va_start(args, time);
    status = readScaled(*p, 0.0, args);
    va_end(args);
    return status;
}

OfxStatus paramGetIntegral(OfxParamHandle h, OfxTime time1, OfxTime time2, ...) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramGetIntegral", h, status);
    if (!p) return status;
    va_list args;
    va_start(args, time2);
    // A time2 before time1 makes the span negative and flips the sign: a constant 3 from time 6 to
    // 2 gives -12.
    status = readScaled(*p, time2 - time1, args);
    va_end(args);
    return status;
}

OfxStatus paramSetValue(OfxParamHandle h, ...) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramSetValue", h, status);
    if (!p) return status;
    va_list args;
    va_start(args, h);
    status = writeValue(*p, args);
    va_end(args);
    return status;
}

// The handle is checked before the refusal, so a bad handle still gets its own status. The key
// functions below keep the same order.
OfxStatus paramSetValueAtTime(OfxParamHandle h, OfxTime, ...) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramSetValueAtTime", h, status);
    return p ? kOfxStatErrUnsupported : status;
}

OfxStatus paramGetNumKeys(OfxParamHandle h, unsigned int* count) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramGetNumKeys", h, status);
    if (!p) return status;
    if (!count) return kOfxStatErrValue;
    *count = 0;
    return kOfxStatOK;
}

// With a count of 0 no index is in range, so the answer does not depend on the index, and the time
// pointer is left alone.
OfxStatus paramGetKeyTime(OfxParamHandle h, unsigned int, OfxTime*) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramGetKeyTime", h, status);
    return p ? kOfxStatErrBadIndex : status;
}

// kOfxStatFailed stands for no key found, whatever the direction; the version in
// host/keyframes.cpp gives the same answer when its search finds none.
OfxStatus paramGetKeyIndex(OfxParamHandle h, OfxTime, int, int*) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramGetKeyIndex", h, status);
    return p ? kOfxStatFailed : status;
}

// There is no key at any time, so deleting one is an error, while paramDeleteAllKeys succeeds
// because its outcome, no keys, already holds.
OfxStatus paramDeleteKey(OfxParamHandle h, OfxTime) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramDeleteKey", h, status);
    return p ? kOfxStatErrBadIndex : status;
}

OfxStatus paramDeleteAllKeys(OfxParamHandle h) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramDeleteAllKeys", h, status);
    return p ? kOfxStatOK : status;
}

// The call is entered on the destination parameter; once that is accepted, the answer is the same
// whatever the other arguments.
OfxStatus paramCopy(OfxParamHandle to, OfxParamHandle, OfxTime, const OfxRangeD*) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramCopy", to, status);
    return p ? kOfxStatErrUnsupported : status;
}

// Brackets nest by counting: two begins take the depth to 2 and need two ends to bring it back to
// 0. The getters and setters above do not look at the depth.
OfxStatus paramEditBegin(OfxParamSetHandle h, const char* name) {
    OfxStatus status = kOfxStatOK;
    ParamSet* set = enter<ParamSet>("paramEditBegin", h, name, status);
    if (!set) return status;
    ++set->editDepth;
    return kOfxStatOK;
}

OfxStatus paramEditEnd(OfxParamSetHandle h) {
    OfxStatus status = kOfxStatOK;
    ParamSet* set = enter<ParamSet>("paramEditEnd", h, nullptr, status);
    if (!set) return status;
    // An end without an open begin fails and changes nothing, which keeps the depth from going
    // negative.
    if (set->editDepth == 0) return kOfxStatFailed;
    --set->editDepth;
    return kOfxStatOK;
}

} // namespace

// The functions above have internal linkage and are reached through this table. Designated
// initialisers must follow the member order of OfxParameterSuiteV1. While a Keyframes object
// lives, its host's suite carries the counterparts from host/keyframes.cpp for
// paramGetValueAtTime, paramGetNumKeys, paramGetKeyTime and paramGetKeyIndex, so a change of
// signature affects both files.
const OfxParameterSuiteV1 parameterSuite = {
    .paramDefine = paramDefine,
    .paramGetHandle = paramGetHandle,
    .paramSetGetPropertySet = paramSetGetPropertySet,
    .paramGetPropertySet = paramGetPropertySet,
    .paramGetValue = paramGetValue,
    .paramGetValueAtTime = paramGetValueAtTime,
    .paramGetDerivative = paramGetDerivative,
    .paramGetIntegral = paramGetIntegral,
    .paramSetValue = paramSetValue,
    .paramSetValueAtTime = paramSetValueAtTime,
    .paramGetNumKeys = paramGetNumKeys,
    .paramGetKeyTime = paramGetKeyTime,
    .paramGetKeyIndex = paramGetKeyIndex,
    .paramDeleteKey = paramDeleteKey,
    .paramDeleteAllKeys = paramDeleteAllKeys,
    .paramCopy = paramCopy,
    .paramEditBegin = paramEditBegin,
    .paramEditEnd = paramEditEnd,
};

} // namespace corvane::host
