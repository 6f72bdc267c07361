/*
 * Declares the clips, groups, parameters and page that make up the effect's interface in a
 * context. Clips come first, then the groups, then the parameters that name those groups as
 * parents, and finally the page that lists the groups. Parameter names, option positions and
 * defaults set here are relied on by number and by string in shell/changes.cpp and
 * shell/colour_management.cpp, so a change here usually needs a matching one there. The host's
 * style and configuration list influence one thing only, the default of the input encoding.
 */
#include "shell/describe_context.h"

#include <string>
#include <vector>

#include "encoding/colourspaces.h"
#include "encoding/names.h"
#include "look/palette.h"
#include "shell/definitions.h"
#include "shell/fields.h"
#include "shell/properties.h"
#include "shell/suites.h"

namespace corvane::shell {

namespace {

constexpr const char* configProperty = "OfxImageEffectPropColourManagementAvailableConfigs";
// Entries of the host's configuration list that are looked at: indices 0 to 73.
constexpr int configScanLimit = 74;

constexpr char paletteHint[] =
    "Creative palettes are stylized complementary looks. Gas palettes are artistic "
    "approximations inspired by clear-glass discharge colors (neon, argon, helium, krypton, "
    "xenon, hydrogen, sodium); real tubes vary with pressure, current, mixture, coating and "
    "glass. They are not calibrated renderings.";
constexpr char emittersHint[] =
    "Luminance selects bright light. Color also lets saturated lights below the Threshold glow, "
    "such as colored tubes that are not the brightest thing in the frame.";
// The fallback encoding named here is repeated in statusDefault; keep both texts in step with each
// other.
constexpr char spaceHint[] =
    "Auto uses supported host metadata for this node. If input is unreported (including Raw), "
    "it assumes Rec.709 / Gamma 2.4 so the effect stays usable. For untagged log or HDR, choose "
    "the actual input encoding or transform it first. Manual choices override interpretation.";
constexpr char statusHint[] =
    "Auto policy, or the last explicitly requested metadata snapshot. This is not a live "
    "readout. Every render reads current metadata independently.";
constexpr char statusDefault[] =
    "Auto uses host input. Unreported input: Rec.709 / Gamma 2.4 fallback. Log/HDR: set the "
    "encoding.";
constexpr char refreshHint[] = "Take an input metadata snapshot after the viewer has updated. "
                               "Does not change the selected encoding or project.";
constexpr char processingHint[] =
    "Auto uses Metal on supported Macs and falls back to CPU if unavailable. On Windows and "
    "Linux, Auto uses CPU. Metal reports GPU errors instead of falling back. CPU is a much "
    "slower fallback for interactive playback.";
constexpr char boundaryHint[] = "Extending edges keeps glow near the frame edge. Black treats "
                                "light outside the frame as zero.";
constexpr char barsHint[] =
    "For letterbox or pillarbox bars baked into the footage: full rows or columns of exact "
    "black at the frame edges stay untouched and are left out of the light measurement, so no "
    "glow or haze lands in them. Leave off for lights on a black background, which would "
    "otherwise lose their glow.";
// The remark about Mix matches reconcileControls, which enables "mix" only for views 0 (Result)
// and 1 (Compare).
constexpr char viewHint[] =
    "Compare places the original on the left. Light sources shows what emits, in its palette "
    "color. Added light shows only the light the effect adds. Diagnostic views ignore Mix. "
    "Return to Result for export.";
// The promise that edited or animated settings stay visible is kept by editedOrAnimated and
// reconcileControls in shell/changes.cpp.
constexpr char detailsHint[] =
    "Show specialist settings. Edited or animated specialist settings remain visible when this "
    "is off. This switch never changes the look.";

// True when the host offers the native configuration (within the scanned entries) under a
// style that lets "Auto" work: Full, Core or OCIO. Unreadable entries never fail.
bool hostOffersNativeAuto() {
    const std::string style = getStr(host->host, "OfxImageEffectPropColourManagementStyle", "");
    for (int i = 0; i < configScanLimit; ++i) {
        char* config = nullptr;
        if (prop->propGetString(host->host, configProperty, i, &config) != kOfxStatOK) break;
        // A null or different entry is passed over, while a failed read ends the scan. With the
        // native configuration at index 1, index 0 is skipped and index 1 goes on to the style
        // test.
        if (!config || std::string(config) != nativeConfig) continue;
        // The first native entry settles the answer through the style alone, so a host listing it
        // under Basic gets false without further reads.
        return style == styleFull || style == styleCore || style == styleOcio;
    }
    return false;
}

std::vector<std::string> paletteOptions() {
    std::vector<std::string> options;
    // Options follow palette numbers, so the choice's value can be used directly as the index
    // given to paletteName.
    for (int i = 0; i < paletteCount; ++i)
        options.emplace_back(paletteName(i));
    return options;
}

std::vector<std::string> spaceOptions() {
    std::vector<std::string> options(std::begin(encodingNames), std::end(encodingNames));
    // "Auto" goes last, which puts it at the index equal to the number of encoding names; seven
    // names at 0 to 6 make it 7, the number that defineSpace and the spaceAuto constants use.
    options.emplace_back("Auto");
    return options;
}

void defineSpace(OfxParamSetHandle params) {
    OfxPropertySetHandle props =
        choice(params, "space", "Input encoding", "advanced", spaceOptions(), 0, spaceHint);
    // choice has already set default 0, the first encoding name; this overwrites it with "Auto"
    // only where the host can supply metadata for it.
    if (hostOffersNativeAuto()) num(props, "OfxParamPropDefault", 7);
}

void defineEncodingStatus(OfxParamSetHandle params) {
    OfxPropertySetHandle props = define(params, "OfxParamTypeString", "encodingStatus",
                                        "Input check", "advanced", statusHint);
    str(props, "OfxParamPropDefault", statusDefault);
    str(props, "OfxParamPropStringMode", "OfxParamStringIsMultiLine");
    // Disabled for the user only as a display: refreshEncodingStatus still writes the text with
    // paramSetValue.
    num(props, "OfxParamPropEnabled", 0);
    num(props, "OfxParamPropAnimates", 0);
    // The text does not affect the picture, so changing it should not trigger a render.
    num(props, "OfxParamPropEvaluateOnChange", 0);
    // The text is not saved with the project, since it describes a past state of the input and can
    // be rebuilt.
    num(props, "OfxParamPropPersistant", 0);
    tolerate(ofWinProperty(prop->propSetInt, props, "OfxParamPropCanUndo", 0, 0));
}

void defineBars(OfxParamSetHandle params) {
    OfxPropertySetHandle props =
        define(params, "OfxParamTypeBoolean", "bars", "Protect black bars", "advanced", barsHint);
    num(props, "OfxParamPropDefault", 0);
    num(props, "OfxParamPropAnimates", 0);
}

void defineDouble(OfxParamSetHandle params, const DoubleField& field) {
    OfxPropertySetHandle props =
        define(params, "OfxParamTypeDouble", field.name, field.label, field.group, field.hint);
    // editedOrAnimated compares the current value with the same defaultOf(field), so an untouched
    // parameter counts as unedited. A default computed differently here would keep specialist
    // controls visible.
    real(props, "OfxParamPropDefault", defaultOf(field));
    real(props, "OfxParamPropMin", field.min);
    real(props, "OfxParamPropMax", field.max);
    // The display range sets the slider's extent, while Min and Max above bound the value itself;
    // a typed value may lie outside the slider but within the limits.
    real(props, "OfxParamPropDisplayMin", field.displayMin);
    real(props, "OfxParamPropDisplayMax", field.displayMax);
    real(props, "OfxParamPropIncrement", field.increment);
    num(props, "OfxParamPropDigits", 2);
    num(props, "OfxParamPropAnimates", 1);
}

void defineDetails(OfxParamSetHandle params) {
    OfxPropertySetHandle props = define(params, "OfxParamTypeBoolean", "details",
                                        "Advanced controls", "finish", detailsHint);
    num(props, "OfxParamPropDefault", 0);
    num(props, "OfxParamPropAnimates", 0);
    // Unlike the status text, this switch is saved, so a reopened project shows the same set of
    // controls.
    num(props, "OfxParamPropPersistant", 1);
    num(props, "OfxParamPropEvaluateOnChange", 1);
    tolerate(ofWinProperty(prop->propSetInt, props, "OfxParamPropCanUndo", 0, 0));
}

void definePage(OfxParamSetHandle params) {
    OfxPropertySetHandle props =
        define(params, "OfxParamTypePage", "controls", "Talvik Corvane", nullptr, nullptr);
    // The children are group names, so each string has to match a group defined in
    // describeContext; the index gives the order on the page.
    str(props, "OfxParamPropPageChild", "look", 0);
    str(props, "OfxParamPropPageChild", "finish", 1);
    str(props, "OfxParamPropPageChild", "advanced", 2);
}

} // namespace

OfxStatus describeContext(OfxImageEffectHandle handle, OfxPropertySetHandle, OfxPropertySetHandle) {
    clip(handle, "Source");
    clip(handle, "Output");

    OfxParamSetHandle params = nullptr;
    check(effect->getParamSet(handle, &params));

    // The groups precede the parameters because these refer to them by name as parents. Only
    // "advanced" starts closed.
    group(params, "look", "Corvane", true);
    group(params, "finish", "Compare & finish", true);
    group(params, "advanced", "Advanced", false);

    choice(params, "palette", "Palette", "look", paletteOptions(), 0, paletteHint);
    choice(params, "emitters", "Emitters", "look", {"Luminance", "Color", "Luminance + color"}, 2,
           emittersHint);
    defineSpace(params);
    defineEncodingStatus(params);
    // The button holds no value; pressing it arrives in `changed` under this name, which takes the
    // snapshot.
    define(params, "OfxParamTypePushButton", "refreshEncoding", "Refresh input", "advanced",
           refreshHint);
    // Default 1 selects "Auto" and is repeated in intDefault in shell/changes.cpp. If the two
    // differed, an untouched control would count as edited and stay visible with the advanced
    // controls off.
    choice(params, "processing", "Processing", "advanced", {"CPU", "Auto", "Metal"}, 1,
           processingHint);
    choice(params, "boundary", "Frame edges", "advanced",
           {"Extend edge pixels", "Black outside image"}, 0, boundaryHint);
    defineBars(params);
    // reconcileControls tests these positions by number: 1, "Compare", is the one view that shows
    // and enables "split". New views are best appended so that existing numbers keep their
    // meaning.
    choice(params, "view", "View", "finish",
           {"Result", "Compare", "Light sources", "Added light", "Scene grade only"}, 0, viewHint);
    // Each field's group is passed on as its parent, so a field added to the table needs one of
    // the groups defined above.
    for (const DoubleField& field : fields)
        defineDouble(params, field);
    defineDetails(params);
    definePage(params);
    return kOfxStatOK;
}

} // namespace corvane::shell
