/*
 * Answers a host's parameter calls from values keyed by time. set() checks and sorts a key list
 * and stores it per parameter; valueAt() later finds the two keys around a time and interpolates
 * or holds. The suite functions are plain callbacks with no object argument, so they reach their
 * Keyframes through a process-wide map from host to object, which the constructor fills before
 * installing them and the destructor clears of its entry after putting the old ones back. One
 * mutex guards that map and another each object's keys, and no code here holds both together.
 */
#include "host/keyframes.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <stdexcept>

#include "host/enter.h"

namespace corvane::host {

namespace {

std::mutex registryMutex;
std::map<const Host*, Keyframes*> registry;

// Null means the host has no Keyframes, which both callers treat like a parameter without keys.
Keyframes* keyframesOf(const Host& host) {
    std::lock_guard<std::mutex> lock(registryMutex);
    const auto found = registry.find(&host);
    return found == registry.end() ? nullptr : found->second;
}

OfxStatus getValueAtTime(OfxParamHandle h, OfxTime time, ...) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramGetValueAtTime", h, status);
    if (!p) return status;
    std::vector<double> keyed;
    Keyframes* frames = keyframesOf(p->owner());
    // set() admits only keys with one value per component, so keyed has an entry for each index
    // the loops below use. Text and value-less parameters are refused there, so their cases need
    // no look at hasKeys.
    const bool hasKeys = frames && frames->valueAt(*p, time, keyed);
    va_list args;
    va_start(args, time);
    status = kOfxStatOK;
    switch (p->storage()) {
    case Storage::doubles:
        // The caller passes one pointer per component. A null one ends the loop with an error,
        // after the earlier components were already written.
        for (std::size_t i = 0; i < p->doubles.size() && status == kOfxStatOK; ++i) {
            double* out = va_arg(args, double*);
            if (!out)
                status = kOfxStatErrValue;
            else
                *out = hasKeys ? keyed[i] : p->doubles[i];
        }
        break;
    case Storage::ints:
        // Keys hold doubles even for integer storage, so the keyed value is rounded, halves away
        // from zero: 2.5 gives 3 and -2.5 gives -3.
        for (std::size_t i = 0; i < p->ints.size() && status == kOfxStatOK; ++i) {
            int* out = va_arg(args, int*);
            if (!out)
                status = kOfxStatErrValue;
            else
                *out = hasKeys ? static_cast<int>(std::lround(keyed[i])) : p->ints[i];
        }
        break;
    case Storage::text: {
        char** out = va_arg(args, char**);
        if (!out)
            status = kOfxStatErrValue;
        else {
            *out = p->text.data();
            alterText(*out);
        }
        break;
    }
    case Storage::none:
        status = kOfxStatErrUnsupported;
        break;
    }
    va_end(args);
    return status;
}

// Returns a copy, so the callers index and loop over a fixed list even while another thread
// replaces the keys.
std::vector<Key> keysOf(const Param& p) {
    Keyframes* frames = keyframesOf(p.owner());
    return frames ? frames->keys(p) : std::vector<Key>{};
}

OfxStatus getNumKeys(OfxParamHandle h, unsigned int* count) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramGetNumKeys", h, status);
    if (!p) return status;
    if (!count) return kOfxStatErrValue;
    *count = static_cast<unsigned int>(keysOf(*p).size());
    return kOfxStatOK;
}

OfxStatus getKeyTime(OfxParamHandle h, unsigned int nth, OfxTime* time) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramGetKeyTime", h, status);
    if (!p) return status;
    if (!time) return kOfxStatErrValue;
    const std::vector<Key> keys = keysOf(*p);
    // Indices count from zero in time order, so with three keys 2 is the last one accepted.
    if (nth >= keys.size()) return kOfxStatErrBadIndex;
    *time = keys[nth].time;
    return kOfxStatOK;
}

// direction 0: the key at exactly `time`; below 0: the last key before it; above 0: the first
// key after it. kOfxStatFailed when there is none.
OfxStatus getKeyIndex(OfxParamHandle h, OfxTime time, int direction, int* index) {
    OfxStatus status = kOfxStatOK;
    Param* p = enterParam("paramGetKeyIndex", h, status);
    if (!p) return status;
    if (!index) return kOfxStatErrValue;
    const std::vector<Key> keys = keysOf(*p);
    int found = -1;
    // Keys rise in time, so below 0 each later match replaces the one before, and above 0 the
    // first match is kept. With keys at 0, 10 and 20 and a time of 10, directions -1, 0 and 1 give
    // the indices 0, 1 and 2.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const double t = keys[i].time;
        if (direction == 0 && t == time) found = static_cast<int>(i);
        if (direction < 0 && t < time) found = static_cast<int>(i);
        if (direction > 0 && t > time && found < 0) found = static_cast<int>(i);
    }
    if (found < 0) return kOfxStatFailed;
    *index = found;
    return kOfxStatOK;
}

} // namespace

// previous_ copies the suite before anything changes. The duplicate check comes before the four
// entries are replaced, so a throw leaves the suite and the first object's registration as they
// were.
Keyframes::Keyframes(Host& host) : host_(host), previous_(host.parameterSuite()) {
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        if (registry.count(&host)) throw std::logic_error("this host already has keyframes");
        registry[&host] = this;
    }
    OfxParameterSuiteV1& suite = host.parameterSuite();
    suite.paramGetValueAtTime = getValueAtTime;
    suite.paramGetNumKeys = getNumKeys;
    suite.paramGetKeyTime = getKeyTime;
    suite.paramGetKeyIndex = getKeyIndex;
}

Keyframes::~Keyframes() {
    OfxParameterSuiteV1& suite = host_.parameterSuite();
    suite.paramGetValueAtTime = previous_.paramGetValueAtTime;
    suite.paramGetNumKeys = previous_.paramGetNumKeys;
    suite.paramGetKeyTime = previous_.paramGetKeyTime;
    suite.paramGetKeyIndex = previous_.paramGetKeyIndex;
    std::lock_guard<std::mutex> lock(registryMutex);
    registry.erase(&host_);
}

// The checks work on the local list before it is stored, so a throw leaves the parameter's earlier
// keys in place.
void Keyframes::set(Param& param, std::vector<Key> keys) {
    if (&param.owner() != &host_) throw std::invalid_argument("the parameter is another host's");
    if (param.storage() != Storage::doubles && param.storage() != Storage::ints)
        throw std::invalid_argument("parameter " + param.name() + " has no numeric value to key");
    const auto components = static_cast<std::size_t>(param.components());
    for (const Key& key : keys)
        if (key.value.size() != components || !std::isfinite(key.time))
            throw std::invalid_argument("a key of " + param.name() +
                                        " needs a finite time and one value per component");
    // The finite-time check has to come first, because a NaN would break the ordering std::sort
    // relies on. Once sorted, equal times are neighbours, so comparing adjacent keys finds them;
    // distinct times also keep valueAt from dividing by zero.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (keys[i].time == keys[i - 1].time)
            throw std::invalid_argument("two keys of " + param.name() + " at one time");
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty list is never stored, which valueAt relies on when it reads the first and last key.
    if (keys.empty())
        keys_.erase(&param);
    else
        keys_[&param] = std::move(keys);
}

std::vector<Key> Keyframes::keys(const Param& param) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = keys_.find(&param);
    return found == keys_.end() ? std::vector<Key>{} : found->second;
}

bool Keyframes::valueAt(const Param& param, double time, std::vector<double>& value) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = keys_.find(&param);
    if (found == keys_.end()) return false;
    const std::vector<Key>& keys = found->second;
    // The negated test also catches a NaN time, which takes the first key's value; it would
    // otherwise pass both range tests and send the search below to the end of the list.
    if (!(time > keys.front().time)) {
        value = keys.front().value;
        return true;
    }
    if (time >= keys.back().time) {
        value = keys.back().value;
        return true;
    }
    // The time now lies strictly between the first and last key, so next is neither the first key
    // nor the end, and next - 1 exists. A time exactly on a key makes that key a.
    const auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                       [](double t, const Key& k) { return t < k.time; });
    const Key& b = *next;
    const Key& a = *(next - 1);
    value = a.value;
    if (param.storage() == Storage::doubles) {
        // A key of 10 at time 0 and one of 20 at time 10 give f = 0.25 at time 2.5, hence 12.5.
        // Integer storage skips this step and keeps a's value.
        const double f = (time - a.time) / (b.time - a.time);
        for (std::size_t i = 0; i < value.size(); ++i)
            value[i] = a.value[i] + f * (b.value[i] - a.value[i]);
    }
    return true;
}

} // namespace corvane::host
