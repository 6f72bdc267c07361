/*
 * Turns the command line into one Options value, or throws a UsageError that says what to type
 * instead. A single pass over the arguments stores values and notes which commands were asked for,
 * with small parsers checking numbers, rectangles and sizes as they are met. Whatever depends on
 * several options waits until the pass is over: the host's style, then its configuration, then the
 * colourspace names, then the choice of one command and its files. That order matters, because
 * later steps read what earlier ones stored.
 */
#include "tools/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>

#include "tools/colourspace.h"

namespace corvane::tool {

namespace {

// from_chars ignores the locale, so 0.5 keeps its point everywhere, and it skips no leading space
// or plus sign. The end check refuses leftovers: in 0.5x reading stops at x. isfinite refuses inf
// and nan, which from_chars would accept.
bool parseDouble(std::string const& text, double& value) {
    if (text.empty()) return false;
    auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Reads decimal whole numbers only: 12.5 stops at the point and fails, and a number too large for
// an int fails through ec. Callers check their own range afterwards.
bool parseInt(std::string const& text, int& value) {
    if (text.empty()) return false;
    auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Keeps empty parts, and gives at least one part even for empty text, so callers may read parts[0]
// unchecked. "4," gives "4" and "", and the empty second part is then refused by the number
// parsers.
std::vector<std::string> split(std::string const& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t const at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// Takes the short name or the full OFX name and returns the full one, which is the form the host
// situation stores. Both are matched letter for letter.
std::string styleName(std::string const& text) {
    static std::map<std::string, std::string> const shortNames{
        {"none", "OfxImageEffectColourManagementNone"},
        {"basic", "OfxImageEffectColourManagementBasic"},
        {"core", "OfxImageEffectColourManagementCore"},
        {"full", "OfxImageEffectColourManagementFull"},
        {"ocio", "OfxImageEffectColourManagementOCIO"},
    };
    if (auto const it = shortNames.find(text); it != shortNames.end()) return it->second;
    // The map is keyed by short name, so full names are looked for among its values.
    for (auto const& [shortName, full] : shortNames)
        if (text == full) return full;
    throw UsageError("unknown --host-style '" + text +
                     "': use none, basic, core, full or ocio (or the OFX style name)");
}

void parseScale(std::string const& text, HostSituation& host) {
    std::vector<std::string> const parts = split(text, ',');
    double x = 0.0;
    double y = 0.0;
    bool ok = parts.size() <= 2 && parseDouble(parts[0], x);
    // One number serves both axes: 0.5 gives 0.5 and 0.5, while 0.5,0.25 overwrites y below.
    y = x;
    if (ok && parts.size() == 2) ok = parseDouble(parts[1], y);
    if (!ok || !(x > 0.0) || !(y > 0.0) || x > 1.0 || y > 1.0)
        throw UsageError("bad --render-scale '" + text +
                         "': use S or SX,SY with each above 0 and at most 1, like 0.5");
    // host is written only once both numbers have passed.
    host.renderScaleX = x;
    host.renderScaleY = y;
}

// The corners are whole pixels, so 0,0,100,50 is 100 wide and 50 high. Equal edges would make an
// empty rectangle and are refused along with reversed ones. Negative corners are allowed.
Rect parseRect(std::string const& text, std::string const& option) {
    std::vector<std::string> const parts = split(text, ',');
    int v[4] = {0, 0, 0, 0};
    bool ok = parts.size() == 4;
    // ok guards the loop as well, so parts is not indexed unless it has four entries, and reading
    // stops at the first bad number.
    for (std::size_t i = 0; ok && i < 4; ++i)
        ok = parseInt(parts[i], v[i]);
    if (!ok || v[0] >= v[2] || v[1] >= v[3])
        throw UsageError("bad " + option + " '" + text +
                         "': use X1,Y1,X2,Y2 in pixels (y upwards, X2 and Y2 exclusive) with "
                         "X1 < X2 and Y1 < Y2");
    return Rect{v[0], v[1], v[2], v[3]};
}

// The first number goes into both w and h before a second one is looked for, so 512 means 512x512
// and 640x360 replaces h. w and h are the caller's own variables and may already be changed when
// this throws. least is the caller's lower limit: 16 for the demo scene, 1 for tiles.
void parseSize(std::string const& text, std::string const& option, int& w, int& h, int least) {
    std::vector<std::string> const parts = split(text, 'x');
    bool ok = parts.size() <= 2 && parseInt(parts[0], w);
    h = w;
    if (ok && parts.size() == 2) ok = parseInt(parts[1], h);
    if (!ok || w < least || h < least || w > 32768 || h > 32768)
        throw UsageError("bad " + option + " '" + text + "': use WxH (or one number for both), " +
                         "each from " + std::to_string(least) + " to 32768, like 512x512");
}

// A --set or --key value must name the parameter before '='; said here, before the files are
// counted, so that "--set palette" is not mistaken for a missing file.
std::string const& assignment(std::string const& text, std::string const& option,
                              char const* shape) {
    // Only the first = counts here, so a value may hold more of them, and an empty value such as
    // NAME= passes. The argument itself is returned, so the caller must copy it while its string
    // still lives, as push_back does in the same statement.
    std::size_t const eq = text.find('=');
    if (eq == std::string::npos)
        throw UsageError(option + " " + text + " has no value: use " + option + " " +
                         (text.empty() ? std::string("NAME") : text) + "=" + shape +
                         " (--list-params lists every parameter and its values)");
    if (eq == 0)
        throw UsageError(option + " " + text + " names no parameter: use " + option + " NAME" +
                         text + " (--list-params lists every parameter)");
    return text;
}

AlphaState parsePremult(std::string const& text) {
    if (text == "premultiplied") return AlphaState::premultiplied;
    if (text == "unpremultiplied") return AlphaState::unpremultiplied;
    if (text == "opaque") return AlphaState::opaque;
    throw UsageError("bad --premult '" + text + "': use premultiplied, unpremultiplied or opaque");
}

// The code of a colourspace name when it is one of the seven and no --colorconfig may name it
// otherwise; nothing when a configuration is to say. Throws UsageError for a name that is
// neither native nor can be in a configuration.
std::optional<int> nativeUnlessConfigured(std::string const& name, std::string const& option,
                                          Options const& options) {
    // Who names a colourspace is settled in order. With --colorconfig the configuration decides,
    // even for a native name. With only OCIO set, a native name wins and any other is left to the
    // configuration. With neither, an unknown name can have no meaning and is an error. An empty
    // result therefore means that the name still has to be found in the configuration.
    if (options.colourConfig) return std::nullopt;
    if (std::optional<int> const code = encodingForName(name)) return code;
    if (!options.configEnvironment.empty()) return std::nullopt;
    throw UsageError("unknown " + option + " '" + name + "': use one of " + nativeNameList() +
                     ", or give --colorconfig FILE to name a colourspace of an OpenColorIO "
                     "configuration");
}

// Checks the combinations no single option can judge, so it must run after configEnvironment and
// the host style are filled in. OCIO set in the environment is no conflict with --host-style none;
// only options given on the command line are.
void checkColourConfig(Options const& options) {
    if (options.display && !options.view)
        throw UsageError("--display '" + *options.display +
                         "' needs --view VIEW too: one of that display's views in the "
                         "OpenColorIO configuration");
    if (options.view && !options.display)
        throw UsageError("--view '" + *options.view +
                         "' needs --display DISPLAY too: the display of the OpenColorIO "
                         "configuration it belongs to");
    if (options.display && options.outputColourspaceName)
        throw UsageError("give either --output-colourspace or --display and --view, not both");
    if (options.display && !options.colourConfig && options.configEnvironment.empty())
        throw UsageError("--display and --view need an OpenColorIO configuration: give "
                         "--colorconfig FILE or set OCIO");
    if ((options.display || options.colourConfig) && unmanaged(options.host))
        throw UsageError("--colorconfig, --display and --view need colour management; "
                         "--host-style none converts nothing");
}

} // namespace

// Later single values replace earlier ones, while --set, --key and file names pile up in the order
// given. An error in any argument ends the whole parse, even after --help.
Options parseOptions(std::vector<std::string> const& args) {
    Options options;
    // No arguments gives the defaults, not the error about missing files.
    if (args.empty()) return options;
    std::vector<std::string> files;
    // One flag for each command but render; they are counted after the loop to refuse two at once.
    // sheetLayout is no command: it notes that a layout option was seen, which is accepted only
    // together with --sheet.
    bool listParams = false;
    bool help = false;
    bool version = false;
    bool demo = false;
    bool icon = false;
    bool verify = false;
    bool sheet = false;
    bool sheetLayout = false;
    // Held back from options.host until the loop is done, because the default configuration
    // depends on the final style, wherever --host-style stands on the line.
    std::optional<std::string> style;
    std::optional<std::string> config;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // Whatever is not a long option comes through here: file names, a lone -, -h, and --
        // itself.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0 || arg == "--") {
            if (arg == "--") {
                // After -- the rest are file names, so a file called --odd.exr can still be given.
                for (++i; i < args.size(); ++i)
                    files.push_back(args[i]);
                break;
            }
            // A lone - is too short for this test and is kept as a file name; -x is refused.
            if (arg.size() > 1 && arg[0] == '-' && arg != "-h")
                throw UsageError("unknown option '" + arg + "'; see --help");
            if (arg == "-h") {
                help = true;
                continue;
            }
            files.push_back(arg);
            continue;
        }
        std::optional<std::string> inlineValue;
        // Cutting at the first = leaves later ones in the value: --set=gain=2 becomes --set with
        // gain=2. File names holding = were dealt with above and stay whole.
        if (std::size_t const eq = arg.find('='); eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        // Without an inline value, a call takes the next argument and moves i past it, so a branch
        // must call this once and keep the result. The next argument is taken whatever it looks
        // like, which lets --window -10,0,20,20 work.
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value; see --help");
            return args[++i];
        };
        // Refuses --quiet=yes and the like, where the value would otherwise be dropped unnoticed.
        auto flag = [&]() {
            if (inlineValue) throw UsageError(arg + " takes no value");
        };
        if (arg == "--help") {
            flag();
            help = true;
        } else if (arg == "--version") {
            flag();
            version = true;
        } else if (arg == "--list-params") {
            flag();
            listParams = true;
        } else if (arg == "--demo") {
            demo = true;
            options.demoFolder = value();
            // The empty check catches --demo= and an empty shell variable.
            if (options.demoFolder.empty()) throw UsageError("--demo needs an output folder");
        } else if (arg == "--icon") {
            icon = true;
            options.iconPath = value();
            if (options.iconPath.empty()) throw UsageError("--icon needs an output file");
        } else if (arg == "--verify") {
            verify = true;
            options.verifyPattern = value();
            if (options.verifyPattern.empty()) throw UsageError("--verify needs a file or pattern");
        } else if (arg == "--sheet") {
            sheet = true;
            options.sheetPath = value();
            if (options.sheetPath.empty()) throw UsageError("--sheet needs an output file");
        } else if (arg == "--columns") {
            // The text is kept in a variable because the error message needs it after the value
            // has been used up.
            std::string const text = value();
            if (!parseInt(text, options.sheetColumns) || options.sheetColumns < 1 ||
                options.sheetColumns > 64)
                throw UsageError("bad --columns '" + text + "': use a count from 1 to 64");
            sheetLayout = true;
        } else if (arg == "--tile-width") {
            std::string const text = value();
            if (!parseInt(text, options.sheetTileWidth) || options.sheetTileWidth < 16 ||
                options.sheetTileWidth > 4096)
                throw UsageError("bad --tile-width '" + text +
                                 "': use a width in pixels from 16 to 4096");
            sheetLayout = true;
        } else if (arg == "--crop") {
            // arg is passed along so that the message names the right option, as --window shares
            // this parser.
            options.sheetCrop = parseRect(value(), arg);
            sheetLayout = true;
        } else if (arg == "--demo-size") {
            parseSize(value(), arg, options.demoWidth, options.demoHeight, 16);
        } else if (arg == "--bundle") {
            options.bundle = value();
        } else if (arg == "--set") {
            options.sets.push_back(assignment(value(), arg, "VALUE"));
        } else if (arg == "--key") {
            // Only the NAME= part is checked here; the T:V list is stored as typed.
            options.keys.push_back(assignment(value(), arg, "T:V[,T:V...]"));
        } else if (arg == "--frames") {
            options.frames = value();
        } else if (arg == "--host-style") {
            style = styleName(value());
        } else if (arg == "--host-config") {
            config = value();
        } else if (arg == "--input-colourspace" || arg == "--input-colorspace" ||
                   arg == "--host-colourspace" || arg == "--host-colorspace") {
            // The name is only kept here; its meaning depends on --colorconfig, which may come
            // later on the line.
            options.inputColourspace = value();
        } else if (arg == "--output-colourspace" || arg == "--output-colorspace") {
            options.outputColourspaceName = value();
        } else if (arg == "--colorconfig" || arg == "--colourconfig") {
            options.colourConfig = value();
            if (options.colourConfig->empty())
                throw UsageError("--colorconfig needs an OpenColorIO configuration file");
        } else if (arg == "--display") {
            options.display = value();
        } else if (arg == "--view") {
            options.view = value();
        } else if (arg == "--render-scale") {
            parseScale(value(), options.host);
        } else if (arg == "--pixel-aspect") {
            std::string const text = value();
            double aspect = 0.0;
            if (!parseDouble(text, aspect) || !(aspect > 0.0) || aspect > 100.0)
                throw UsageError("bad --pixel-aspect '" + text +
                                 "': use a number above 0 and at most 100, like 2");
            options.host.pixelAspect = aspect;
        } else if (arg == "--premult") {
            options.host.premult = parsePremult(value());
        } else if (arg == "--window") {
            options.host.window = parseRect(value(), arg);
        } else if (arg == "--tile") {
            parseSize(value(), arg, options.host.tileWidth, options.host.tileHeight, 1);
        } else if (arg == "--timings") {
            flag();
            options.timings = true;
        } else if (arg == "--quiet") {
            flag();
            options.quiet = true;
        } else if (arg == "--skip-existing") {
            flag();
            options.skipExisting = true;
        } else if (arg == "--png-compression") {
            std::string const text = value();
            if (!parseInt(text, options.pngCompression) || options.pngCompression < 0 ||
                options.pngCompression > 9)
                throw UsageError("bad --png-compression '" + text +
                                 "': use a zlib level from 0 (fastest, largest) to 9 (smallest)");
        } else if (arg == "--threads") {
            std::string const text = value();
            int count = 0;
            if (!parseInt(text, count) || count < 1 || count > 4096)
                throw UsageError("bad --threads '" + text + "': use a count from 1 to 4096");
            options.threads = count;
        } else if (arg == "--depth") {
            std::string const text = value();
            options.depth = parseSampleType(text);
            // An empty result means the word is no known depth. Whether the output format can hold
            // the depth is not decided here.
            if (!options.depth)
                throw UsageError("bad --depth '" + text + "': use 8, 10, 16, half or float");
        } else {
            throw UsageError("unknown option '" + arg + "'; see --help");
        }
    }

    // These steps must keep their order: unmanaged reads the style, so the style comes first, and
    // checkColourConfig needs both the style and the environment.
    options.host.style = style.value_or("OfxImageEffectColourManagementFull");
    // A --host-config given by the user holds for every style, even none. Left out, a managed host
    // reports the native configuration and an unmanaged one keeps the field's default.
    if (config)
        options.host.config = *config;
    else if (!unmanaged(options.host))
        options.host.config = nativeConfig;
    char const* const environment = std::getenv("OCIO");
    // getenv returns null for an unset variable; that and an empty one both end as an empty
    // string, meaning no configuration.
    options.configEnvironment = environment ? environment : "";
    checkColourConfig(options);
    if (options.inputColourspace) {
        // A host without colour management reports the name as given; otherwise it is one of
        // the seven, under its native name, unless a configuration names it.
        if (unmanaged(options.host))
            options.host.colourspace = *options.inputColourspace;
        else if (std::optional<int> const code = nativeUnlessConfigured(
                     *options.inputColourspace, "--input-colourspace", options))
            options.host.colourspace = nativeName(*code);
    }
    // outputColourspace stays empty for a name the configuration must resolve;
    // outputColourspaceName keeps it.
    if (options.outputColourspaceName)
        options.outputColourspace =
            nativeUnlessConfigured(*options.outputColourspaceName, "--output-colourspace", options);

    // Adding the flags finds combinations: --help with --version gives 2 and is refused, and 0
    // leaves rendering as the default.
    int const commands = (help ? 1 : 0) + (version ? 1 : 0) + (listParams ? 1 : 0) +
                         (demo ? 1 : 0) + (icon ? 1 : 0) + (verify ? 1 : 0) + (sheet ? 1 : 0);
    if (commands > 1)
        throw UsageError("--help, --version, --list-params, --demo, --icon, --verify and --sheet "
                         "cannot be combined");
    if (sheetLayout && !sheet)
        throw UsageError("--columns, --tile-width and --crop lay out a --sheet; give --sheet OUT "
                         "IMAGE LABEL... with them");
    // Help and version ignore file names; the branches below check them.
    if (help) {
        options.command = Command::help;
    } else if (version) {
        options.command = Command::version;
    } else if (sheet) {
        options.command = Command::sheet;
        // An odd count leaves the last name without a partner: a.png A b.png reports b.png.
        if (files.empty() || files.size() % 2 != 0)
            throw UsageError(files.empty() ? "--sheet needs pictures: IMAGE LABEL [IMAGE LABEL...]"
                                           : "--sheet takes IMAGE LABEL pairs; '" + files.back() +
                                                 "' has no label");
        // Even positions are images and odd ones their labels; the even count checked above keeps
        // i + 1 in range.
        for (std::size_t i = 0; i < files.size(); i += 2)
            options.sheetPictures.push_back({files[i], files[i + 1]});
    } else if (listParams || demo || icon || verify) {
        // Exactly one of the four is set here, so the last branch can only be verify.
        options.command = listParams ? Command::listParams
                          : demo     ? Command::demo
                          : icon     ? Command::icon
                                     : Command::verify;
        // Where these commands need a path, it came as the option's value, so a loose file name
        // has no use and is refused rather than ignored.
        if (!files.empty())
            throw UsageError(std::string(listParams ? "--list-params"
                                         : demo     ? "--demo"
                                         : icon     ? "--icon"
                                                    : "--verify") +
                             " takes no input or output file; got '" + files.front() + "'");
    } else {
        options.command = Command::render;
        // Exactly two are needed: none, one and more than two each get their own message.
        if (files.size() != 2)
            throw UsageError(files.empty()       ? "give an input and an output file; see --help"
                             : files.size() == 1 ? "give an output file after '" + files[0] + "'"
                                                 : "too many file arguments: "
                                                   "give one input and one output");
        options.input = files[0];
        options.output = files[1];
    }
    return options;
}

// The text is a raw string, so quotes and backslashes stand as they are and line breaks are
// printed; only a closing parenthesis followed by a double quote would end it early. Nothing ties
// it to parseOptions, so a changed option, range or default must be edited here too.
std::string usageText() {
    return R"(corvane-render: render image files through the Talvik Corvane OFX plug-in

Usage:
  corvane-render [options] INPUT OUTPUT
  corvane-render [options] in.####.exr out.####.exr --frames 1-240
  corvane-render --list-params
  corvane-render --demo OUTDIR
  corvane-render --verify out.####.exr --frames 1-240
  corvane-render --sheet OUT.png IMAGE LABEL [IMAGE LABEL...]

Files: OpenEXR (.exr), TIFF (.tif, .tiff), PNG (.png), JPEG (.jpg, .jpeg) and DPX (.dpx).
A run of '#' (or %04d) in a name is the frame number, zero-padded to its length;
%% is a literal '%'.

Parameters (names and values as --list-params prints them):
  --set NAME=VALUE          a value: number, on/off, option label or index, text
  --key NAME=T:V[,T:V...]   keyframes of an animating parameter (linear in between)
  --list-params             print every parameter the plug-in describes and exit

Frames:
  --frames LIST             frames to render: 1-240, 1,5,9, 1-100x2; without it a
                            sequence renders every input frame found on disk
  --verify PATTERN          read every frame of PATTERN (those of --frames, else all
                            on disk) in full and name each missing or unreadable one;
                            exit 1 if any is
  --timings                 print the milliseconds each frame took to render (not to
                            read or write) at the end: median, min and max
  --quiet                   no progress line, no notes, not the plug-in's own
                            first-render line and not OpenImageIO's debug lines
  --skip-existing           leave the outputs that already exist and read in full
                            alone (for a re-run after a failure); render the rest

Colour (the tool is a colour-managed host, style full with the native configuration):
  --input-colourspace NAME  what the input is, one of the seven native colourspaces
                            (alias --host-colourspace); without it: the file's ICC
                            profile, colorInteropID, chromaticities, DPX transfer or
                            oiio:ColorSpace (another colourspace than the seven is
                            converted through lin_rec2020 and back), else the format's
                            convention: float/half EXR, float TIFF and HDR
                            lin_rec709_srgb; 8/16-bit PNG, JPEG, TIFF srgb_display;
                            DPX rec1886_rec709_display
  --output-colourspace NAME what to write; without it the input's colourspace when the
                            output holds that kind of data (scene-linear into float
                            formats, display-referred into integer ones), else the
                            output format's convention as above
  The seven: rec1886_rec709_display, srgb_display, lin_rec709_srgb,
  davinci_intermediate_widegamut, ACEScct, ACEScg, lin_rec2020.
  "space" starts at Auto and follows the input; --set space=... overrides it.
  --colorconfig FILE        an OpenColorIO configuration (else the one the OCIO
                            environment variable names): the two options above and a
                            file's tag may then name any of its colourspaces, aliases
                            or roles (from --colorconfig before the seven, from OCIO
                            after them; a tag that is one of the seven stays that);
                            such a file is converted to lin_rec2020 with OpenColorIO,
                            rendered as that, and converted back after
  --display D --view V      write through display D's view V of the configuration
                            (--display sRGB --view Filmic: an HDR frame into a PNG)

Host situation:
  --host-style STYLE        colour management: full (default), core, basic, ocio, or
                            none (no colourspace reported, the output not converted)
  --host-config NAME        configuration reported (default with a style: the native one);
                            where the plug-in's space then stays at an encoding instead
                            of Auto (basic, another configuration), the input is converted
                            into that encoding for the render and the output back
  --render-scale S[,SY]     proxy render: the input is resized by S (0 < S <= 1)
  --pixel-aspect A          pixel aspect ratio (default: the file's)
  --premult MODE            premultiplied, unpremultiplied or opaque (default: the file's)
  --window X1,Y1,X2,Y2      render window in pixels (y upwards); the rest stays black
  --tile WxH                render the window tile by tile, like a tiling host

Output:
  --depth D                 8, 10, 16, half or float (default: 16-bit TIFF/PNG,
                            8-bit JPEG, 10-bit DPX, EXR as the input or float);
                            EXR takes half or float, TIFF 8, 16 or float, PNG 8 or 16,
                            JPEG 8, DPX 8, 10 or 16
  --png-compression N       zlib level of PNG outputs, 0 (stored) to 9 (smallest and
                            slowest); default 1, fast

Other:
  --threads N               at most N threads for reading, writing and OpenImageIO
                            (default: the processors this process may run on, as
                            taskset or a Slurm allocation leaves them); the plug-in
                            keeps its own rule of up to 8 render threads
  --bundle PATH             the TalvikCorvane.ofx.bundle (or its .ofx) to load; without
                            it: run from a build tree, that build's bundle; otherwise the
                            one installed beside this program's prefix, then each folder
                            of OFX_PLUGIN_PATH, then /usr/OFX/Plugins
  --demo OUTDIR             render the neon demo scene with every palette and write
                            the source, each result and a labelled contact sheet
  --demo-size WxH           size of the demo scene (default 960x540)
  --icon FILE.png           render the bundle's 128 x 128 icon from the demo scene
  --sheet OUT.png           write the images given as IMAGE LABEL pairs side by side,
                            each labelled, as an 8-bit sRGB contact sheet (each image
                            read in its colourspace, as an input is)
  --columns N               pictures in a row of the sheet (default 4)
  --tile-width W            width of each picture on the sheet (default 400)
  --crop X1,Y1,X2,Y2        put only this part of each image on the sheet (pixels,
                            y upwards, as --window)
  --version, --help
)";
}

} // namespace corvane::tool
