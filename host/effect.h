// Effects (descriptors and instances), their clips, and blocks of host image memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/object.h"
#include "host/param_set.h"
#include "host/property_set.h"
#include "ofx/core.h"

namespace corvane::host {

class ClipImage;

// A clip of an effect: its name, property set and region of definition.
class Clip : public Object {
public:
    static constexpr Kind kind = Kind::clip;

    // A clip with the properties a host declares for a new clip.
    Clip(Host& owner, std::string name);

    OfxImageClipHandle handle() noexcept { return handleOf<OfxImageClipHandle>(*this); }
    static Clip* from(OfxImageClipHandle h) noexcept { return resolve<Clip>(h); }

    const std::string& name() const noexcept { return name_; }
    PropertySet& properties() noexcept { return properties_; }
    const PropertySet& properties() const noexcept { return properties_; }

    // What clipGetRegionOfDefinition answers, in canonical coordinates.
    OfxRectD regionOfDefinition{0.0, 0.0, 0.0, 0.0};
    // What clipGetImage lends (host/image.h); without one it answers 1, no image at that time.
    std::shared_ptr<ClipImage> image;

private:
    std::string name_;
    PropertySet properties_;
};

// What an effect handle stands for: the plug-in-level descriptor of the describe action, a
// descriptor of one context, or an instance.
enum class Role { descriptor, contextDescriptor, instance };

// An effect: property set, parameter set and clips in definition order.
class Effect : public Object {
public:
    static constexpr Kind kind = Kind::effect;

    // An effect of `role`; `context` is empty for the plug-in-level descriptor.
    Effect(Host& owner, Role role, std::string context);

    OfxImageEffectHandle handle() noexcept { return handleOf<OfxImageEffectHandle>(*this); }
    static Effect* from(OfxImageEffectHandle h) noexcept { return resolve<Effect>(h); }
    static Effect* from(const void* h) noexcept { return resolve<Effect>(h); }

    Role role() const noexcept { return role_; }
    const std::string& context() const noexcept { return context_; }
    PropertySet& properties() noexcept { return properties_; }
    const PropertySet& properties() const noexcept { return properties_; }
    ParamSet& params() noexcept { return params_; }
    const ParamSet& params() const noexcept { return params_; }

    // Defines a clip on a descriptor: 9 on an instance, 6 when the name is taken.
    OfxStatus defineClip(const std::string& name, Clip*& clip);
    // The clip called `name`, or null.
    Clip* clip(const std::string& name) const;
    const std::vector<std::unique_ptr<Clip>>& clips() const noexcept { return clips_; }

    // Fills an instance from a context descriptor: clips (connected) and parameters at their
    // defaults, as a host does on creating an instance.
    void instantiate(const Effect& contextDescriptor);

private:
    Role role_;
    std::string context_;
    PropertySet properties_;
    ParamSet params_;
    std::vector<std::unique_ptr<Clip>> clips_;
};

// A block of host image memory with its lock count.
class Memory : public Object {
public:
    static constexpr Kind kind = Kind::memory;

    Memory(Host& owner, std::size_t bytes);

    OfxImageMemoryHandle handle() noexcept { return handleOf<OfxImageMemoryHandle>(*this); }
    static Memory* from(OfxImageMemoryHandle h) noexcept { return resolve<Memory>(h); }

    std::vector<std::byte> bytes;
    int locks = 0;
};

} // namespace corvane::host
