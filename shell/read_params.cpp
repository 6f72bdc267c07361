#include "shell/read_params.h"

#include <atomic>

#include "shell/fields.h"
#include "shell/properties.h"
#include "shell/status_error.h"
#include "shell/suites.h"

namespace corvane::shell {

namespace {

// The threshold value at which the legacy "range" still sets the light gate.
constexpr double defaultThreshold = 1.75;

struct ChoiceField {
    const char* name;
    std::int32_t Params::*target;
    bool checked; // compared, as unsigned, against `top`
    unsigned top; // largest valid value
};

// Read in this order. Negative values fail the unsigned comparison too; "space" may be 7
// ("Auto"); "bars" is left to sanitising.
constexpr ChoiceField choices[] = {
    {"palette", &Params::palette, true, 14}, {"emitters", &Params::emitters, true, 2},
    {"view", &Params::view, true, 4},        {"boundary", &Params::boundary, true, 1},
    {"bars", &Params::bars, false, 0},       {"space", &Params::space, true, 7},
};

} // namespace

Params readParams(const Instance& instance, OfxTime time) {
    Params p;
    double threshold = 0.0;
    for (const DoubleField& field : fields) {
        double value = 0.0;
        check(parameter->paramGetValueAtTime(instance.at(field.name), time, &value));
        p.*field.target = static_cast<float>(value);
        if (field.target == &Params::threshold) threshold = value;
    }
    // A NaN threshold differs from the default too.
    const bool moved = !(threshold == defaultThreshold);
    p.thresholdSet = instance.thresholdAnimated.load(std::memory_order_relaxed) || moved ? 1 : 0;

    for (const ChoiceField& c : choices) {
        int value = 0;
        check(parameter->paramGetValueAtTime(instance.at(c.name), time, &value));
        p.*c.target = value;
    }
    for (const ChoiceField& c : choices)
        if (c.checked && static_cast<unsigned>(p.*c.target) > c.top)
            throw StatusError(kOfxStatErrValue);

    const std::int32_t space = p.space;
    p = sanitize(p);
    p.space = space;
    return p;
}

} // namespace corvane::shell
