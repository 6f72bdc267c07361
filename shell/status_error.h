// The shell's exception type: one OFX status, thrown by value and caught by reference.
#pragma once

#include <cstdint>

namespace corvane::shell {

// Carries exactly one OFX status code. Deliberately not a std::exception, so handlers for
// standard exceptions never catch it; `entry` replies its status unchanged.
struct StatusError {
    explicit StatusError(std::int32_t s) noexcept : status(s) {}
    std::int32_t status;
};

} // namespace corvane::shell
