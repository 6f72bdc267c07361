/*
 * Turns the colour-management strings of a host into an encoding code with an explanation, into an
 * ordered list of colourspaces to request, and into status text for display. Decisions and
 * requests share two gates: an exact token lookup that gives a code or -1, and a test of whether
 * the style accepts that code. The functions keep no state, so they can be called in any order.
 */
#include "encoding/colourspaces.h"

#include "encoding/names.h"

#include <algorithm>
#include <array>

namespace corvane {
namespace {

// Holds each of the seven codes once; a code left out would be requested only when it is the
// delivered one.
constexpr std::array<int, 7> preferenceOrder = {5, 3, 4, 2, 6, 0, 1};

constexpr char const* noNativeManagement =
    "This host has not supplied native timeline color management. Choose the encoding entering "
    "this node.";
constexpr char const* unsupportedConfig =
    "The host color configuration is not supported. Choose the encoding entering this node.";

} // namespace

int exactNativeEncoding(std::string const& name) {
    // The index is the code, so encodingTokens must stay in code order.
    for (int code = 0; code < encodingCount; ++code) {
        if (name == encodingTokens[code]) return code;
    }
    return -1;
}

bool isUnreportedColourspace(std::string const& name) {
    return name.empty() || name == "ofx_raw" || name == "Raw";
}

bool styleAccepts(std::string const& style, int code) {
    // Takes the -1 of a failed lookup as well, so callers may pass a lookup result straight in.
    if (code < 0 || code >= encodingCount) return false;
    if (style == styleFull) return true;
    if (style == styleCore) return code != encodingDavinciIntermediate;
    return false;
}

EncodingState fallbackEncoding(std::string const& colourspace) {
    std::string text = "Unreported input";
    if (!colourspace.empty()) text += " (" + colourspace + ")";
    text += ". Rec.709 / Gamma 2.4 fallback.";
    return {0, std::move(text)};
}

EncodingState decideEncoding(std::string const& style, std::string const& config,
                             std::string const& colourspace) {
    bool const unreported = isUnreportedColourspace(colourspace);
    if ((style.empty() || style == styleNone) && unreported &&
        (config.empty() || config == nativeConfig)) {
        return fallbackEncoding(colourspace);
    }
    // Catches the OCIO style, unknown styles, and an absent style that comes with a real
    // colourspace name or a foreign configuration.
    if (style != styleFull && style != styleCore && style != styleBasic) {
        return {-1, noNativeManagement};
    }
    if (config.empty()) {
        if (unreported) return fallbackEncoding(colourspace);
        return {-1, unsupportedConfig};
    }
    // Tested before the name, because the tokens are only matched under this configuration; even
    // an unreported colourspace is refused under another one.
    if (config != nativeConfig) return {-1, unsupportedConfig};
    int const code = exactNativeEncoding(colourspace);
    // Basic gets this far but styleAccepts refuses it every code, so it ends in the fallback or in
    // the error below.
    if (code >= 0 && styleAccepts(style, code)) {
        return {code, std::string("Host input: ") + encodingNames[code] + "."};
    }
    if (unreported) return fallbackEncoding(colourspace);
    // The name comes from the host, so at most 160 bytes of it enter the message.
    return {-1, "Unsupported Source encoding: " + colourspace.substr(0, 160) +
                    ". Choose a supported encoding or use a host color transform."};
}

std::string preferenceStyle(std::string const& instanceStyle, std::string const& hostStyle) {
    if (!instanceStyle.empty()) return instanceStyle;
    if (hostStyle == styleFull || hostStyle == styleOcio) return styleFull;
    if (hostStyle == styleCore) return styleCore;
    return {};
}

std::vector<std::string> preferredColourspaces(std::string const& style, std::string const& config,
                                               std::string const& colourspace) {
    std::vector<std::string> names;
    if ((style != styleFull && style != styleCore) || config != nativeConfig) return names;
    int const delivered = exactNativeEncoding(colourspace);
    // The delivered name leads and the loop then skips it, so no name appears twice. Under Core
    // with code 2 delivered, the codes come out as 2, 5, 4, 6, 0, 1.
    if (delivered >= 0 && styleAccepts(style, delivered))
        names.emplace_back(encodingTokens[delivered]);
    for (int code : preferenceOrder) {
        if (code == delivered || !styleAccepts(style, code)) continue;
        names.emplace_back(encodingTokens[code]);
    }
    return names;
}

std::string encodingStatusText(int space, EncodingState const* snapshot) {
    // Auto must be ruled out before the clamp, which would otherwise turn its 7 into 6.
    if (space != encodingAuto) {
        return std::string("Manual: ") + encodingNames[std::clamp(space, 0, encodingCount - 1)];
    }
    if (snapshot != nullptr) {
        return "Last check: " + snapshot->text + " Refresh after color changes.";
    }
    return "Auto uses host input. Unreported input: Rec.709 / Gamma 2.4 fallback. Log/HDR: set the "
           "encoding.";
}

std::string wrapStatusText(std::string const& text, std::size_t columns) {
    // Also keeps the division in the reserve below from dividing by zero.
    columns = std::max<std::size_t>(columns, 1);
    std::string out;
    out.reserve(text.size() + text.size() / columns + 1);
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (c == '\n') {
            out += c;
            column = 0;
        } else if (c == ' ' && column == 0) {
            out += c;
            column = 1;
        } else if (c == ' ') {
            std::size_t const next = text.find_first_of(" \n", i + 1);
            // Counts the space plus the word after it. For "ab cd" at column 2 that is 3: a width
            // of 5 keeps the space, a width of 4 puts a newline in its place.
            std::size_t const length = (next == std::string::npos ? text.size() : next) - i;
            if (column + length <= columns) {
                out += c;
                ++column;
            } else {
                out += '\n';
                column = 0;
            }
        } else {
            // Breaks only when another character follows, so a word that exactly fills the line
            // adds no newline at the end; "abcde" at width 2 gives "ab", "cd", "e".
            if (column == columns) {
                out += '\n';
                column = 0;
            }
            out += c;
            ++column;
        }
    }
    return out;
}

} // namespace corvane
