/*
 * Builds the host's side of an effect. Descriptors collect clips through defineClip, and
 * instantiate later copies a context descriptor's properties, clips and parameters into an
 * instance. Each effect owns its clips through unique pointers, so a Clip keeps its address while
 * the list grows.
 */
#include "host/effect.h"

namespace corvane::host {

Clip::Clip(Host& owner, std::string name)
    : Object(owner, kind), name_(std::move(name)), properties_(owner) {
    properties_.declare("OfxPropType", "OfxTypeClip");
    properties_.declare("OfxPropName", name_.c_str());
    properties_.declare("OfxPropLabel", name_.c_str());
    properties_.declare("OfxImageEffectPropSupportedComponents",
                        PropertySet::Value{std::vector<std::string>{}});
    properties_.declare("OfxImageEffectPropSupportsTiles", 1);
    properties_.declare("OfxImageClipPropOptional", 0);
    properties_.declare("OfxImageClipPropIsMask", 0);
    properties_.declare("OfxImageEffectPropTemporalClipAccess", 0);
    properties_.declare("OfxImageClipPropFieldExtraction", "OfxImageFieldDoubled");
}

Effect::Effect(Host& owner, Role role, std::string context)
    : Object(owner, kind), role_(role), context_(std::move(context)), properties_(owner),
      params_(owner) {
    const bool isInstance = role_ == Role::instance;
    properties_.declare("OfxPropType",
                        isInstance ? "OfxTypeImageEffectInstance" : "OfxTypeImageEffect");
    if (!context_.empty()) properties_.declare("OfxImageEffectPropContext", context_.c_str());
    if (isInstance) {
        properties_.declare("OfxPropInstanceData", static_cast<void*>(nullptr));
        properties_.declare("OfxPropIsInteractive", 0);
    }
}

OfxStatus Effect::defineClip(const std::string& name, Clip*& clip) {
    // An instance gets its clips only from instantiate, which appends to the list directly. On
    // either error the caller's pointer is left untouched.
    if (role_ == Role::instance) return kOfxStatErrBadHandle;
    if (this->clip(name)) return kOfxStatErrExists;
    clips_.push_back(std::make_unique<Clip>(owner(), name));
    clip = clips_.back().get();
    return kOfxStatOK;
}

Clip* Effect::clip(const std::string& name) const {
    for (const auto& c : clips_)
        if (c->name() == name) return c.get();
    return nullptr;
}

// Call once per instance: clips are appended without a name check, so a second call would list
// them twice.
void Effect::instantiate(const Effect& contextDescriptor) {
    properties_.copyFrom(contextDescriptor.properties_);
    // Declared after the copy, because the descriptor's own type is OfxTypeImageEffect and would
    // otherwise remain.
    properties_.declare("OfxPropType", "OfxTypeImageEffectInstance");
    properties_.declare("OfxPropInstanceData", static_cast<void*>(nullptr));
    properties_.declare("OfxPropIsInteractive", 0);
    for (const auto& definition : contextDescriptor.clips_) {
        auto c = std::make_unique<Clip>(owner(), definition->name());
        // Only properties are carried over; the new clip starts with no image and an empty region
        // of definition.
        c->properties().copyFrom(definition->properties());
        c->properties().declare("OfxImageClipPropConnected", 1);
        clips_.push_back(std::move(c));
    }
    params_.instantiate(contextDescriptor.params_);
}

// The vector's size constructor zeroes the block.
Memory::Memory(Host& owner, std::size_t size) : Object(owner, kind), bytes(size) {}

} // namespace corvane::host
