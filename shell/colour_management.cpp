/*
 * Turns the host's colour-management metadata into an encoding for the Source clip, a list of
 * preferred colourspaces for the host, and the status text shown to the user. Strings are read
 * from the effect, the clip and, for the preferences, the host itself, then passed to functions in
 * namespace corvane that decide on them. The status refresh keeps two pieces of state on the
 * instance: whether a snapshot was asked for, and a busy flag that admits one refresh at a time.
 */
#include "shell/colour_management.h"

#include <string>

#include "shell/instance.h"
#include "shell/properties.h"
#include "shell/suites.h"

namespace corvane::shell {

namespace {

// Has to equal the index of "Auto" in the "space" choice, which spaceOptions in
// shell/describe_context.cpp appends after the encoding names; adding or removing a name there
// shifts it.
constexpr int spaceAuto = 7;
constexpr int configScanLimit = 74; // the host's configuration list is read at indices 0 to 73

constexpr const char* styleProperty = "OfxImageEffectPropColourManagementStyle";
constexpr const char* configProperty = "OfxImageEffectPropColourManagementConfig";
constexpr const char* availableConfigsProperty =
    "OfxImageEffectPropColourManagementAvailableConfigs";
constexpr const char* colourspaceProperty = "OfxImageClipPropColourspace";
// The suffix is the clip's name, so it has to match the "Source" clip that describeContext
// defines.
constexpr const char* preferredProperty = "OfxImageClipPropPreferredColourspaces_Source";

OfxPropertySetHandle sourceProperties(const Instance& inst) {
    OfxPropertySetHandle clipProperties = nullptr;
    check(effect->clipGetPropertySet(inst.sourceClip, &clipProperties));
    return clipProperties;
}

// The value of "space" now (not at a time); throws StatusError when it cannot be read.
int spaceNow(const Instance& inst) {
    int space = 0;
    check(parameter->paramGetValue(inst.at("space"), &space));
    return space;
}

// The native configuration when the host lists it among its first 74 configurations, else
// empty. A failed read ends the list; a null entry is skipped.
std::string nativeConfigOfHost() {
    for (int i = 0; i < configScanLimit; ++i) {
        char* config = nullptr;
        // With three entries the read at index 3 fails and ends the loop after four calls instead
        // of 74.
        if (prop->propGetString(host->host, availableConfigsProperty, i, &config) != kOfxStatOK)
            break;
        // The null test comes first because a std::string must not be built from a null pointer.
        // The return copies the characters, so the caller does not depend on the host's pointer.
        if (config && std::string(config) == corvane::nativeConfig) return config;
    }
    return {};
}

} // namespace

EncodingState timelineEncodingState(Instance& inst) {
    const OfxPropertySetHandle effectProperties = properties(inst.handle);
    const std::string style = getStr(effectProperties, styleProperty, "");
    const std::string config = getStr(effectProperties, configProperty, "");
    const std::string colourspace = getStr(sourceProperties(inst), colourspaceProperty, "");
    return corvane::decideEncoding(style, config, colourspace);
}

void preferredSourceEncoding(Instance& inst, OfxPropertySetHandle outArgs) {
    // A manual encoding needs no preference, so nothing further is read from the host and
    // `outArgs` stays as it was.
    if (spaceNow(inst) != spaceAuto) return;
    const OfxPropertySetHandle effectProperties = properties(inst.handle);
    std::string style = getStr(effectProperties, styleProperty, "");
    std::string config = getStr(effectProperties, configProperty, "");
    if (style.empty())
        style = corvane::preferenceStyle(style, getStr(host->host, styleProperty, ""));
    // The host's list is consulted only when the effect reports no configuration. If the effect
    // names a different one, that value stands and the test below ends the call without writing.
    if (config.empty()) config = nativeConfigOfHost();
    const bool managed = style == corvane::styleFull || style == corvane::styleCore;
    if (!managed || config != corvane::nativeConfig) return;
    const std::string colourspace = getStr(sourceProperties(inst), colourspaceProperty, "");
    const std::vector<std::string> names =
        corvane::preferredColourspaces(style, config, colourspace);
    // The index carries the order of preference: three names go to indices 0, 1 and 2. A write
    // that throws leaves the earlier indices written.
    for (std::size_t i = 0; i < names.size(); ++i)
        str(outArgs, preferredProperty, names[i].c_str(), static_cast<int>(i));
}

void refreshEncodingStatus(Instance& inst, EncodingStatusRefresh refresh) noexcept {
    // exchange returns the old value, so true means a refresh is already running and this request
    // is dropped, snapshot change included. It also stops recursion should the host answer
    // paramSetValue below with an action that refreshes the same instance.
    if (inst.encodingStatusBusy.exchange(true, std::memory_order_acquire)) return;
    try {
        int space = 0;
        if (parameter->paramGetValue(inst.at("space"), &space) == kOfxStatOK) {
            // Under "Auto", keep leaves the flag alone; under a manual choice such as 2 it clears
            // it. A snapshot request under a manual choice sets the flag, but the text still
            // follows the manual branch below.
            if (refresh == EncodingStatusRefresh::snapshot)
                inst.encodingSnapshot = true;
            else if (refresh == EncodingStatusRefresh::reset || space != spaceAuto)
                inst.encodingSnapshot = false;
            std::string text;
            if (space == spaceAuto && inst.encodingSnapshot) {
                const EncodingState state = timelineEncodingState(inst);
                text = corvane::encodingStatusText(space, &state);
            } else {
                text = corvane::encodingStatusText(space, nullptr);
            }
            const std::string wrapped = corvane::wrapStatusText(text);
            const OfxParamHandle status = inst.at("encodingStatus");
            char* current = nullptr;
            // The stored text is already wrapped, so the wrapped form is what must be compared.
            // Equal text is not written again, which spares the host a needless parameter change.
            const bool same = parameter->paramGetValue(status, &current) == kOfxStatOK && current &&
                              wrapped == current;
            if (!same) parameter->paramSetValue(status, wrapped.c_str());
        }
    } catch (...) {
        // The text stays as it was: a display only, never worth failing an action for.
    }
    // Placed after the catch so that a failure also reaches it; a flag left set would make later
    // refreshes return at once.
    inst.encodingStatusBusy.store(false, std::memory_order_release);
}

} // namespace corvane::shell
