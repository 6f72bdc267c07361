// The command line of corvane-render: what to run, on which files, with which parameter values
// and in which host situation.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/image.h"
#include "tools/image_io.h"

namespace corvane::tool {

// A command line that cannot be run; the text says what is wrong and how to fix it.
class UsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

enum class Command { render, listParams, demo, icon, verify, sheet, help, version };

// The native OFX colour-management configuration the plug-in understands.
inline constexpr char const* nativeConfig = "ofx-native-v1.5_aces-v1.3_ocio-v2.3";

// What the host tells the plug-in about itself and the source, beyond the pixels.
struct HostSituation {
    std::string style;       // full OFX style name ("OfxImageEffectColourManagementFull"), or empty
    std::string config;      // colour-management configuration, or empty
    std::string colourspace; // the Source clip's colourspace, or empty: not reported
    double renderScaleX = 1.0;
    double renderScaleY = 1.0;
    std::optional<double> pixelAspect; // overrides the file's pixel aspect
    std::optional<AlphaState> premult; // overrides the file's alpha state
    std::optional<Rect> window;        // render window in pixels at the render scale
    int tileWidth = 0;                 // 0: render the window in one piece
    int tileHeight = 0;
};

struct Options {
    Command command = Command::help;
    std::string input; // image or sequence pattern
    std::string output;
    std::string demoFolder;
    std::string iconPath;      // --icon: where to write the bundle's icon
    std::string verifyPattern; // --verify: the frames to read back in full
    // --sheet OUT IMAGE LABEL...: the sheet to write, its pictures with their labels in order,
    // the layout (--columns, --tile-width) and the rectangle cut from each picture (--crop).
    std::string sheetPath;
    std::vector<std::array<std::string, 2>> sheetPictures;
    int sheetColumns = 4;
    int sheetTileWidth = 400;
    std::optional<Rect> sheetCrop;
    int demoWidth = 960;
    int demoHeight = 540;
    std::string bundle;            // empty: look in the usual places
    std::vector<std::string> sets; // "NAME=VALUE", in order given
    std::vector<std::string> keys; // "NAME=TIME:VALUE,...", in order given
    std::optional<std::string> frames;
    HostSituation host;
    // --input-colourspace as given (the Source clip's colourspace), and --output-colourspace
    // as an encoding code when it names one of the seven and no --colorconfig was given.
    std::optional<std::string> inputColourspace;
    std::optional<int> outputColourspace;
    std::optional<std::string> outputColourspaceName; // --output-colourspace as given
    // --colorconfig FILE, the OCIO environment variable at parse time (empty: unset), and
    // --display D --view V (both or neither).
    std::optional<std::string> colourConfig;
    std::string configEnvironment;
    std::optional<std::string> display;
    std::optional<std::string> view;
    bool timings = false;
    bool quiet = false;
    std::optional<SampleType> depth;
    int pngCompression = defaultPngCompression; // zlib level 0 to 9 of PNG outputs
    bool skipExisting = false;                  // leave outputs that already read in full alone
    std::optional<int> threads; // --threads: at most this many for the tool's own work
};

// Parses the arguments after the program name; no arguments at all ask for help. Options take their
// value as the next argument or after '=' ("--frames 1-10", "--frames=1-10"). The host is colour
// managed (style Full) unless --host-style says otherwise; style names may be short ("full",
// "core", "basic", "none", "ocio") or the full OFX names; a style other than none without
// --host-config reports the native configuration. A colourspace name is checked against the
// seven native names here unless an OpenColorIO configuration may name it (--colorconfig, or the
// OCIO environment variable), which the run checks once the configuration is loaded. Throws
// UsageError for unknown options, missing or malformed values (a --set or --key without NAME=),
// a --display without --view (or the reverse), a wrong number of file arguments for the
// command (--sheet takes IMAGE LABEL pairs), and --columns, --tile-width or --crop without --sheet.
Options parseOptions(std::vector<std::string> const& args);

// True when the host reports no colour management: the tool then neither tags the Source with
// the file's colourspace nor converts the output.
inline bool unmanaged(HostSituation const& host) {
    return host.style == "OfxImageEffectColourManagementNone";
}

// The text printed by --help.
std::string usageText();

} // namespace corvane::tool
