// The one mapping from a failure inside an action to the action's reply.
#pragma once

#include "ofx/core.h"

namespace corvane::shell {

// Call only inside a catch handler: returns the reply for the exception in flight.
// corvane::Cancelled gives 0; StatusError its status (for "OfxActionInstanceChanged" with a
// handle, also the warning "The host refused this settings update (status <s>)." under
// "talvik.corvane.settings"); std::bad_alloc 8; any other std::exception 1 (with a handle, its
// text as a persistent error under "talvik.corvane.render" for a render, as a warning under
// "talvik.corvane.settings" for instance-changed); anything else 2. Messages are posted only
// when the message suite and the function are there. Never throws.
OfxStatus failureStatus(const char* action, OfxImageEffectHandle handle) noexcept;

} // namespace corvane::shell
