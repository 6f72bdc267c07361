// The one place where the host's parameter values become a `Params`.
#pragma once

#include "look/params.h"
#include "ofx/core.h"
#include "shell/instance.h"

namespace corvane::shell {

// Every effect parameter of `instance` at `time`, sanitised, with "space" kept as read so that
// 7 ("Auto") survives, and `thresholdSet` derived from the threshold's animation and value.
// `premultiplied` stays 0; "processing", "details" and "encodingStatus" are not read.
// Throws StatusError with the host's status when a value cannot be read, and StatusError(11)
// when a choice lies outside its options. Safe to call from several threads at once.
Params readParams(const Instance& instance, OfxTime time);

} // namespace corvane::shell
