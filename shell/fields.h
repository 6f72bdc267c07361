// The table of the effect's thirteen double parameters and the defaults the host is given.
#pragma once

#include <cstddef>

#include "look/params.h"

namespace corvane::shell {

// One double parameter: its name, label, parent group, the `Params` member it feeds (and whose
// value in a default-constructed `Params` is its default), hard range, hint, display range
// and increment.
struct DoubleField {
    const char* name;
    const char* label;
    const char* group;
    float Params::*target;
    double min;
    double max;
    const char* hint;
    double displayMin;
    double displayMax;
    double increment;
};

inline constexpr std::size_t fieldCount = 13;

// The double parameters in definition order. Constant data.
extern const DoubleField fields[fieldCount];

// `value` widened to double, or its rounding to six decimal places when that rounding converts
// back to the same float: 0.6f gives 0.6, not 0.6000000238418579. Pure.
double decimalDefault(float value) noexcept;

// The default the host is given for `field`: `decimalDefault` of the target member of a
// default-constructed `Params`. Pure.
double defaultOf(const DoubleField& field) noexcept;

} // namespace corvane::shell
