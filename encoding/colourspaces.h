// The colour-management decisions behind "Auto": pure functions of the strings a host reports
// (style, configuration, Source colourspace). The shell reads the strings and calls these.
#pragma once

#include <string>
#include <vector>

namespace corvane {

// The one configuration whose colourspace names are understood.
inline constexpr char const* nativeConfig = "ofx-native-v1.5_aces-v1.3_ocio-v2.3";

inline constexpr char const* styleNone = "OfxImageEffectColourManagementNone";
inline constexpr char const* styleBasic = "OfxImageEffectColourManagementBasic";
inline constexpr char const* styleCore = "OfxImageEffectColourManagementCore";
inline constexpr char const* styleFull = "OfxImageEffectColourManagementFull";
inline constexpr char const* styleOcio = "OfxImageEffectColourManagementOCIO";

// An encoding decision: `code` 0 to 6, or -1 when no encoding can be used; `text` explains it.
struct EncodingState {
    int code = -1;
    std::string text;
};

// The code whose colourspace token equals `name` exactly (case-sensitive), or -1.
int exactNativeEncoding(std::string const& name);

// True for the colourspaces that mean "not reported": "", "ofx_raw" and "Raw".
bool isUnreportedColourspace(std::string const& name);

// Whether a host under `style` may deliver encoding `code`: Full all seven, Core all but
// DaVinci Intermediate (3), every other style none.
bool styleAccepts(std::string const& style, int code);

// Code 0 with "Unreported input[ (colourspace)]. Rec.709 / Gamma 2.4 fallback.".
EncodingState fallbackEncoding(std::string const& colourspace);

// The decision for a Source clip from the instance's style and configuration and the clip's
// colourspace (empty strings for anything the host did not answer).
EncodingState decideEncoding(std::string const& style, std::string const& config,
                             std::string const& colourspace);

// The style used for clip preferences when the instance reports none: the host's own style,
// with Full and OCIO read as Full and Core as Core; anything else stays empty.
std::string preferenceStyle(std::string const& instanceStyle, std::string const& hostStyle);

// The colourspace names to ask the host for, in order: the delivered one first when the style
// accepts it, then codes 5, 3, 4, 2, 6, 0, 1 as accepted. Empty unless the style is Full or Core
// and the configuration is the native one.
std::vector<std::string> preferredColourspaces(std::string const& style, std::string const& config,
                                               std::string const& colourspace);

// The "Input check" text before wrapping: "Manual: <name>" for codes 0 to 6 (any other value but
// 7 is clamped into 0..6), for Auto the snapshot text when `snapshot` is given, else the policy.
std::string encodingStatusText(int space, EncodingState const* snapshot);

// Wraps text over its bytes into lines of at most `columns` characters: words move whole to the
// next line (the space at a break is dropped), a longer word is cut every `columns` characters.
// A count of 0 wraps as 1.
std::string wrapStatusText(std::string const& text, std::size_t columns = 28);

} // namespace corvane
