// Driving one plug-in the way a host does: setHost, then actions in OFX order.
#pragma once

#include <map>
#include <string>

#include "host/effect.h"
#include "host/host.h"
#include "host/property_set.h"
#include "ofx/core.h"

namespace corvane::host {

// One plug-in record used by one Host. Each action helper builds the handles and argument sets
// the action needs, calls the main entry and returns its status; the objects stay with the
// host. Not thread-safe itself; the plug-in's entry may be called from several threads with
// `action`.
class Plugin {
public:
    Plugin(Host& host, OfxPlugin& record) noexcept : host_(host), record_(record) {}

    OfxPlugin& record() noexcept { return record_; }
    Host& host() noexcept { return host_; }

    // Hands over the host record through the plug-in's setHost.
    void setHost();
    // Calls the main entry with these arguments (any of them may be null).
    OfxStatus action(const char* name, const void* handle = nullptr, PropertySet* inArgs = nullptr,
                     PropertySet* outArgs = nullptr);

    OfxStatus load() { return action("OfxActionLoad"); }
    OfxStatus unload() { return action("OfxActionUnload"); }

    // "OfxActionDescribe" on a new plug-in-level descriptor, which `descriptor` then returns.
    OfxStatus describe();
    // Throws std::logic_error before describe.
    Effect& descriptor();

    // "OfxImageEffectActionDescribeInContext" on a new descriptor for `context`, with the
    // context in inArgs as "OfxImageEffectPropContext".
    OfxStatus describeInContext(const std::string& context);
    // Throws std::logic_error before describeInContext for `context`.
    Effect& contextDescriptor(const std::string& context);

    // A new instance filled from the context descriptor, then "OfxActionCreateInstance" on it;
    // `status` receives the reply. Throws std::logic_error before describeInContext.
    Effect& createInstance(const std::string& context, OfxStatus& status);
    // "OfxActionDestroyInstance", then the host discards the instance.
    OfxStatus destroyInstance(Effect& instance);

private:
    Host& host_;
    OfxPlugin& record_;
    Effect* descriptor_ = nullptr;
    std::map<std::string, Effect*> contexts_;
};

} // namespace corvane::host
