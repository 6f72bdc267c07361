// OFX colour management through the real bundle: the "Input check" text for manual choices,
// the Auto policy and metadata snapshots, and the preferred Source colourspaces of the
// clip-preferences reply.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/colour_management.h"
#include "instance_fixture.h"

namespace {

using corvane::host::Fault;
using corvane::host::offerColourManagement;
using corvane::host::PropertySet;
using corvane::host::tagColourspace;
using corvane::host::useColourManagement;
using corvane::test::StderrCapture;
using Strings = std::vector<std::string>;

// Style names count only in their exact spelling: the snapshot table holds one that differs from
// this by a single lower-case letter, and it is treated as no native management.
constexpr const char* full = "OfxImageEffectColourManagementFull";
constexpr const char* core = "OfxImageEffectColourManagementCore";
constexpr const char* basic = "OfxImageEffectColourManagementBasic";
constexpr const char* none = "OfxImageEffectColourManagementNone";
constexpr const char* ocio = "OfxImageEffectColourManagementOCIO";
constexpr const char* native = "ofx-native-v1.5_aces-v1.3_ocio-v2.3";
// A configuration other than the native one. Reported by the instance under Full it empties the
// preference list, and under Core it gives the unsupported-configuration text.
constexpr const char* studioConfig = "studio-config-v2.1.0_aces-v1.3_ocio-v2.3";

// Expected when the style gives no native management (absent, None, OCIO or misspelt) while the
// host still reports a colourspace other than a raw one, or a configuration other than the native
// one. With neither, the decision is the Rec.709 fallback.
constexpr const char* noNativeManagement =
    "This host has not supplied native timeline color management. Choose the encoding entering "
    "this node.";
// Expected under Full or Core when a colourspace arrives with no configuration, or when the
// configuration is not the native one. A raw colourspace with no configuration is unreported input
// instead.
constexpr const char* unsupportedConfig =
    "The host color configuration is not supported. Choose the encoding entering this node.";

// The text under Auto while no snapshot is held. Tests compare it with its line breaks, so it
// fixes the layout too: "Gamma 2.4 fallback. Log/HDR:" fills the 28 columns exactly.
constexpr const char* policyLines = "Auto uses host input.\n"
                                    "Unreported input: Rec.709 /\n"
                                    "Gamma 2.4 fallback. Log/HDR:\n"
                                    "set the encoding.";

constexpr const char* preferred = "OfxImageClipPropPreferredColourspaces_Source";

// The text with its line breaks turned back into spaces: exact for texts whose words all fit
// on one line, where every break replaced one space.
std::string unwrapped(std::string text) {
    // A word cut across two lines would come back with a space inside it ("widegam ut"), so texts
    // holding such words have to be compared with their breaks in place.
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// Measures from one break to the next, counting bytes without the break. For "ab\ncde" it sees 2,
// then 3, and returns 3. The last line ends at size(), which puts start at size() + 1 and stops
// the loop; an empty text gives 0.
std::size_t longestLine(const std::string& text) {
    std::size_t longest = 0, start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return longest;
}

// The decision must bring its own full stop, since only a space is put between it and the closing
// sentence.
std::string snapshotOf(const std::string& decision) {
    return "Last check: " + decision + " Refresh after color changes.";
}

// Drives the "Input check" text by setting the host's side first and then sending an action.
// Changing a parameter or the metadata sends nothing by itself, so the text keeps its old value
// until a test sends an action that refreshes it.
class EncodingStatus : public corvane::test::InstanceTest {
protected:
    // Auto, with the given instance metadata (null: the host does not report it).
    void autoWith(const char* style, const char* config, const char* colourspace) {
        // Choices 0 to 6 are the manual encodings and 7 is Auto. A test that wants a manual choice
        // together with metadata must therefore set "space" after calling autoWith, not before.
        param("space").ints[0] = 7;
        useColourManagement(*effect, style, config);
        tagColourspace(source(), colourspace);
    }
    // The button is answered with kOfxStatOK, unlike changes of "space" and "Source", which the
    // tests expect to end in kOfxStatReplyDefault.
    OfxStatus pressRefresh() { return changed("refreshEncoding"); }
    std::size_t statusWrites() { return recordedCalls("paramSetValue", "encodingStatus").size(); }
};

TEST_F(EncodingStatus, SnapshotShowsTheDecisionForTheHostMetadata) {
    struct Case {
        const char* style;
        const char* config;
        const char* colourspace;
        std::string decision;
    };
    // Read in groups: without native management the fallback needs a missing or raw colourspace
    // and no configuration but the native one; Full and Core then need the native configuration;
    // last, the name must be one the style supports. ACEScg is accepted under Core but not under
    // Basic, and "acescg" or a trailing space makes it unknown, because names are matched exactly.
    const std::vector<Case> cases = {
        {nullptr, nullptr, nullptr, "Unreported input. Rec.709 / Gamma 2.4 fallback."},
        {nullptr, nullptr, "Raw", "Unreported input (Raw). Rec.709 / Gamma 2.4 fallback."},
        {none, nullptr, "ofx_raw", "Unreported input (ofx_raw). Rec.709 / Gamma 2.4 fallback."},
        {nullptr, native, "", "Unreported input. Rec.709 / Gamma 2.4 fallback."},
        {nullptr, studioConfig, nullptr, noNativeManagement},
        {nullptr, nullptr, "ACEScg", noNativeManagement},
        {none, nullptr, "lin_rec2020", noNativeManagement},
        {ocio, native, "ACEScg", noNativeManagement},
        {"OfxImageEffectColourManagementfull", native, "ACEScg", noNativeManagement},
        {full, nullptr, "Raw", "Unreported input (Raw). Rec.709 / Gamma 2.4 fallback."},
        {full, nullptr, "ACEScg", unsupportedConfig},
        {core, studioConfig, "ACEScg", unsupportedConfig},
        {core, studioConfig, nullptr, unsupportedConfig},
        {full, native, "davinci_intermediate_widegamut",
         "Host input: DaVinci Wide Gamut / Intermediate."},
        {full, native, "ACEScct", "Host input: ACEScct / AP1."},
        {core, native, "ACEScg", "Host input: ACEScg / linear AP1."},
        {core, native, "lin_rec709_srgb", "Host input: Linear / Rec.709."},
        {core, native, "rec1886_rec709_display", "Host input: Rec.709 / Gamma 2.4."},
        {core, native, "srgb_display", "Host input: sRGB."},
        {core, native, "lin_rec2020", "Host input: Linear / Rec.2020."},
        {core, native, "ofx_raw", "Unreported input (ofx_raw). Rec.709 / Gamma 2.4 fallback."},
        {basic, native, "ACEScg",
         "Unsupported Source encoding: ACEScg. Choose a supported encoding or use a host color "
         "transform."},
        {basic, native, nullptr, "Unreported input. Rec.709 / Gamma 2.4 fallback."},
        {full, native, "acescg",
         "Unsupported Source encoding: acescg. Choose a supported encoding or use a host color "
         "transform."},
        {full, native, "ACEScg ",
         "Unsupported Source encoding: ACEScg . Choose a supported encoding or use a host color "
         "transform."},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.style ? c.style : "(no style)") + " / " +
                                  (c.config ? c.config : "(no config)") + " / " +
                                  (c.colourspace ? c.colourspace : "(no colourspace)");
        autoWith(c.style, c.config, c.colourspace);
        // Stops the test at a refused press, because the text would still be that of the case
        // before and the checks below would mislead.
        ASSERT_EQ(pressRefresh(), kOfxStatOK) << label;
        const std::string shown = text("encodingStatus");
        // Wording and layout are checked apart: this line ignores where the breaks fall, and the
        // next one holds the lines to 28 bytes.
        EXPECT_EQ(unwrapped(shown), snapshotOf(c.decision)) << label;
        EXPECT_LE(longestLine(shown), 28u) << label << "\n" << shown;
    }
}

TEST_F(EncodingStatus, WrapsWholeWordsAndCutsLongerOnes) {
    param("space").ints[0] = 3;
    EXPECT_EQ(changed("space"), kOfxStatReplyDefault);
    // "Manual: DaVinci Wide Gamut /" is exactly 28 characters, so a full line is allowed and the
    // next word moves down whole.
    EXPECT_EQ(text("encodingStatus"), "Manual: DaVinci Wide Gamut /\nIntermediate");

    param("space").ints[0] = 7;
    EXPECT_EQ(changed("space"), kOfxStatReplyDefault);
    EXPECT_EQ(text("encodingStatus"), policyLines);

    // Core does not support this name, which puts a word longer than a line into the message.
    autoWith(core, native, "davinci_intermediate_widegamut");
    ASSERT_EQ(pressRefresh(), kOfxStatOK);
    // With its full stop the name has 31 characters. It starts on a fresh line rather than filling
    // up the one before, is cut after 28, and the remaining "ut." shares its line with the words
    // that follow.
    EXPECT_EQ(text("encodingStatus"), "Last check: Unsupported\n"
                                      "Source encoding:\n"
                                      "davinci_intermediate_widegam\n"
                                      "ut. Choose a supported\n"
                                      "encoding or use a host color\n"
                                      "transform. Refresh after\n"
                                      "color changes.");
}

TEST_F(EncodingStatus, ManualTextForEveryChoice) {
    // Indexed by the value of "space", so the order here must stay that of the parameter's
    // choices.
    const char* names[] = {"Rec.709 / Gamma 2.4", "sRGB",
                           "Linear / Rec.709",    "DaVinci Wide Gamut / Intermediate",
                           "ACEScct / AP1",       "ACEScg / linear AP1",
                           "Linear / Rec.2020"};
    // A snapshot taken under Auto is dropped as soon as a manual choice is read.
    autoWith(full, native, "ACEScg");
    ASSERT_EQ(pressRefresh(), kOfxStatOK);
    for (int space = 0; space < 7; ++space) {
        param("space").ints[0] = space;
        // This action makes the plugin read "space" again; the assignment above would not show in
        // the text without it.
        ASSERT_EQ(instanceAction("OfxActionEndInstanceChanged"), kOfxStatOK);
        EXPECT_EQ(unwrapped(text("encodingStatus")), std::string("Manual: ") + names[space]);
    }
    // Going back to Auto must show the policy. The old ACEScg text here would mean that the
    // snapshot had been hidden by the manual choices and not dropped.
    param("space").ints[0] = 7;
    ASSERT_EQ(instanceAction("OfxActionEndInstanceChanged"), kOfxStatOK);
    EXPECT_EQ(text("encodingStatus"), policyLines);
}

TEST_F(EncodingStatus, LongColourspaceNameIsCutAfter160Bytes) {
    std::string name;
    for (int i = 1; i <= 30; ++i) {
        char token[16];
        // Each token takes 10 bytes with its space, so 30 of them make 300 and the cut at 160
        // falls right after the sixteenth. Short tokens also keep the wrapping to whole words, as
        // unwrapped needs.
        std::snprintf(token, sizeof token, "token%04d ", i);
        name += token;
    }
    ASSERT_EQ(name.size(), 300u);
    const std::string kept = name.substr(0, 160);
    ASSERT_EQ(kept.substr(150), "token0016 ");

    autoWith(full, native, name.c_str());
    ASSERT_EQ(pressRefresh(), kOfxStatOK);
    const std::string shown = unwrapped(text("encodingStatus"));
    // The kept part ends in a space, so the message reads "token0016 . Choose"; nothing is trimmed
    // and no mark shows the cut.
    EXPECT_EQ(shown, snapshotOf("Unsupported Source encoding: " + kept +
                                ". Choose a supported encoding or use a host color transform."));
    EXPECT_EQ(shown.find("token0017"), std::string::npos);
}

TEST_F(EncodingStatus, RefreshingTwiceWritesTheParameterOnce) {
    autoWith(full, native, "ACEScct");
    ASSERT_EQ(pressRefresh(), kOfxStatOK);
    EXPECT_EQ(statusWrites(), 1u);
    ASSERT_EQ(pressRefresh(), kOfxStatOK);
    EXPECT_EQ(statusWrites(), 1u);
    // Two reads against one write: the plugin reads the stored text before writing and leaves the
    // parameter alone when it already matches.
    EXPECT_EQ(recordedCalls("paramGetValue", "encodingStatus").size(), 2u);
    EXPECT_EQ(unwrapped(text("encodingStatus")), snapshotOf("Host input: ACEScct / AP1."));

    // A host that cannot give back the stored text is written again.
    host.inject(Fault{"paramGetValue", "encodingStatus", kOfxStatFailed});
    ASSERT_EQ(pressRefresh(), kOfxStatOK);
    EXPECT_EQ(statusWrites(), 2u);
}

TEST_F(EncodingStatus, SnapshotFollowsMetadataUntilDropped) {
    autoWith(full, native, "ACEScct");
    ASSERT_EQ(pressRefresh(), kOfxStatOK);

    // Every keep-refresh recomputes the snapshot from the metadata of the moment.
    tagColourspace(source(), "ACEScg");
    ASSERT_EQ(instanceAction("OfxActionEndInstanceChanged"), kOfxStatOK);
    EXPECT_EQ(unwrapped(text("encodingStatus")), snapshotOf("Host input: ACEScg / linear AP1."));
    tagColourspace(source(), "lin_rec2020");
    ASSERT_EQ(instanceAction("OfxActionSyncPrivateData"), kOfxStatOK);
    EXPECT_EQ(unwrapped(text("encodingStatus")), snapshotOf("Host input: Linear / Rec.2020."));

    // Beginning an edit, a new Source clip and a change of "space" each drop it.
    ASSERT_EQ(instanceAction("OfxActionBeginInstanceEdit"), kOfxStatOK);
    EXPECT_EQ(text("encodingStatus"), policyLines);
    // Sent again after the drop to show that this action refreshes a snapshot that is held but
    // does not take a new one.
    ASSERT_EQ(instanceAction("OfxActionEndInstanceChanged"), kOfxStatOK);
    EXPECT_EQ(text("encodingStatus"), policyLines);

    // A new snapshot is needed before the next drop, or the policy text would already be there and
    // the check would prove nothing.
    ASSERT_EQ(pressRefresh(), kOfxStatOK);
    EXPECT_EQ(changed("Source"), kOfxStatReplyDefault);
    EXPECT_EQ(text("encodingStatus"), policyLines);

    ASSERT_EQ(pressRefresh(), kOfxStatOK);
    EXPECT_EQ(changed("space"), kOfxStatReplyDefault);
    EXPECT_EQ(text("encodingStatus"), policyLines);
}

TEST_F(EncodingStatus, FailuresLeaveThePreviousText) {
    autoWith(full, native, "ACEScct");
    ASSERT_EQ(pressRefresh(), kOfxStatOK);
    const std::string before = text("encodingStatus");
    // The metadata moves on before the faults, so a refresh that got through would show ACEScg and
    // differ from the saved text.
    tagColourspace(source(), "ACEScg");

    // The fourth number picks which matching call is refused. Each of these faults stops the
    // refresh, yet the press still answers kOfxStatOK.
    const std::vector<Fault> faults = {
        {"clipGetPropertySet", "", kOfxStatErrBadHandle},
        {"getPropertySet", "", kOfxStatErrBadHandle, 2}, // the first is changed's own lookup
        {"paramGetValue", "space", kOfxStatFailed},
    };
    for (const Fault& fault : faults) {
        host.clearFaults();
        host.inject(fault);
        EXPECT_EQ(pressRefresh(), kOfxStatOK) << fault.function;
        EXPECT_EQ(text("encodingStatus"), before) << fault.function;
    }
    host.clearFaults();
    // The same press with the faults gone picks up ACEScg, so a failed refresh does not block
    // later ones.
    ASSERT_EQ(pressRefresh(), kOfxStatOK);
    EXPECT_EQ(unwrapped(text("encodingStatus")), snapshotOf("Host input: ACEScg / linear AP1."));
}

// Derived from EncodingStatus for autoWith and its Auto setting; the tests of the base fixture are
// not run again here.
class ClipPreferences : public EncodingStatus {
protected:
    // The clip-preferences reply; `status` receives the action's.
    PropertySet& ask(OfxStatus& status) {
        PropertySet& out = host.makePropertySet();
        status = plugin.action("OfxImageEffectActionGetClipPreferences", handle(), nullptr, &out);
        return out;
    }
    // The preferred colourspaces of a successful reply (empty when none were written).
    Strings listed() {
        OfxStatus status = kOfxStatFailed;
        PropertySet& out = ask(status);
        EXPECT_EQ(status, kOfxStatOK);
        // With nothing to prefer the plugin leaves the property out, so its presence is checked
        // before it is read.
        return out.has(preferred) ? out.strings(preferred) : Strings{};
    }
};

// The whole list under Full when the delivered colourspace is missing, raw or unknown.
const Strings fullOrder = {
    "ACEScg",      "davinci_intermediate_widegamut", "ACEScct",     "lin_rec709_srgb",
    "lin_rec2020", "rec1886_rec709_display",         "srgb_display"};

// A supported delivered name moves to the front and is not repeated: ACEScct goes from third place
// to first and the list still has seven names.
TEST_F(ClipPreferences, DeliveredColourspaceFirstThenThePreferenceOrder) {
    autoWith(full, native, "ACEScct");
    EXPECT_EQ(listed(),
              (Strings{"ACEScct", "ACEScg", "davinci_intermediate_widegamut", "lin_rec709_srgb",
                       "lin_rec2020", "rec1886_rec709_display", "srgb_display"}));
    autoWith(full, native, nullptr);
    EXPECT_EQ(listed(), fullOrder);
    autoWith(full, native, "Raw");
    EXPECT_EQ(listed(), fullOrder);
    autoWith(full, native, "acescct");
    EXPECT_EQ(listed(), fullOrder);
}

// Core leaves the DaVinci name out even when the clip already delivers it, so it is not moved to
// the front either and six names remain.
TEST_F(ClipPreferences, CoreNeverAsksForDaVinciIntermediate) {
    autoWith(core, native, "ACEScct");
    EXPECT_EQ(listed(), (Strings{"ACEScct", "ACEScg", "lin_rec709_srgb", "lin_rec2020",
                                 "rec1886_rec709_display", "srgb_display"}));
    autoWith(core, native, "davinci_intermediate_widegamut");
    EXPECT_EQ(listed(), (Strings{"ACEScg", "ACEScct", "lin_rec709_srgb", "lin_rec2020",
                                 "rec1886_rec709_display", "srgb_display"}));
}

TEST_F(ClipPreferences, NothingUnlessAutoUnderFullOrCoreWithTheNativeConfiguration) {
    autoWith(full, native, "ACEScg");
    // Choice 5 is ACEScg by hand, so the metadata alone would have given a list. The next autoWith
    // puts "space" back to Auto.
    param("space").ints[0] = 5;
    EXPECT_EQ(listed(), Strings{});
    autoWith(basic, native, "ACEScg");
    EXPECT_EQ(listed(), Strings{});
    autoWith(ocio, native, "ACEScg");
    EXPECT_EQ(listed(), Strings{});
    autoWith(full, studioConfig, "ACEScg");
    EXPECT_EQ(listed(), Strings{});
    autoWith(nullptr, nullptr, "ACEScg");
    EXPECT_EQ(listed(), Strings{});
}

TEST_F(ClipPreferences, HostStyleAndConfigurationsStandInForTheInstance) {
    struct Case {
        const char* hostStyle;
        bool listed;
    };
    const Case cases[] = {{full, true},   {ocio, true},  {core, true},
                          {basic, false}, {none, false}, {nullptr, false}};
    for (const Case& c : cases) {
        // The native configuration comes second, so it is found only by looking past the first
        // entry.
        offerColourManagement(host, c.hostStyle, {studioConfig, native});
        autoWith(nullptr, nullptr, nullptr);
        const Strings list = listed();
        EXPECT_EQ(!list.empty(), c.listed) << (c.hostStyle ? c.hostStyle : "(none)");
        if (c.listed) {
            EXPECT_EQ(list.front(), "ACEScg");
        }
    }
    offerColourManagement(host, ocio, {native});
    autoWith(nullptr, native, nullptr);
    EXPECT_EQ(listed(), fullOrder); // an OCIO host is treated as Full
    // Core from the host would give six names; the seven expected here include the DaVinci one and
    // so come from the instance's Full. The configuration is still taken from the host.
    offerColourManagement(host, core, {native});
    autoWith(full, nullptr, nullptr);
    EXPECT_EQ(listed(), fullOrder); // the instance's own style wins
}

TEST_F(ClipPreferences, ConfigurationListIsReadUpToIndex73) {
    autoWith(core, nullptr, "ACEScg");
    // Index 73 is the last one read, making 74 entries. At 74 the native configuration goes unseen
    // and the reply is empty; at 0 and 73 it gives Core's six names.
    for (const std::size_t at : {std::size_t{0}, std::size_t{73}, std::size_t{74}}) {
        Strings configs(at, studioConfig);
        configs.push_back(native);
        offerColourManagement(host, core, configs);
        EXPECT_EQ(listed().size(), at < 74 ? 6u : 0u) << "native configuration at index " << at;
    }

    // A failed read ends the list.
    offerColourManagement(host, core, {studioConfig, studioConfig, native});
    // The second read is refused, so the native configuration in third place is not reached.
    host.inject(Fault{"propGetString", "OfxImageEffectPropColourManagementAvailableConfigs",
                      kOfxStatErrBadIndex, 2});
    EXPECT_EQ(listed(), Strings{});
}

TEST_F(ClipPreferences, HostFailuresBecomeTheReply) {
    autoWith(full, native, "ACEScg");
    struct Case {
        Fault fault;
        const char* log;
    };
    // A failed read of "space" fails this action, while the refresh button swallows it. For the
    // property itself, status 11 on the third name logs one line, and status 3 logs two, as for a
    // required property in describe.
    const std::vector<Case> cases = {
        {{"paramGetValue", "space", kOfxStatErrBadHandle}, ""},
        {{"getPropertySet", "", kOfxStatErrBadHandle, 2}, ""},     // after the lookup's
        {{"clipGetPropertySet", "", kOfxStatErrBadHandle, 2}, ""}, // after the handler's
        {{"propSetString", preferred, kOfxStatErrValue, 3},
         "Talvik Corvane property OfxImageClipPropPreferredColourspaces_Source returned 11\n"},
        {{"propSetString", preferred, kOfxStatErrUnknown},
         "OFX property OfxImageClipPropPreferredColourspaces_Source returned 3\n"
         "Talvik Corvane property OfxImageClipPropPreferredColourspaces_Source returned 3\n"},
    };
    for (const Case& c : cases) {
        host.clearFaults();
        host.inject(c.fault);
        StderrCapture capture;
        OfxStatus status = kOfxStatOK;
        ask(status);
        // The host's status comes back unchanged, so the fault itself holds the expected reply.
        EXPECT_EQ(status, c.fault.status) << c.fault.function;
        EXPECT_EQ(capture.text(), c.log) << c.fault.function;
    }
}

} // namespace
