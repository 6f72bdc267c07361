// The describe-in-context action through the real bundle: the clips and every parameter as the
// host records them, the "space" default under the host's colour management, and host faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bundle_fixture.h"
#include "host/colour_management.h"
#include "host/effect.h"
#include "host/param_set.h"

namespace {

using corvane::host::Effect;
using corvane::host::Fault;
using corvane::host::Param;
using corvane::host::PropertySet;
using corvane::test::StderrCapture;
using Strings = std::vector<std::string>;
using Ints = std::vector<int>;
using Doubles = std::vector<double>;

constexpr const char* filter = "OfxImageEffectContextFilter";
constexpr const char* general = "OfxImageEffectContextGeneral";
// The configuration has to match this text exactly: the row "Core, case differs" below changes
// three letters to capitals and expects no Auto.
constexpr const char* native = "ofx-native-v1.5_aces-v1.3_ocio-v2.3";

// One row per parameter, in definition order. allNames takes its list from this table, so adding,
// dropping or moving a parameter starts here, and expectedWrites and the value tables then have to
// agree. The groups lead, so a parent is already defined when a later row names it, and the page
// closes the list.
struct Definition {
    const char* name;
    const char* type;
    const char* label;
    const char* parent; // "" for none
};

// Every definition in the order the host must see it.
const Definition definitions[] = {
    {"look", "OfxParamTypeGroup", "Corvane", ""},
    {"finish", "OfxParamTypeGroup", "Compare & finish", ""},
    {"advanced", "OfxParamTypeGroup", "Advanced", ""},
    {"palette", "OfxParamTypeChoice", "Palette", "look"},
    {"emitters", "OfxParamTypeChoice", "Emitters", "look"},
    {"space", "OfxParamTypeChoice", "Input encoding", "advanced"},
    {"encodingStatus", "OfxParamTypeString", "Input check", "advanced"},
    {"refreshEncoding", "OfxParamTypePushButton", "Refresh input", "advanced"},
    {"processing", "OfxParamTypeChoice", "Processing", "advanced"},
    {"boundary", "OfxParamTypeChoice", "Frame edges", "advanced"},
    {"bars", "OfxParamTypeBoolean", "Protect black bars", "advanced"},
    {"view", "OfxParamTypeChoice", "View", "finish"},
    {"strength", "OfxParamTypeDouble", "Strength", "look"},
    {"atmosphere", "OfxParamTypeDouble", "Atmosphere", "look"},
    {"size", "OfxParamTypeDouble", "Size", "look"},
    {"threshold", "OfxParamTypeDouble", "Threshold", "look"},
    {"range", "OfxParamTypeDouble", "Legacy source range", "look"},
    {"cores", "OfxParamTypeDouble", "Cores", "look"},
    {"grade", "OfxParamTypeDouble", "Scene grade", "look"},
    {"mix", "OfxParamTypeDouble", "Mix", "finish"},
    {"split", "OfxParamTypeDouble", "Compare position", "finish"},
    {"shoulder", "OfxParamTypeDouble", "Highlight shoulder", "advanced"},
    {"shadows", "OfxParamTypeDouble", "Shadow depth", "advanced"},
    {"lightTint", "OfxParamTypeDouble", "White light tint", "advanced"},
    {"skinProtect", "OfxParamTypeDouble", "Protect skin", "advanced"},
    {"details", "OfxParamTypeBoolean", "Advanced controls", "finish"},
    {"controls", "OfxParamTypePage", "Talvik Corvane", ""},
};

// The hard range and the displayed range are separate properties. They differ in one row:
// threshold accepts -8 to 12 but displays -2 to 6. The order of the rows counts as well, because
// expectedWrites walks this table to list the calls, so it has to follow the order of the doubles
// in definitions.
struct DoubleRow {
    const char* name;
    double defaultValue, min, max, displayMin, displayMax, increment;
    const char* hint;
};

// The defaults are the decimals the host must receive, not the widened floats.
const DoubleRow doubles[] = {
    {"strength", 1.0, 0.0, 4.0, 0.0, 4.0, 0.01,
     "Intensity of all added light: tube cores, halo, glow and atmosphere. Zero adds no light; "
     "Scene grade can still apply."},
    {"atmosphere", 0.5, 0.0, 1.0, 0.0, 1.0, 0.01,
     "Balance from tight glow around the lights (0) to broad atmospheric spill (1). The "
     "atmosphere relights nearby surfaces in the palette color and adds a little haze; black "
     "stays black."},
    {"size", 1.0, 0.25, 4.0, 0.25, 4.0, 0.01,
     "Glow and atmosphere radius. Follows resolution, proxy scale and pixel aspect "
     "automatically (3840-pixel reference width)."},
    {"threshold", 1.75, -8.0, 12.0, -2.0, 6.0, 0.05,
     "Center of light-source selection in stops above 18 percent gray; linear 1.0 (display "
     "white) is about 2.5 stops. Higher values let only brighter light glow; lower values also "
     "let bright midtones and colored surfaces glow. A fixed exposure gate that never adapts "
     "to the frame, so lights cannot pump."},
    {"range", 0.5, 0.0, 1.0, 0.0, 1.0, 0.01,
     "Source range from Corvane 1.0.0 to 1.0.3, kept so earlier projects render unchanged and "
     "shown only while changed or animated. While Threshold is at its default and not "
     "animated, it sets the gate at 4 - 4.5 x Source range stops above 18 percent gray; any "
     "other Threshold overrides it. Reset it to hide it."},
    {"cores", 0.5, 0.0, 1.0, 0.0, 1.0, 0.01,
     "White-hot tube cores and the tight luminous rim around each light."},
    {"grade", 0.6, 0.0, 1.0, 0.0, 1.0, 0.01,
     "Palette hue remap and restrained shadow and midtone toning of the whole picture. Tints "
     "scale with lightness, so black is never lifted. Zero leaves non-light pixels ungraded."},
    {"mix", 1.0, 0.0, 1.0, 0.0, 1.0, 0.01,
     "Blend the complete result with the original in Result and Compare views. Zero bypasses "
     "the effect."},
    {"split", 0.5, 0.0, 1.0, 0.0, 1.0, 0.01,
     "Original appears left of this position in Compare view."},
    {"shoulder", 0.8, 0.0, 1.0, 0.0, 1.0, 0.01,
     "Rolls off only the added light as the result approaches and exceeds reference white. "
     "Source pixels, including HDR highlights, are never compressed. Zero is purely additive."},
    {"shadows", 0.3, 0.0, 1.0, 0.0, 1.0, 0.01,
     "Deepens the darkest tones multiplicatively with Scene grade. Black stays black."},
    {"lightTint", 0.6, 0.0, 1.0, 0.0, 1.0, 0.01,
     "How strongly white and neutral lights take the palette's light color."},
    {"skinProtect", 0.5, 0.0, 1.0, 0.0, 1.0, 0.01,
     "Restrains the scene hue remap and toning on a broad skin-like hue range. This is not "
     "face recognition."},
};

// defaultIndex counts from zero into options, so the 2 of "emitters" means "Luminance + color".
// For "space" the 0 holds for a host that offers no colour management; with a suitable offer the
// plug-in raises it to 7, which is "Auto".
struct ChoiceRow {
    const char* name;
    int defaultIndex;
    Strings options;
    const char* hint;
};

// A choice's value is its position in the list, so inserting an option anywhere but at the end
// changes what the later indexes mean. expectedWrites repeats the list lengths as 15, 3, 8, 3, 2
// and 5, and a changed list has to be changed there too.
const ChoiceRow choices[] = {
    {"palette",
     0,
     {"Violet / Cyan", "Magenta / Amber", "Cyan / Amber", "Ultraviolet", "Synth Sunset",
      "Acid / Violet", "Gas \u00b7 Neon (Ne) orange-red", "Gas \u00b7 Neon + argon-mercury pair",
      "Gas \u00b7 Argon (Ar) violet", "Gas \u00b7 Argon-mercury blue",
      "Gas \u00b7 Helium (He) peach-pink", "Gas \u00b7 Krypton (Kr) pale lavender",
      "Gas \u00b7 Xenon (Xe) blue-grey", "Gas \u00b7 Hydrogen (H) magenta-pink",
      "Gas \u00b7 Sodium (Na) amber"},
     "Creative palettes are stylized complementary looks. Gas palettes are artistic "
     "approximations inspired by clear-glass discharge colors (neon, argon, helium, krypton, "
     "xenon, hydrogen, sodium); real tubes vary with pressure, current, mixture, coating and "
     "glass. They are not calibrated renderings."},
    {"emitters",
     2,
     {"Luminance", "Color", "Luminance + color"},
     "Luminance selects bright light. Color also lets saturated lights below the Threshold "
     "glow, such as colored tubes that are not the brightest thing in the frame."},
    {"space",
     0,
     {"Rec.709 / Gamma 2.4", "sRGB", "Linear / Rec.709", "DaVinci Wide Gamut / Intermediate",
      "ACEScct / AP1", "ACEScg / linear AP1", "Linear / Rec.2020", "Auto"},
     "Auto uses supported host metadata for this node. If input is unreported (including "
     "Raw), it assumes Rec.709 / Gamma 2.4 so the effect stays usable. For untagged log or "
     "HDR, choose the actual input encoding or transform it first. Manual choices override "
     "interpretation."},
    {"processing",
     1,
     {"CPU", "Auto", "Metal"},
     "Auto uses Metal on supported Macs and falls back to CPU if unavailable. On Windows and "
     "Linux, Auto uses CPU. Metal reports GPU errors instead of falling back. CPU is a much "
     "slower fallback for interactive playback."},
    {"boundary",
     0,
     {"Extend edge pixels", "Black outside image"},
     "Extending edges keeps glow near the frame edge. Black treats light outside the frame as "
     "zero."},
    {"view",
     0,
     {"Result", "Compare", "Light sources", "Added light", "Scene grade only"},
     "Compare places the original on the left. Light sources shows what emits, in its palette "
     "color. Added light shows only the light the effect adds. Diagnostic views ignore Mix. "
     "Return to Result for export."},
};

// Fixture for a plug-in that is loaded but not yet described. A test first arranges the host, then
// calls describe, and after that reads what was recorded through described, props or definedNames.
// Tests that need another host for each table row build their own Host and Plugin on the shared
// bundle instead.
class Parameters : public corvane::test::BundleTest {
protected:
    // Loading happens before the test body, so faults and colour-management offers that a test
    // sets on the fixture's host reach the describe action but not the load.
    void SetUp() override { loadPlugin(); }

    // Describes in `context` with standard error captured into `log`.
    OfxStatus describe(const char* context = filter) {
        // The capture is local, so it ends with this call and later test output is not swallowed.
        // Each call replaces log, so a test that describes twice keeps the text of the second call
        // only.
        StderrCapture capture;
        const OfxStatus status = plugin.describeInContext(context);
        log = capture.text();
        return status;
    }
    const Effect& described(const char* context = filter) {
        return plugin.contextDescriptor(context);
    }
    // Looks in the filter context only; a test of the general context has to go through
    // described(general). The name must be one that describe has defined.
    const PropertySet& props(const std::string& name) {
        return described().params().at(name).properties();
    }
    // Returns the names in the order the descriptor holds them. After a failed describe the last
    // name therefore tells how far the action got.
    Strings definedNames(const char* context = filter) {
        Strings names;
        for (const auto& p : described(context).params().params())
            names.push_back(p->name());
        return names;
    }

    std::string log;
};

Strings allNames() {
    Strings names;
    for (const Definition& d : definitions)
        names.emplace_back(d.name);
    return names;
}

TEST_F(Parameters, DefinesEveryParameterInOrderWithTypeLabelAndParent) {
    ASSERT_EQ(describe(), kOfxStatOK);
    EXPECT_EQ(log, "");
    // An ASSERT, because the loop below looks parameters up by name and would only add noise if
    // one of them were not there.
    ASSERT_EQ(definedNames(), allNames());
    for (const Definition& d : definitions) {
        const Param& p = described().params().at(d.name);
        EXPECT_EQ(p.type(), d.type) << d.name;
        EXPECT_EQ(p.properties().string("OfxPropLabel"), d.label) << d.name;
        // For the groups and the page this reads a property the plug-in does not write, as
        // labelled lists no parent call for them, so the value is the host's own default.
        EXPECT_EQ(p.properties().string("OfxParamPropParent"), d.parent) << d.name;
    }
}

TEST_F(Parameters, DoubleParametersCarryTheirDefaultsRangesAndHints) {
    ASSERT_EQ(describe(), kOfxStatOK);
    for (const DoubleRow& row : doubles) {
        const PropertySet& p = props(row.name);
        // Exact: 0.6 arrives as 0.6, not as the float 0.6000000238418579.
        EXPECT_EQ(p.doubles("OfxParamPropDefault"), Doubles{row.defaultValue}) << row.name;
        // Whole value lists are compared, so a property holding more than one value fails as well.
        // The braces matter: Ints{2} is a list with the single element 2, whereas Ints(2) would be
        // two zeros.
        EXPECT_EQ(p.doubles("OfxParamPropMin"), Doubles{row.min}) << row.name;
        EXPECT_EQ(p.doubles("OfxParamPropMax"), Doubles{row.max}) << row.name;
        EXPECT_EQ(p.doubles("OfxParamPropDisplayMin"), Doubles{row.displayMin}) << row.name;
        EXPECT_EQ(p.doubles("OfxParamPropDisplayMax"), Doubles{row.displayMax}) << row.name;
        EXPECT_EQ(p.doubles("OfxParamPropIncrement"), Doubles{row.increment}) << row.name;
        EXPECT_EQ(p.ints("OfxParamPropDigits"), Ints{2}) << row.name;
        EXPECT_EQ(p.ints("OfxParamPropAnimates"), Ints{1}) << row.name;
        EXPECT_EQ(p.string("OfxParamPropHint"), row.hint) << row.name;
        // No double type is declared: the host keeps its plain default.
        EXPECT_EQ(p.string("OfxParamPropDoubleType"), "OfxParamDoubleTypePlain") << row.name;
    }
    // Literals apart from the table, chosen among decimals that float cannot hold exactly. A
    // default such as 0.5 or 1.0 is the same number in float and double, so it could not show that
    // a value had passed through a float on its way to the host.
    EXPECT_EQ(props("grade").real("OfxParamPropDefault"), 0.6);
    EXPECT_EQ(props("shadows").real("OfxParamPropDefault"), 0.3);
    EXPECT_EQ(props("shoulder").real("OfxParamPropDefault"), 0.8);
}

TEST_F(Parameters, ChoicesListTheirOptionsInStableOrderAndNeverAnimate) {
    ASSERT_EQ(describe(), kOfxStatOK);
    for (const ChoiceRow& row : choices) {
        const PropertySet& p = props(row.name);
        EXPECT_EQ(p.strings("OfxParamPropChoiceOption"), row.options) << row.name;
        // The fixture's host has been offered no colour management here, so "space" is expected at
        // the 0 of its table row. The raised default has tests of its own further down.
        EXPECT_EQ(p.ints("OfxParamPropDefault"), Ints{row.defaultIndex}) << row.name;
        EXPECT_EQ(p.ints("OfxParamPropAnimates"), Ints{0}) << row.name;
        EXPECT_EQ(p.string("OfxParamPropHint"), row.hint) << row.name;
    }
}

TEST_F(Parameters, TheStatusTextButtonSwitchesGroupsAndPage) {
    ASSERT_EQ(describe(), kOfxStatOK);
    const PropertySet& status = props("encodingStatus");
    EXPECT_EQ(status.string("OfxParamPropDefault"),
              "Auto uses host input. Unreported input: Rec.709 / Gamma 2.4 fallback. Log/HDR: "
              "set the encoding.");
    EXPECT_EQ(status.string("OfxParamPropStringMode"), "OfxParamStringIsMultiLine");
    // "Persistant" is how the OpenFX standard itself spells this property. Correcting the spelling
    // would address a different property, here and in the other tables.
    for (const char* flag :
         {"OfxParamPropEnabled", "OfxParamPropAnimates", "OfxParamPropEvaluateOnChange",
          "OfxParamPropPersistant", "OfxParamPropCanUndo"})
        EXPECT_EQ(status.ints(flag), Ints{0}) << flag;
    EXPECT_EQ(status.string("OfxParamPropHint"),
              "Auto policy, or the last explicitly requested metadata snapshot. This is not a "
              "live readout. Every render reads current metadata independently.");

    EXPECT_EQ(props("refreshEncoding").string("OfxParamPropHint"),
              "Take an input metadata snapshot after the viewer has updated. Does not change the "
              "selected encoding or project.");

    const PropertySet& bars = props("bars");
    EXPECT_EQ(bars.ints("OfxParamPropDefault"), Ints{0});
    EXPECT_EQ(bars.ints("OfxParamPropAnimates"), Ints{0});
    EXPECT_EQ(bars.string("OfxParamPropHint"),
              "For letterbox or pillarbox bars baked into the footage: full rows or columns of "
              "exact black at the frame edges stay untouched and are left out of the light "
              "measurement, so no glow or haze lands in them. Leave off for lights on a black "
              "background, which would otherwise lose their glow.");

    // Unlike the status text, this switch is stored with the project and triggers a new evaluation
    // when it changes. Both expect CanUndo at 0, and they are the two parameters on which the
    // plug-in sets that property.
    const PropertySet& details = props("details");
    EXPECT_EQ(details.ints("OfxParamPropDefault"), Ints{0});
    EXPECT_EQ(details.ints("OfxParamPropAnimates"), Ints{0});
    EXPECT_EQ(details.ints("OfxParamPropPersistant"), Ints{1});
    EXPECT_EQ(details.ints("OfxParamPropEvaluateOnChange"), Ints{1});
    EXPECT_EQ(details.ints("OfxParamPropCanUndo"), Ints{0});
    EXPECT_EQ(details.string("OfxParamPropHint"),
              "Show specialist settings. Edited or animated specialist settings remain visible "
              "when this is off. This switch never changes the look.");

    EXPECT_EQ(props("look").ints("OfxParamPropGroupOpen"), Ints{1});
    EXPECT_EQ(props("finish").ints("OfxParamPropGroupOpen"), Ints{1});
    EXPECT_EQ(props("advanced").ints("OfxParamPropGroupOpen"), Ints{0});
    // The page names the three groups, not the single parameters; those belong to the page through
    // the parent that each of them carries. The comparison covers the order of the groups too.
    EXPECT_EQ(props("controls").strings("OfxParamPropPageChild"),
              (Strings{"look", "finish", "advanced"}));
    // Groups, the page and the button carry no hint of their own.
    for (const char* name : {"look", "finish", "advanced", "controls"})
        EXPECT_EQ(props(name).string("OfxParamPropHint"), "") << name;
}

TEST_F(Parameters, TwoFloatRgbaClipsWithoutTiles) {
    ASSERT_EQ(describe(), kOfxStatOK);
    const auto& clips = described().clips();
    // Stops the test before clips[0] and clips[1] are read from a list that might be shorter. The
    // order, Source before Output, is part of what is checked.
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0]->name(), "Source");
    EXPECT_EQ(clips[1]->name(), "Output");
    for (const auto& clip : clips) {
        EXPECT_EQ(clip->properties().strings("OfxImageEffectPropSupportedComponents"),
                  Strings{"OfxImageComponentRGBA"})
            << clip->name();
        // With tiles switched off the host has to hand over whole images rather than parts of
        // them.
        EXPECT_EQ(clip->properties().ints("OfxImageEffectPropSupportsTiles"), Ints{0})
            << clip->name();
    }
}

// Describes the same loaded plug-in twice and then compares the two descriptors parameter by
// parameter, so a property set in one context and not in the other is found even if no table
// mentions it.
TEST_F(Parameters, BothContextsGetTheSameDefinitions) {
    ASSERT_EQ(describe(filter), kOfxStatOK);
    ASSERT_EQ(describe(general), kOfxStatOK);
    EXPECT_EQ(definedNames(general), allNames());
    for (const auto& p : described(general).params().params()) {
        const PropertySet& a = p->properties();
        const PropertySet& b = described(filter).params().at(p->name()).properties();
        // Both sets must list the same property names before the loop dereferences the results of
        // find; with a name missing on one side there would be nothing to compare.
        ASSERT_EQ(a.names(), b.names()) << p->name();
        for (const std::string& property : a.names())
            EXPECT_TRUE(*a.find(property) == *b.find(property)) << p->name() << " " << property;
    }
}

// The default of "space" under each colour-management offer of the host.
TEST_F(Parameters, SpaceDefaultsToAutoOnlyWhenTheHostOffersTheNativeConfiguration) {
    // One offer of the host and the index that "space" should end up with: 7 is "Auto", 0 is
    // "Rec.709 / Gamma 2.4". With failFirstRead the first read of the configuration list returns
    // an error although the native name stands further on.
    struct Case {
        const char* label;
        const char* style; // null: the host has none
        Strings configs;
        bool failFirstRead;
        int expected;
    };
    const Strings atThree = {"aces_1.2", "studio", "", native};
    // These two lists sit on either side of the scan's limit. The 73 fillers take indexes 0 to 72,
    // so the added name lands on 73, the last index read, and is found. With 74 fillers it lands
    // on 74 and is not, so the default stays 0.
    Strings at73(73, "other"), at74(74, "other");
    at73.push_back(native);
    at74.push_back(native);
    // Two conditions must both hold for a 7: the style is Core, Full or OCIO, and the native name
    // is reached in the list. The Basic, None and missing styles fail the first with the same list
    // that succeeds under Core. A read that fails at index 0 ends the scan, so the match at 3 is
    // not reached.
    const Case cases[] = {
        {"Core, native at 3", "OfxImageEffectColourManagementCore", atThree, false, 7},
        {"Full, native at 0", "OfxImageEffectColourManagementFull", {native}, false, 7},
        {"OCIO, native at 3", "OfxImageEffectColourManagementOCIO", atThree, false, 7},
        {"Basic, native at 3", "OfxImageEffectColourManagementBasic", atThree, false, 0},
        {"None, native at 3", "OfxImageEffectColourManagementNone", atThree, false, 0},
        {"no style, native at 3", nullptr, atThree, false, 0},
        {"Core, read fails at 0", "OfxImageEffectColourManagementCore", atThree, true, 0},
        {"Core, native at 73", "OfxImageEffectColourManagementCore", at73, false, 7},
        {"Core, native at 74", "OfxImageEffectColourManagementCore", at74, false, 0},
        {"Core, no list", "OfxImageEffectColourManagementCore", {}, false, 0},
        {"Core, case differs",
         "OfxImageEffectColourManagementCore",
         {"OFX-native-v1.5_aces-v1.3_ocio-v2.3"},
         false,
         0},
    };
    for (const Case& c : cases) {
        // Each row gets a new host and plug-in, so neither an offer nor an injected fault carries
        // over to the next row. The bundle itself is shared.
        corvane::host::Host other;
        corvane::host::Plugin p(other, *bundle.plugin(0));
        corvane::host::offerColourManagement(other, c.style, c.configs);
        if (c.failFirstRead)
            other.inject({"propGetString", "OfxImageEffectPropColourManagementAvailableConfigs",
                          kOfxStatErrBadIndex, 1});
        p.setHost();
        ASSERT_EQ(p.load(), kOfxStatOK);
        ASSERT_EQ(p.describeInContext(filter), kOfxStatOK) << c.label;
        const PropertySet& space = p.contextDescriptor(filter).params().at("space").properties();
        EXPECT_EQ(space.ints("OfxParamPropDefault"), Ints{c.expected}) << c.label;
        // The option list never moves with the default.
        EXPECT_EQ(space.string("OfxParamPropChoiceOption", 6), "Linear / Rec.2020");
        EXPECT_EQ(space.string("OfxParamPropChoiceOption", 7), "Auto");
    }
}

// A host that answers a configuration entry with a null text: the scan goes on past it.
OfxStatus (*hostGetString)(OfxPropertySetHandle, const char*, int, char**) = nullptr;
// Lets the host's own function answer first and then replaces the text of entry 1, leaving the
// status as it was, so the plug-in sees a successful read with a null result. It is a free
// function with its target in a global because a suite slot takes a plain C function pointer,
// which cannot carry captured state.
OfxStatus nullSecondConfig(OfxPropertySetHandle props, const char* name, int index, char** value) {
    const OfxStatus status = hostGetString(props, name, index, value);
    if (std::string(name) == "OfxImageEffectPropColourManagementAvailableConfigs" && index == 1)
        *value = nullptr;
    return status;
}

TEST_F(Parameters, ANullConfigurationEntryIsSkipped) {
    // The wrapper blanks entry 1, and the match sits behind it at index 2. Only a scan that steps
    // over the null, instead of stopping or comparing it, arrives at the expected 7.
    corvane::host::offerColourManagement(host, "OfxImageEffectColourManagementCore",
                                         {"other", "hidden", native});
    auto& suite = host.propertySuite();
    // The original must be saved before the slot is overwritten, since the wrapper calls through
    // hostGetString and would otherwise call a null pointer.
    hostGetString = suite.propGetString;
    suite.propGetString = nullSecondConfig;
    const OfxStatus status = describe();
    // Put back before the first assertion, so that a failing one cannot leave the test with the
    // wrapper still installed.
    suite.propGetString = hostGetString;
    ASSERT_EQ(status, kOfxStatOK);
    EXPECT_EQ(props("space").ints("OfxParamPropDefault"), Ints{7});
}

TEST_F(Parameters, TheConfigurationListIsReadAtMostToIndex73) {
    // The parentheses make a list of 100 fillers. None of them matches, so nothing but the limit
    // can end the scan early.
    corvane::host::offerColourManagement(host, "OfxImageEffectColourManagementCore",
                                         Strings(100, "other"));
    ASSERT_EQ(describe(), kOfxStatOK);
    // For a property call the recorded number is the index. Starting from -1 makes the test fail
    // when the list was not read at all, and comparing for equality also catches a scan that stops
    // too soon.
    int highest = -1;
    for (const auto& call : host.calls())
        if (call.name == "OfxImageEffectPropColourManagementAvailableConfigs")
            highest = std::max(highest, call.number);
    EXPECT_EQ(highest, 73);
}

TEST_F(Parameters, AnUnsupportedCanUndoStillDescribesEverything) {
    host.inject({"propSetInt", "OfxParamPropCanUndo", kOfxStatErrUnsupported, 0});
    ASSERT_EQ(describe(), kOfxStatOK);
    EXPECT_EQ(log, "");
    EXPECT_EQ(definedNames(), allNames());
    EXPECT_EQ(props("controls").strings("OfxParamPropPageChild"),
              (Strings{"look", "finish", "advanced"}));
}

// CanUndo behaves unlike the other optional properties when it really fails: the status ends the
// action, but nothing is written to standard error.
TEST_F(Parameters, CanUndoIsTolerantOfLackOnly) {
    // "encodingStatus" sets it first, "details" second.
    struct Case {
        // Counts the matching calls from one, so 1 makes the write on "encodingStatus" fail and 2
        // the one on "details".
        int occurrence;
        OfxStatus status;
        OfxStatus reply;
        const char* lastDefined;
    };
    // The two statuses that mean the host lacks the property, Unsupported and Unknown, let the
    // action run on to "controls". With other errors it stops at the parameter being set up. That
    // parameter is still the last in the list, because it is defined before its properties are
    // written.
    const Case cases[] = {
        {1, kOfxStatErrUnsupported, kOfxStatOK, "controls"},
        {2, kOfxStatErrUnknown, kOfxStatOK, "controls"},
        {1, kOfxStatFailed, kOfxStatFailed, "encodingStatus"},
        {2, kOfxStatErrMemory, kOfxStatErrMemory, "details"},
    };
    for (const Case& c : cases) {
        corvane::host::Host other;
        corvane::host::Plugin p(other, *bundle.plugin(0));
        other.inject({"propSetInt", "OfxParamPropCanUndo", c.status, c.occurrence});
        p.setHost();
        ASSERT_EQ(p.load(), kOfxStatOK);
        StderrCapture capture;
        const std::string label = std::to_string(c.occurrence) + " " + std::to_string(c.status);
        EXPECT_EQ(p.describeInContext(filter), c.reply) << label;
        // Tolerant: never a "Talvik Corvane property" line; optional: never an "OFX property" one.
        EXPECT_EQ(capture.text(), "") << label;
        const auto& defined = p.contextDescriptor(filter).params().params();
        ASSERT_FALSE(defined.empty());
        EXPECT_EQ(defined.back()->name(), c.lastDefined) << label;
    }
}

TEST_F(Parameters, AnUnknownDigitsLogsBothLinesAndEndsTheAction) {
    host.inject({"propSetInt", "OfxParamPropDigits", kOfxStatErrUnknown, 0});
    EXPECT_EQ(describe(), kOfxStatErrUnknown);
    // The 3 is the number of kOfxStatErrUnknown. The first line reports that a required property
    // is lacking, the second that the failed write ends the action; their order is checked as
    // well.
    EXPECT_EQ(log, "OFX property OfxParamPropDigits returned 3\n"
                   "Talvik Corvane property OfxParamPropDigits returned 3\n");
    // The first double parameter was defined and failed; nothing after it is.
    const Strings names = definedNames();
    ASSERT_FALSE(names.empty());
    // "strength" is the first double in the definition order and so the first parameter to set its
    // digits. It is listed although its setup did not finish.
    EXPECT_EQ(names.back(), "strength");
}

TEST_F(Parameters, OptionalPropertiesAreForgivenAndRequiredOnesAreNot) {
    struct Case {
        Fault fault;
        OfxStatus reply;
        std::string log;
    };
    // The rows tell apart three outcomes. An optional property that the host lacks is passed over
    // in silence. A required one that is lacking gives both lines, as Increment does with status
    // 5. A plain failure, status 1, gives the "Talvik Corvane" line alone, whether the property is
    // optional, like Animates, or required, like ChoiceOption.
    const Case cases[] = {
        {{"propSetInt", "OfxParamPropAnimates", kOfxStatErrUnsupported, 0}, kOfxStatOK, ""},
        {{"propSetInt", "OfxParamPropPersistant", kOfxStatErrUnknown, 0}, kOfxStatOK, ""},
        {{"propSetInt", "OfxParamPropEvaluateOnChange", kOfxStatErrUnknown, 0}, kOfxStatOK, ""},
        // Forgiveness covers only "lacks it": a real failure of an optional property fails.
        {{"propSetInt", "OfxParamPropAnimates", kOfxStatFailed, 0},
         kOfxStatFailed,
         "Talvik Corvane property OfxParamPropAnimates returned 1\n"},
        {{"propSetDouble", "OfxParamPropIncrement", kOfxStatErrUnsupported, 0},
         kOfxStatErrUnsupported,
         "OFX property OfxParamPropIncrement returned 5\n"
         "Talvik Corvane property OfxParamPropIncrement returned 5\n"},
        {{"propSetString", "OfxParamPropChoiceOption", kOfxStatFailed, 3},
         kOfxStatFailed,
         "Talvik Corvane property OfxParamPropChoiceOption returned 1\n"},
        // Host calls other than property setters: their status, no line.
        {{"paramDefine", "bars", kOfxStatErrExists, 0}, kOfxStatErrExists, ""},
        {{"clipDefine", "Output", kOfxStatFailed, 0}, kOfxStatFailed, ""},
        {{"getParamSet", "", kOfxStatErrBadHandle, 0}, kOfxStatErrBadHandle, ""},
    };
    for (const Case& c : cases) {
        corvane::host::Host other;
        corvane::host::Plugin p(other, *bundle.plugin(0));
        other.inject(c.fault);
        p.setHost();
        ASSERT_EQ(p.load(), kOfxStatOK);
        StderrCapture capture;
        const std::string label = c.fault.function + " " + c.fault.name;
        EXPECT_EQ(p.describeInContext(filter), c.reply) << label;
        EXPECT_EQ(capture.text(), c.log) << label;
    }
}

// Host calls of the describe action as text: the function, the name (with the index and the
// clip or parameter whose property set a property call touched, "host" for the host's own).
using Writes = std::vector<std::string>;

// The definition and its label, then its parent and hint unless it is a group or the page.
void labelled(Writes& w, const std::string& owner, bool parentAndHint = true) {
    // The definition comes first because the properties belong to the set of the parameter it
    // creates.
    w.push_back("paramDefine " + owner);
    w.push_back("propSetString OfxPropLabel[0] " + owner);
    if (!parentAndHint) return;
    w.push_back("propSetString OfxParamPropParent[0] " + owner);
    w.push_back("propSetString OfxParamPropHint[0] " + owner);
}

// Default and Animates are written before the options, so the default index is set while the list
// is still empty. "palette" with its 15 options comes to 4 + 2 + 15 = 21 calls.
void choiceWrites(Writes& w, const std::string& owner, int options) {
    labelled(w, owner);
    w.push_back("propSetInt OfxParamPropDefault[0] " + owner);
    w.push_back("propSetInt OfxParamPropAnimates[0] " + owner);
    for (int i = 0; i < options; ++i)
        w.push_back("propSetString OfxParamPropChoiceOption[" + std::to_string(i) + "] " + owner);
}

// Every host call of describe-in-context on a host without colour management, in order.
Writes expectedWrites() {
    // Written out by hand from the tables' order, so that a changed, added or moved host call
    // shows up as a difference. The list comes to 281 entries, of which the 13 doubles make up 156
    // at 12 calls each.
    Writes w;
    for (const char* clip : {"Source", "Output"}) {
        w.push_back(std::string("clipDefine ") + clip);
        w.push_back(std::string("propSetString OfxImageEffectPropSupportedComponents[0] ") + clip);
        w.push_back(std::string("propSetInt OfxImageEffectPropSupportsTiles[0] ") + clip);
    }
    // The trailing blank is needed: recordedWrites joins function and name with a space, and this
    // call has no name.
    w.push_back("getParamSet ");
    for (const char* group : {"look", "finish", "advanced"}) {
        labelled(w, group, false);
        w.push_back(std::string("propSetInt OfxParamPropGroupOpen[0] ") + group);
    }
    choiceWrites(w, "palette", 15);
    choiceWrites(w, "emitters", 3);
    choiceWrites(w, "space", 8);
    // The plug-in writes the whole "space" choice, default included, and only then asks the host
    // about colour management. Without an offer the list is read once, at index 0, and no second
    // write of the default follows.
    w.push_back("propGetString OfxImageEffectPropColourManagementStyle[0] host");
    w.push_back("propGetString OfxImageEffectPropColourManagementAvailableConfigs[0] host");
    labelled(w, "encodingStatus");
    // The order inside this list is checked too. A write that fails part-way leaves the later ones
    // undone, so moving an entry changes what a faulty host ends up with.
    for (const char* p :
         {"propSetString OfxParamPropDefault[0] ", "propSetString OfxParamPropStringMode[0] ",
          "propSetInt OfxParamPropEnabled[0] ", "propSetInt OfxParamPropAnimates[0] ",
          "propSetInt OfxParamPropEvaluateOnChange[0] ", "propSetInt OfxParamPropPersistant[0] ",
          "propSetInt OfxParamPropCanUndo[0] "})
        w.push_back(p + std::string("encodingStatus"));
    // The button gets its definition, label, parent and hint and no further property.
    labelled(w, "refreshEncoding");
    choiceWrites(w, "processing", 3);
    choiceWrites(w, "boundary", 2);
    labelled(w, "bars");
    w.push_back("propSetInt OfxParamPropDefault[0] bars");
    w.push_back("propSetInt OfxParamPropAnimates[0] bars");
    choiceWrites(w, "view", 5);
    // Takes names and order from the doubles table, so a new row there extends this list without a
    // change here.
    for (const DoubleRow& row : doubles) {
        labelled(w, row.name);
        for (const char* p :
             {"OfxParamPropDefault", "OfxParamPropMin", "OfxParamPropMax", "OfxParamPropDisplayMin",
              "OfxParamPropDisplayMax", "OfxParamPropIncrement"})
            w.push_back("propSetDouble " + std::string(p) + "[0] " + row.name);
        w.push_back("propSetInt OfxParamPropDigits[0] " + std::string(row.name));
        w.push_back("propSetInt OfxParamPropAnimates[0] " + std::string(row.name));
    }
    labelled(w, "details");
    for (const char* p : {"OfxParamPropDefault", "OfxParamPropAnimates", "OfxParamPropPersistant",
                          "OfxParamPropEvaluateOnChange", "OfxParamPropCanUndo"})
        w.push_back("propSetInt " + std::string(p) + "[0] details");
    labelled(w, "controls", false);
    for (int i = 0; i < 3; ++i)
        w.push_back("propSetString OfxParamPropPageChild[" + std::to_string(i) + "] controls");
    return w;
}

// The recorded calls of `host` since its last clearCalls, each property call named by the
// clip or parameter of `described` whose set it touched.
Writes recordedWrites(corvane::host::Host& host, Effect& described) {
    // Property calls are recorded with the handle of the set they touched, so the sets' handles
    // are mapped back to names first. The map can be built only after the describe action, when
    // the clips and parameters exist.
    std::map<const void*, std::string> owners;
    for (const auto& clip : described.clips())
        owners[clip->properties().handle()] = clip->name();
    for (const auto& p : described.params().params())
        owners[p->properties().handle()] = p->name();
    owners[host.properties().handle()] = "host";
    Writes w;
    for (const auto& call : host.calls()) {
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix "prop". Calls such as paramDefine, clipDefine and getParamSet take the other
        // branch and get neither index nor owner.
        if (call.function.rfind("prop", 0) == 0) {
            const auto owner = owners.find(call.handle);
            // A handle that belongs to none of the known sets is shown as "?". No expected entry
            // contains that, so such a call fails the comparison instead of dropping out of it.
            w.push_back(call.function + " " + call.name + "[" + std::to_string(call.number) + "] " +
                        (owner == owners.end() ? "?" : owner->second));
        } else {
            w.push_back(call.function + " " + call.name);
        }
    }
    return w;
}

// Nothing is set twice, nothing beyond the listed properties, and in the order a failure
// part-way leaves defined.
TEST_F(Parameters, EachDefinitionSetsExactlyItsPropertiesInOrder) {
    ASSERT_EQ(describe(), kOfxStatOK);
    const Writes recorded = recordedWrites(host, plugin.contextDescriptor(filter));
    const Writes expected = expectedWrites();
    // A differing count is reported without ending the test, and the loop then runs over the
    // shorter list to find the first call that differs. The ASSERT there stops at that one,
    // because a single extra or absent call shifts everything after it.
    EXPECT_EQ(recorded.size(), expected.size());
    for (std::size_t i = 0; i < std::min(recorded.size(), expected.size()); ++i)
        ASSERT_EQ(recorded[i], expected[i]) << "call " << i;
}

// Each property in its strength: a host that lacks a required one ends the action with both
// lines; one that lacks an optional one is not told about it.
TEST_F(Parameters, EveryPropertyHasItsStrength) {
    // A fault is matched by setter and property name together. OfxParamPropDefault therefore has
    // three rows, one each for the integer, string and double setter, since different parameter
    // types write it in different ways.
    struct Case {
        const char* function;
        const char* name;
        bool required;
    };
    const Case cases[] = {
        {"propSetString", "OfxImageEffectPropSupportedComponents", true},
        {"propSetInt", "OfxImageEffectPropSupportsTiles", true},
        {"propSetString", "OfxPropLabel", true},
        {"propSetString", "OfxParamPropParent", true},
        {"propSetString", "OfxParamPropHint", true},
        {"propSetInt", "OfxParamPropGroupOpen", true},
        {"propSetInt", "OfxParamPropDefault", true},
        {"propSetString", "OfxParamPropDefault", true},
        {"propSetDouble", "OfxParamPropDefault", true},
        {"propSetString", "OfxParamPropChoiceOption", true},
        {"propSetString", "OfxParamPropStringMode", true},
        {"propSetInt", "OfxParamPropEnabled", true},
        {"propSetDouble", "OfxParamPropMin", true},
        {"propSetDouble", "OfxParamPropMax", true},
        {"propSetDouble", "OfxParamPropDisplayMin", true},
        {"propSetDouble", "OfxParamPropDisplayMax", true},
        {"propSetDouble", "OfxParamPropIncrement", true},
        {"propSetInt", "OfxParamPropDigits", true},
        {"propSetString", "OfxParamPropPageChild", true},
        {"propSetInt", "OfxParamPropAnimates", false},
        {"propSetInt", "OfxParamPropPersistant", false},
        {"propSetInt", "OfxParamPropEvaluateOnChange", false},
        {"propSetInt", "OfxParamPropCanUndo", false},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.function) + " " + c.name;
        corvane::host::Host other;
        corvane::host::Plugin p(other, *bundle.plugin(0));
        other.inject({c.function, c.name, kOfxStatErrUnsupported, 0});
        p.setHost();
        ASSERT_EQ(p.load(), kOfxStatOK);
        StderrCapture capture;
        const OfxStatus reply = p.describeInContext(filter);
        const std::string text = capture.text();
        if (c.required) {
            EXPECT_EQ(reply, kOfxStatErrUnsupported) << label;
            // Status 5 is kOfxStatErrUnsupported. The whole text is compared, so a third line from
            // a later write would show that the action had gone on after the failure.
            EXPECT_EQ(text, "OFX property " + std::string(c.name) +
                                " returned 5\nTalvik Corvane property " + c.name + " returned 5\n")
                << label;
        } else {
            EXPECT_EQ(reply, kOfxStatOK) << label;
            EXPECT_EQ(text, "") << label;
            // A status of OK alone would not show that the rest was defined; "controls" is the
            // last definition, so finding it at the end shows that the action ran through.
            EXPECT_EQ(p.contextDescriptor(filter).params().params().back()->name(), "controls")
                << label;
        }
    }
}

// Raising "space" to Auto is a required write of its own, after the configuration scan.
TEST_F(Parameters, RaisingTheSpaceDefaultIsRequired) {
    corvane::host::offerColourManagement(host, "OfxImageEffectColourManagementFull", {native});
    // Default writes of palette, emitters and space come first; the fourth is the raise.
    host.inject({"propSetInt", "OfxParamPropDefault", kOfxStatFailed, 4});
    EXPECT_EQ(describe(), kOfxStatFailed);
    // One line and not two, because kOfxStatFailed is a real failure and does not say that the
    // host lacks the property.
    EXPECT_EQ(log, "Talvik Corvane property OfxParamPropDefault returned 1\n");
    EXPECT_EQ(definedNames().back(), "space");
    // The third write had already set 0, and the failed fourth one leaves that in place. The
    // action ends there, before "encodingStatus" is defined.
    EXPECT_EQ(props("space").ints("OfxParamPropDefault"), Ints{0});
}

} // namespace
