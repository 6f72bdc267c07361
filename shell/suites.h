// The host record and the four host suites, kept in process-wide pointers for every shell file.
#pragma once

#include "ofx/core.h"
#include "ofx/image_effect.h"
#include "ofx/message.h"
#include "ofx/param.h"
#include "ofx/property.h"

namespace corvane::shell {

// Written only by `setHost` and the load action, which the host performs before any other
// action; read-only afterwards, so any thread may read them without a lock. Never freed.
// Locals elsewhere in the shell must not reuse these names.
extern OfxHost* host;                        // null until setHost
extern const OfxPropertySuiteV1* prop;       // "OfxPropertySuite" 1
extern const OfxImageEffectSuiteV1* effect;  // "OfxImageEffectSuite" 1
extern const OfxParameterSuiteV1* parameter; // "OfxParameterSuite" 1
extern const OfxMessageSuiteV2* messages;    // "OfxMessageSuite" 2; may be null, and so may each
                                             // of its functions: test before every use

// Stores the host record. Nothing else.
void setHost(OfxHost* h) noexcept;

// "OfxActionLoad": without a host record replies 4. Otherwise fetches, in this order, the
// property (1), image-effect (1), parameter (1) and message (2) suites into the globals above,
// always all four, and replies 4 when a required suite, or a function of it that the shell
// calls, is missing; else 0. A missing message suite is no error. A later load fetches again.
OfxStatus load(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
               OfxPropertySetHandle outArgs);

// "OfxActionUnload": frees and clears nothing; replies 0.
OfxStatus unload(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                 OfxPropertySetHandle outArgs);

// True after a load that found the three required suites with every function the shell calls
// (the parameter suite's paramGetNumKeys and paramGetPropertySet may be missing).
bool suitesReady() noexcept;

} // namespace corvane::shell
