/*
 * Holds the process-wide host and suite pointers and fills them when the host loads the plug-in.
 * `setHost` has to come before `load`, which fetches through the host record, stores the pointers
 * and only then checks them. A non-null pointer therefore proves nothing after a failed load;
 * `ready` turns true once the checks have passed, and `suitesReady` reports it.
 */
#include "shell/suites.h"

namespace corvane::shell {

OfxHost* host = nullptr;
const OfxPropertySuiteV1* prop = nullptr;
const OfxImageEffectSuiteV1* effect = nullptr;
const OfxParameterSuiteV1* parameter = nullptr;
const OfxMessageSuiteV2* messages = nullptr;

namespace {

// Written by load beside the suites it describes.
bool ready = false;

// Every property-suite function the shell calls.
bool complete(const OfxPropertySuiteV1& s) {
    return s.propSetPointer && s.propSetString && s.propSetDouble && s.propSetInt &&
           s.propSetDoubleN && s.propSetIntN && s.propGetPointer && s.propGetString &&
           s.propGetDouble && s.propGetInt && s.propGetIntN;
}

// Every image-effect-suite function the shell calls.
bool complete(const OfxImageEffectSuiteV1& s) {
    return s.getPropertySet && s.getParamSet && s.clipDefine && s.clipGetHandle &&
           s.clipGetPropertySet && s.clipGetImage && s.clipReleaseImage &&
           s.clipGetRegionOfDefinition && s.abort;
}

// The parameter-suite functions the shell cannot do without; paramGetNumKeys and
// paramGetPropertySet are optional and tested where they are used.
bool complete(const OfxParameterSuiteV1& s) {
    return s.paramDefine && s.paramGetHandle && s.paramGetValue && s.paramGetValueAtTime &&
           s.paramSetValue;
}

// The cast is unchecked, so the caller must pair `Suite` with the name and version whose layout it
// describes.
template <class Suite>
const Suite* fetch(const char* name, int version) {
    return static_cast<const Suite*>(host->fetchSuite(host->host, name, version));
}

} // namespace

void setHost(OfxHost* h) noexcept {
    host = h;
}

bool suitesReady() noexcept {
    return ready;
}

OfxStatus load(OfxImageEffectHandle, OfxPropertySetHandle, OfxPropertySetHandle) {
    // Cleared first, so that a repeated load that fails at one of the returns below does not keep
    // the earlier success.
    ready = false;
    if (!host || !host->fetchSuite) return kOfxStatErrMissingHostFeature;
    prop = fetch<OfxPropertySuiteV1>("OfxPropertySuite", 1);
    effect = fetch<OfxImageEffectSuiteV1>("OfxImageEffectSuite", 1);
    parameter = fetch<OfxParameterSuiteV1>("OfxParameterSuite", 1);
    messages = fetch<OfxMessageSuiteV2>("OfxMessageSuite", 2);
    if (!prop || !effect || !parameter) return kOfxStatErrMissingHostFeature;
    // Must follow the null test, because each `complete` dereferences its suite.
    if (!complete(*prop) || !complete(*effect) || !complete(*parameter))
        return kOfxStatErrMissingHostFeature;
    ready = true;
    return kOfxStatOK;
}

OfxStatus unload(OfxImageEffectHandle, OfxPropertySetHandle, OfxPropertySetHandle) {
    return kOfxStatOK;
}

} // namespace corvane::shell
