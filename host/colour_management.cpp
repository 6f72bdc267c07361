/*
 * Turns colour-management settings into properties that are either declared or absent on a host,
 * an instance or a clip.
 */
#include "host/colour_management.h"

namespace corvane::host {

namespace {

// Only null removes the property; an empty string is still declared as a value.
void declareOrRemove(PropertySet& properties, const char* name, const char* value) {
    if (value)
        properties.declare(name, value);
    else
        properties.remove(name);
}

} // namespace

void offerColourManagement(Host& host, const char* style, const std::vector<std::string>& configs) {
    PropertySet& p = host.properties();
    declareOrRemove(p, "OfxImageEffectPropColourManagementStyle", style);
    // A vector has no null state, so emptiness is the signal for removal and an empty list is
    // never declared.
    if (configs.empty())
        p.remove("OfxImageEffectPropColourManagementAvailableConfigs");
    else
        p.declare("OfxImageEffectPropColourManagementAvailableConfigs",
                  PropertySet::Value{configs});
}

void useColourManagement(Effect& instance, const char* style, const char* config) {
    PropertySet& p = instance.properties();
    declareOrRemove(p, "OfxImageEffectPropColourManagementStyle", style);
    declareOrRemove(p, "OfxImageEffectPropColourManagementConfig", config);
}

void tagColourspace(Clip& clip, const char* colourspace) {
    declareOrRemove(clip.properties(), "OfxImageClipPropColourspace", colourspace);
}

} // namespace corvane::host
