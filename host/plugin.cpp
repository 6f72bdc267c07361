/*
 * Turns host objects into the raw handles a plug-in's main entry takes and passes the entry's
 * status back. Describing in a context stores a descriptor under the context's name, and creating
 * an instance looks that descriptor up, so the two calls have to come in that order.
 */
#include "host/plugin.h"

#include <stdexcept>

namespace corvane::host {

namespace {

// Null stays null, so an action without arguments passes null handles to the entry.
OfxPropertySetHandle handleOf(PropertySet* set) {
    return set ? set->handle() : nullptr;
}

} // namespace

void Plugin::setHost() {
    record_.setHost(host_.record());
}

OfxStatus Plugin::action(const char* name, const void* handle, PropertySet* inArgs,
                         PropertySet* outArgs) {
    return record_.mainEntry(name, handle, handleOf(inArgs), handleOf(outArgs));
}

OfxStatus Plugin::describe() {
    // Stored before the entry runs, so `descriptor` returns it whatever the reply is.
    descriptor_ = &host_.makeEffect(Role::descriptor, "");
    return action("OfxActionDescribe", descriptor_->handle());
}

Effect& Plugin::descriptor() {
    if (!descriptor_) throw std::logic_error("the plug-in has not been described");
    return *descriptor_;
}

OfxStatus Plugin::describeInContext(const std::string& context) {
    Effect& described = host_.makeEffect(Role::contextDescriptor, context);
    // Describing the same context again replaces the pointer; later instances start from the newer
    // descriptor.
    contexts_[context] = &described;
    PropertySet& inArgs = host_.makePropertySet();
    inArgs.declare("OfxImageEffectPropContext", context.c_str());
    return action("OfxImageEffectActionDescribeInContext", described.handle(), &inArgs);
}

Effect& Plugin::contextDescriptor(const std::string& context) {
    const auto found = contexts_.find(context);
    if (found == contexts_.end())
        throw std::logic_error("the plug-in has not been described in " + context);
    return *found->second;
}

Effect& Plugin::createInstance(const std::string& context, OfxStatus& status) {
    // Looked up first, so an undescribed context throws before an instance is made.
    const Effect& described = contextDescriptor(context);
    Effect& instance = host_.makeEffect(Role::instance, context);
    instance.instantiate(described);
    status = action("OfxActionCreateInstance", instance.handle());
    return instance;
}

OfxStatus Plugin::destroyInstance(Effect& instance) {
    const OfxStatus status = action("OfxActionDestroyInstance", instance.handle());
    // Discarded only after the entry has used the handle, and whatever status it returned.
    host_.discard(instance);
    return status;
}

} // namespace corvane::host
