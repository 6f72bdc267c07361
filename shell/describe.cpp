/*
 * Fills the effect's descriptor with the properties that hold for every context, before any clip
 * or parameter is defined. It first answers the host's colour-management style, then writes
 * version, labels, supported contexts and rendering capabilities. Some statuses are discarded,
 * while a failed required property throws and ends the action with the earlier properties already
 * set.
 */
#include "shell/describe.h"

#include <string>

#include "shell/properties.h"
#include "shell/suites.h"

namespace corvane::shell {

namespace {

// Host styles under which the effect declares the full style.
constexpr const char* managedStyles[] = {
    "OfxImageEffectColourManagementFull",
    "OfxImageEffectColourManagementCore",
    "OfxImageEffectColourManagementBasic",
    "OfxImageEffectColourManagementOCIO",
};

// The version appears in this text, in the integer array and in the version label set by describe,
// so the three have to be changed together.
constexpr char description[] =
    "Talvik Corvane 1.0.4. Palette-aware neon light emission, tight cores, multiscale glow and "
    "atmosphere, and a restrained scene grade, in linear light with ACES and DaVinci Wide Gamut "
    "support. It grades and spreads light that exists in the picture; it cannot create signs, "
    "reflections or geometry absent from the input.";

// Declares the full style and the native configuration (both ignored) when the host offers one
// of the four managed styles; otherwise sets nothing.
void negotiateColourManagement(OfxPropertySetHandle desc) {
    // A host that reports no style gives the empty string, which matches no entry, so the
    // descriptor gets no colour-management properties.
    const std::string style = getStr(host->host, "OfxImageEffectPropColourManagementStyle", "");
    for (const char* managed : managedStyles) {
        if (style != managed) continue;
        // Full is declared whichever of the four styles matched: a host reporting Basic still gets
        // Full.
        static_cast<void>(prop->propSetString(desc, "OfxImageEffectPropColourManagementStyle", 0,
                                              "OfxImageEffectColourManagementFull"));
        static_cast<void>(prop->propSetString(desc,
                                              "OfxImageEffectPropColourManagementAvailableConfigs",
                                              0, "ofx-native-v1.5_aces-v1.3_ocio-v2.3"));
        return;
    }
}

} // namespace

OfxStatus describe(OfxImageEffectHandle handle, OfxPropertySetHandle, OfxPropertySetHandle) {
    OfxPropertySetHandle desc = nullptr;
    check(effect->getPropertySet(handle, &desc));

    negotiateColourManagement(desc);

    const int version[] = {1, 0, 4};
    static_cast<void>(prop->propSetIntN(desc, "OfxPropVersion", 3, version));
    static_cast<void>(prop->propSetString(desc, "OfxPropVersionLabel", 0, "1.0.4"));

    str(desc, "OfxPropLabel", "Talvik Corvane");
    str(desc, "OfxImageEffectPluginPropGrouping", "Brannock");
    tolerate(ofWinProperty(prop->propSetString, desc, "OfxPropPluginDescription", 0, description));
    // List properties are built one index at a time: Filter at 0, General at 1. Reusing an index
    // would replace the earlier entry.
    str(desc, "OfxImageEffectPropSupportedContexts", "OfxImageEffectContextFilter", 0);
    str(desc, "OfxImageEffectPropSupportedContexts", "OfxImageEffectContextGeneral", 1);
    str(desc, "OfxImageEffectPropSupportedPixelDepths", "OfxBitDepthFloat", 0);
    // Lets the host run renders of one instance at the same time, so code reached from a render
    // must not change shared instance state without synchronization.
    str(desc, "OfxImageEffectPluginRenderThreadSafety", "OfxImageEffectRenderFullySafe");
    num(desc, "OfxImageEffectPluginPropHostFrameThreading", 0);
    num(desc, "OfxImageEffectPropSupportsTiles", 0);
    num(desc, "OfxImageEffectPropSupportsMultiResolution", 1);
    num(desc, "OfxImageEffectPropTemporalClipAccess", 0);
    // Names the parameter whose change makes the host ask for clip preferences again;
    // preferredSourceEncoding depends on its value. The string has to match the name used in
    // defineSpace.
    str(desc, "OfxImageEffectPropClipPreferencesSlaveParam", "space", 0);
    num(desc, "OfxImageEffectPropMultipleClipDepths", 0);
    num(desc, "OfxImageEffectPropSupportsMultipleClipPARs", 0);
    return kOfxStatOK;
}

} // namespace corvane::shell
