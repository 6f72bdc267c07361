// How the suite functions begin (internal to the host's suites): resolve the handle, then let the
// owning Host record the call and apply its faults.
#pragma once

#include "host/host.h"
#include "host/object.h"
#include "host/param_set.h"
#include "ofx/core.h"

namespace corvane::host {

// The live T behind `h` after its Host recorded `function` under `name`; null with `status` set
// when the call ends here: 9 for a handle that is not a live T, else the injected fault's status.
// Thread-safe as Host::enter is.
template <class T, class H>
T* enter(const char* function, H h, const char* name, OfxStatus& status) {
    T* object = resolve<T>(h);
    if (!object) {
        status = kOfxStatErrBadHandle;
        return nullptr;
    }
    if (auto fault = object->owner().enter(function, name, h)) {
        status = *fault;
        return nullptr;
    }
    return object;
}

// The same for a parameter, whose calls are recorded under the parameter's name.
inline Param* enterParam(const char* function, OfxParamHandle h, OfxStatus& status) {
    Param* param = Param::from(h);
    if (!param) {
        status = kOfxStatErrBadHandle;
        return nullptr;
    }
    if (auto fault = param->owner().enter(function, param->name().c_str(), h)) {
        status = *fault;
        return nullptr;
    }
    return param;
}

// Applies the altered answer `enter` left on this thread to a handle or pointer handed back:
// null for Answer::null; anything else leaves it.
template <class P>
void alter(P*& out) noexcept {
    if (Host::altered() == Answer::null) out = nullptr;
}

// The same for a string handed back: null for Answer::null, "" for Answer::empty.
inline void alterText(char*& out) noexcept {
    static char empty[1] = {'\0'};
    switch (Host::altered()) {
    case Answer::null:
        out = nullptr;
        break;
    case Answer::empty:
        out = empty;
        break;
    case Answer::status:
        break;
    }
}

} // namespace corvane::host
