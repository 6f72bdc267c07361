// Keyframed parameter values for one Host: while a Keyframes object lives, the host's
// parameter suite answers paramGetValueAtTime, paramGetNumKeys, paramGetKeyTime and
// paramGetKeyIndex from the keys set here; parameters without keys keep their constant value.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "host/host.h"
#include "host/param_set.h"

namespace corvane::host {

// One key: a time and one value per component of the parameter.
struct Key {
    double time = 0.0;
    std::vector<double> value;
};

// Installs its suite functions into `host` on construction and puts the previous ones back on
// destruction; one Keyframes per host at a time (a second one throws std::logic_error). The
// functions record their calls and obey the host's faults like the host's own. Between keys a
// double parameter is interpolated linearly and an integer, boolean or choice parameter holds
// the earlier key's value; before the first key and after the last the nearest key's value
// holds. Setting keys and reading them from the plug-in may happen on different threads.
class Keyframes {
public:
    explicit Keyframes(Host& host);
    ~Keyframes();
    Keyframes(const Keyframes&) = delete;
    Keyframes& operator=(const Keyframes&) = delete;

    // Replaces the keys of `param`, which must belong to the host and store doubles or ints.
    // Keys are sorted by time; two keys at one time, a value of the wrong component count or a
    // parameter without a value throw std::invalid_argument. An empty list removes the keys.
    void set(Param& param, std::vector<Key> keys);

    // The keys of `param` in time order (empty when it has none).
    std::vector<Key> keys(const Param& param) const;

    // The value of `param` at `time` from its keys; false when it has none.
    bool valueAt(const Param& param, double time, std::vector<double>& value) const;

private:
    Host& host_;
    OfxParameterSuiteV1 previous_;
    mutable std::mutex mutex_;
    std::map<const Param*, std::vector<Key>> keys_;
};

} // namespace corvane::host
