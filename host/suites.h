// The suite records the host serves, filled with its own functions, and its suite fetch.
#pragma once

#include "ofx/core.h"
#include "ofx/image_effect.h"
#include "ofx/message.h"
#include "ofx/param.h"
#include "ofx/property.h"

namespace corvane::host {

// Complete records, members assigned by name. Every function resolves its handle first
// (answering 9 to one that is not live or of another kind), then lets the owning Host record
// the call and apply faults, then works on the host's objects.
extern const OfxPropertySuiteV1 propertySuite;
extern const OfxImageEffectSuiteV1 imageEffectSuite;
extern const OfxParameterSuiteV1 parameterSuite;
extern const OfxMessageSuiteV2 messageSuite;

// The record's fetchSuite: the owning host's served suite, or null.
const void* fetchSuite(OfxPropertySetHandle host, const char* suite, int version);

} // namespace corvane::host
