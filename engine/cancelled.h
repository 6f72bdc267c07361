// The exception that ends a render the host asked to stop.
#pragma once

namespace corvane {

// Thrown by value when the host's abort answers true; carries nothing and has no base class,
// so no handler for std::exception ever mistakes a cancelled render for a failure.
struct Cancelled {};

} // namespace corvane
