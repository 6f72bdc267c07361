// OFX colour management as the project host reports it: the host's own style and list of
// configurations, the style and configuration it uses for one instance, and a clip's colourspace.
// Each call declares the properties the plug-in reads, or removes them so that reads answer 3
// as on a host without colour management. Host-side setup: call before the plug-in reads them,
// or between actions, never while an action runs.
#pragma once

#include <string>
#include <vector>

#include "host/effect.h"
#include "host/host.h"

namespace corvane::host {

// The host's own "OfxImageEffectPropColourManagementStyle" (removed when `style` is null) and
// "OfxImageEffectPropColourManagementAvailableConfigs" (removed when `configs` is empty).
void offerColourManagement(Host& host, const char* style, const std::vector<std::string>& configs);

// The instance's "OfxImageEffectPropColourManagementStyle" and
// "OfxImageEffectPropColourManagementConfig"; a null value removes that property. An instance
// made from a descriptor starts with whatever the descriptor declared: call this to replace it.
void useColourManagement(Effect& instance, const char* style, const char* config);

// The clip's "OfxImageClipPropColourspace"; null removes it.
void tagColourspace(Clip& clip, const char* colourspace);

} // namespace corvane::host
