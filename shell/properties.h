// The shell's property functions: how every shell file sets and reads host properties, with the
// three strengths (required, tolerant, ignored) and the forgiveness rule for optional
// parameter properties. All use the property suite of suites.h, so only after load.
#pragma once

#include <string>

#include "ofx/core.h"
#include "ofx/property.h"

namespace corvane::shell {

// Throws StatusError(status) when `status` is non-zero; returns otherwise. Logs nothing.
void check(OfxStatus status);

// True for the six optional parameter properties a host may lack: "OfxParamPropAnimates",
// "OfxParamPropPersistant", "OfxParamPropEvaluateOnChange", "OfxParamPropCanUndo",
// "OfxParamPropCacheInvalidation" and "OfxParamPropUseHostOverlayHandle".
bool isOptionalProperty(const char* name) noexcept;

// The forgiveness rule applied to the status `s` of a property setter: any status other than
// 3 and 5 is returned unchanged; 3 or 5 on an optional property gives 0 silently; 3 or 5 on any
// other property writes "OFX property <name> returned <s>" to standard error and returns `s`.
int forgive(const char* name, int s) noexcept;

using StringSetter = OfxStatus (*)(OfxPropertySetHandle, const char*, int, const char*);
using IntSetter = OfxStatus (*)(OfxPropertySetHandle, const char*, int, int);

// Calls `setter` (propSetString or propSetInt) with these arguments and returns its status after
// the forgiveness rule. A null setter answers 4. Never throws; logs only the "OFX property" line.
int ofWinProperty(StringSetter setter, OfxPropertySetHandle props, const char* name, int index,
                  const char* value) noexcept;
int ofWinProperty(IntSetter setter, OfxPropertySetHandle props, const char* name, int index,
                  int value) noexcept;

// The required strength: when `status` (already forgiven) is non-zero, writes "Talvik Corvane
// property <name> returned <status>" to standard error and throws StatusError(status).
void require(const char* name, int status);

// The tolerant strength: statuses 0, 3 and 5 count as success; any other throws
// StatusError(status) without a log line of its own.
void tolerate(int status);

// Required setters: a string at `index`, an int at index 0, a double at index 0 (the double
// through propSetDouble with the same forgiveness rule). Throw StatusError on failure.
void str(OfxPropertySetHandle props, const char* name, const char* value, int index = 0);
void num(OfxPropertySetHandle props, const char* name, int value);
void real(OfxPropertySetHandle props, const char* name, double value);

// Reads a string at index 0: the host's text when the call succeeds with a non-null pointer,
// else `fallback`. Never logs; throws only std::bad_alloc.
std::string getStr(OfxPropertySetHandle props, const char* name, const char* fallback);

} // namespace corvane::shell
