/*
 * Checks how host color metadata becomes an encoding choice and the text shown for it. Table rows
 * pass a style, a configuration and a colourspace name to decideEncoding, which returns a code
 * with a message. Separate tests cover the exact name lookup, the ordered list of colourspaces to
 * ask for, and the style used for asking. The last tests pass a decision or a manual code through
 * encodingStatusText and then wrapStatusText, comparing line breaks exactly.
 */
#include "encoding/colourspaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

constexpr char const* otherConfig = "studio-config-v2.1.0_aces-v1.3_ocio-v2.3";
// Expected when a real colourspace is named but the style is empty, styleNone or styleOcio.
// Messages are compared whole, so any rewording must be repeated here.
std::string const noNative = "This host has not supplied native timeline color management. "
                             "Choose the encoding entering this node.";
std::string const badConfig =
    "The host color configuration is not supported. Choose the encoding entering this node.";

// One row: three inputs, then the expected code and message. Code -1 means refused; 0 is also the
// fallback for unreported input, so only the text tells the fallback from a reported Rec.709.
struct DecisionCase {
    char const* style;
    char const* config;
    std::string colourspace;
    int code;
    std::string text;
};

TEST(DecideEncoding, FollowsTheHostMetadata) {
    std::string const longName(300, 'x');
    // The rows fix precedence as well as results. A foreign configuration is refused even with an
    // empty colourspace, while an empty configuration is refused only once a colourspace is named.
    // The 300-character name shows that the message quotes at most 160 characters of it.
    std::vector<DecisionCase> const cases = {
        {"", "", "", 0, "Unreported input. Rec.709 / Gamma 2.4 fallback."},
        {"", "", "Raw", 0, "Unreported input (Raw). Rec.709 / Gamma 2.4 fallback."},
        {"", nativeConfig, "ofx_raw", 0,
         "Unreported input (ofx_raw). Rec.709 / Gamma 2.4 fallback."},
        {styleNone, "", "lin_rec2020", -1, noNative},
        {"", "", "ACEScg", -1, noNative},
        {styleOcio, nativeConfig, "ACEScg", -1, noNative},
        {styleFull, nativeConfig, "davinci_intermediate_widegamut", 3,
         "Host input: DaVinci Wide Gamut / Intermediate."},
        {styleCore, nativeConfig, "davinci_intermediate_widegamut", -1,
         "Unsupported Source encoding: davinci_intermediate_widegamut. Choose a supported encoding "
         "or use a host color transform."},
        {styleCore, otherConfig, "ACEScg", -1, badConfig},
        {styleCore, otherConfig, "", -1, badConfig},
        {styleFull, "", "", 0, "Unreported input. Rec.709 / Gamma 2.4 fallback."},
        {styleFull, "", "ACEScg", -1, badConfig},
        {styleBasic, nativeConfig, "ACEScg", -1,
         "Unsupported Source encoding: ACEScg. Choose a supported encoding or use a host color "
         "transform."},
        {styleBasic, nativeConfig, "", 0, "Unreported input. Rec.709 / Gamma 2.4 fallback."},
        {styleFull, nativeConfig, "ACEScct", 4, "Host input: ACEScct / AP1."},
        {styleCore, nativeConfig, "srgb_display", 1, "Host input: sRGB."},
        {styleFull, nativeConfig, "acescg", -1,
         "Unsupported Source encoding: acescg. Choose a supported encoding or use a host color "
         "transform."},
        {styleFull, nativeConfig, longName, -1,
         "Unsupported Source encoding: " + std::string(160, 'x') +
             ". Choose a supported encoding or use a host color transform."},
    };
    for (auto const& c : cases) {
        // The std::string conversion is needed because two C strings cannot be joined with +.
        SCOPED_TRACE(std::string(c.style) + " | " + c.config + " | " + c.colourspace);
        EncodingState const s = decideEncoding(c.style, c.config, c.colourspace);
        EXPECT_EQ(s.code, c.code);
        EXPECT_EQ(s.text, c.text);
    }
}

// A trailing space or a change of case gives -1, as does an empty name.
TEST(ExactNativeEncoding, IsWholeAndCaseSensitive) {
    EXPECT_EQ(exactNativeEncoding("lin_rec2020"), 6);
    EXPECT_EQ(exactNativeEncoding("rec1886_rec709_display"), 0);
    EXPECT_EQ(exactNativeEncoding("ACEScg "), -1);
    EXPECT_EQ(exactNativeEncoding("acescct"), -1);
    EXPECT_EQ(exactNativeEncoding(""), -1);
}

TEST(PreferredColourspaces, DeliveredFirstThenPreferenceOrder) {
    std::vector<std::string> const full = {
        "ACEScct",         "ACEScg",      "davinci_intermediate_widegamut",
        "lin_rec709_srgb", "lin_rec2020", "rec1886_rec709_display",
        "srgb_display"};
    // The delivered ACEScct moves from third place to first, and the others keep their relative
    // order.
    EXPECT_EQ(preferredColourspaces(styleFull, nativeConfig, "ACEScct"), full);

    std::vector<std::string> const unreported = {
        "ACEScg",      "davinci_intermediate_widegamut", "ACEScct",     "lin_rec709_srgb",
        "lin_rec2020", "rec1886_rec709_display",         "srgb_display"};
    EXPECT_EQ(preferredColourspaces(styleFull, nativeConfig, ""), unreported);

    // The core style leaves out the DaVinci space, so delivering it neither adds it nor changes
    // the order.
    std::vector<std::string> const core = {
        "ACEScg",      "ACEScct", "lin_rec709_srgb", "lin_rec2020", "rec1886_rec709_display",
        "srgb_display"};
    EXPECT_EQ(preferredColourspaces(styleCore, nativeConfig, "davinci_intermediate_widegamut"),
              core);

    EXPECT_TRUE(preferredColourspaces(styleBasic, nativeConfig, "ACEScg").empty());
    EXPECT_TRUE(preferredColourspaces(styleFull, otherConfig, "ACEScg").empty());
    EXPECT_TRUE(preferredColourspaces(styleFull, "", "ACEScg").empty());
}

// A non-empty instance style is returned as it stands, so styleOcio stays styleOcio there, yet the
// same style coming from the host becomes styleFull. A host styleBasic yields an empty style.
TEST(PreferenceStyle, ReadsTheHostStyleOnlyWhenTheInstanceHasNone) {
    EXPECT_EQ(preferenceStyle("", styleOcio), styleFull);
    EXPECT_EQ(preferenceStyle("", styleFull), styleFull);
    EXPECT_EQ(preferenceStyle("", styleCore), styleCore);
    EXPECT_EQ(preferenceStyle("", styleBasic), "");
    EXPECT_EQ(preferenceStyle(styleOcio, styleFull), styleOcio);
}

TEST(StatusText, WrapsAtTwentyEightColumns) {
    // Code 7 selects the automatic text. "Gamma 2.4 fallback. Log/HDR:" is exactly 28 columns, so
    // a full line must not break early.
    EXPECT_EQ(wrapStatusText(encodingStatusText(7, nullptr)),
              "Auto uses host input.\nUnreported input: Rec.709 /\nGamma 2.4 fallback. "
              "Log/HDR:\nset the encoding.");
    EXPECT_EQ(wrapStatusText(encodingStatusText(3, nullptr)),
              "Manual: DaVinci Wide Gamut /\nIntermediate");
    EXPECT_EQ(encodingStatusText(5, nullptr), "Manual: ACEScg / linear AP1");
    // A negative code reads as code 0.
    EXPECT_EQ(encodingStatusText(-4, nullptr), "Manual: Rec.709 / Gamma 2.4");

    EncodingState const refused =
        decideEncoding(styleCore, nativeConfig, "davinci_intermediate_widegamut");
    std::string const wrapped = wrapStatusText(encodingStatusText(7, &refused));
    // The name has 30 characters, so it is split after 28 and "ut" starts the next line, which
    // goes on filling with words.
    EXPECT_NE(wrapped.find("\ndavinci_intermediate_widegam\nut. Choose a supported\n"),
              std::string::npos)
        << wrapped;
}

TEST(StatusText, WrapEdgeCases) {
    EXPECT_EQ(wrapStatusText(std::string(60, 'a')),
              std::string(28, 'a') + "\n" + std::string(28, 'a') + "\n" + std::string(4, 'a'));
    // An existing newline is kept, and so is the space after it; only a space where the wrap
    // itself breaks is dropped, as the next check shows.
    EXPECT_EQ(wrapStatusText("ab\n cd"), "ab\n cd");
    EXPECT_EQ(wrapStatusText(std::string(28, 'a') + " b"), std::string(28, 'a') + "\nb");
    EXPECT_EQ(wrapStatusText(""), "");
}

} // namespace
} // namespace corvane
