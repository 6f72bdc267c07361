/*
 * Checks how command-line arguments become an Options value, by calling parseOptions directly with
 * argument lists and without starting the program. Good lines are judged by the fields they fill,
 * bad ones by the UsageError text that usageError catches. Parsing also reads the OCIO environment
 * variable, which decides whether a colourspace name that is not native is refused or kept for
 * later, so two of the tests clear it first. None of the tests creates the files it names: input,
 * output and configuration are only text at this stage.
 */
#include "tools/options.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvane::tool {
namespace {

// Turns a refusal into its message, so that a table of mistakes can be checked by text alone.
// Arguments that parse give "(no error)", which contains none of the expected fragments and
// therefore fails the check with a readable reason. An exception of another type is not caught
// here and fails the test itself.
std::string usageError(std::vector<std::string> const& args) {
    try {
        parseOptions(args);
    } catch (UsageError const& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(OptionsTest, ARenderWithEveryHostSituation) {
    // The list mixes the two ways to give a value, as the next argument and after an equals sign.
    // Only the first equals sign separates option and value: "--set=mix=0.5" has to give
    // "mix=0.5", which is itself a name and a value. The two file arguments stand at opposite
    // ends, so options between them must not disturb which is input and which is output.
    Options const o = parseOptions({"in.####.exr",
                                    "--set",
                                    "palette=Synth Sunset",
                                    "--set=mix=0.5",
                                    "--key",
                                    "strength=1:0,10:2",
                                    "--frames",
                                    "1-10",
                                    "--host-style",
                                    "full",
                                    "--host-colourspace",
                                    "ACEScct",
                                    "--render-scale",
                                    "0.5",
                                    "--pixel-aspect=2",
                                    "--premult",
                                    "premultiplied",
                                    "--window",
                                    "0,0,64,32",
                                    "--tile",
                                    "16x8",
                                    "--timings",
                                    "--depth",
                                    "half",
                                    "out.####.exr"});
    EXPECT_EQ(o.command, Command::render);
    EXPECT_EQ(o.input, "in.####.exr");
    EXPECT_EQ(o.output, "out.####.exr");
    // Repeated --set options add up in the order given and stay unparsed text; the same holds for
    // the --key value below, whose frames and numbers are not split at this stage.
    EXPECT_EQ(o.sets, (std::vector<std::string>{"palette=Synth Sunset", "mix=0.5"}));
    EXPECT_EQ(o.keys, (std::vector<std::string>{"strength=1:0,10:2"}));
    EXPECT_EQ(o.frames, "1-10");
    // The short word "full" is stored as the complete OpenFX style name, the form in which the
    // default and an explicitly spelled style are stored too.
    EXPECT_EQ(o.host.style, "OfxImageEffectColourManagementFull");
    EXPECT_EQ(o.host.config, nativeConfig);
    EXPECT_EQ(o.host.colourspace, "ACEScct");
    // One number for --render-scale sets both axes; two numbers set them apart, as the defaults
    // test shows with "0.5,0.25".
    EXPECT_EQ(o.host.renderScaleX, 0.5);
    EXPECT_EQ(o.host.renderScaleY, 0.5);
    EXPECT_EQ(o.host.pixelAspect, 2.0);
    EXPECT_EQ(o.host.premult, AlphaState::premultiplied);
    // This has to be an ASSERT, since the next line dereferences the optional window and must not
    // run when it is empty.
    ASSERT_TRUE(o.host.window);
    EXPECT_EQ(edges(*o.host.window), edges(Rect{0, 0, 64, 32}));
    EXPECT_EQ(o.host.tileWidth, 16);
    EXPECT_EQ(o.host.tileHeight, 8);
    EXPECT_TRUE(o.timings);
    EXPECT_EQ(o.depth, SampleType::half);
}

// Where "not given" must differ from a value, the field is an optional and stays empty: both
// colourspaces, the pixel aspect and the window. The tile width uses 0 for the same purpose, which
// cannot clash with a real size because --tile refuses "0x5".
TEST(OptionsTest, DefaultsReportFullColourManagementWithTheNativeConfiguration) {
    Options const o = parseOptions({"a.png", "b.png"});
    EXPECT_EQ(o.host.style, "OfxImageEffectColourManagementFull");
    EXPECT_EQ(o.host.config, nativeConfig);
    EXPECT_EQ(o.host.colourspace, "");
    EXPECT_FALSE(o.inputColourspace);
    EXPECT_FALSE(o.outputColourspace);
    EXPECT_EQ(o.host.renderScaleX, 1.0);
    EXPECT_FALSE(o.host.pixelAspect);
    EXPECT_FALSE(o.host.window);
    EXPECT_EQ(o.host.tileWidth, 0);
    // Style none reports no configuration, and a colourspace exactly as given; an explicit
    // configuration is kept as given.
    Options const none =
        parseOptions({"--host-style", "none", "--host-colourspace", "Raw", "a.png", "b.png"});
    EXPECT_EQ(none.host.config, "");
    EXPECT_EQ(none.host.colourspace, "Raw");
    // Under colour management a colourspace goes by its native name, whatever it was called.
    EXPECT_EQ(
        parseOptions({"--input-colourspace", "ACES - ACEScg", "a.exr", "b.exr"}).host.colourspace,
        "ACEScg");
    // The native output colourspace is kept as a number, here reached through the alias "srgb".
    // The 1 is the place of srgb_display, counted from 0, in the list of names that the usage text
    // prints.
    EXPECT_EQ(parseOptions({"--output-colourspace=srgb", "a.exr", "b.exr"}).outputColourspace, 1);
    Options const other = parseOptions({"--host-style", "OfxImageEffectColourManagementCore",
                                        "--host-config", "studio-v2", "a.png", "b.png"});
    EXPECT_EQ(other.host.style, "OfxImageEffectColourManagementCore");
    EXPECT_EQ(other.host.config, "studio-v2");
    Options const scaled =
        parseOptions({"--render-scale", "0.5,0.25", "--tile", "64", "a.png", "b.png"});
    EXPECT_EQ(scaled.host.renderScaleY, 0.25);
    // A single --tile number makes a square tile, so "64" gives 64 by 64.
    EXPECT_EQ(scaled.host.tileHeight, 64);
}

TEST(OptionsTest, OtherCommands) {
    // These commands take no input and output pair, so the check that asks for an output file must
    // not apply to them. The mistakes test covers the opposite case, where a file is given to them
    // anyway.
    EXPECT_EQ(parseOptions({"--list-params", "--bundle", "x.ofx"}).command, Command::listParams);
    EXPECT_EQ(parseOptions({"--list-params", "--bundle", "x.ofx"}).bundle, "x.ofx");
    Options const demo = parseOptions({"--demo", "out", "--demo-size", "320x180"});
    EXPECT_EQ(demo.command, Command::demo);
    EXPECT_EQ(demo.demoFolder, "out");
    EXPECT_EQ(demo.demoWidth, 320);
    EXPECT_EQ(demo.demoHeight, 180);
    Options const icon = parseOptions({"--icon", "i.png"});
    EXPECT_EQ(icon.command, Command::icon);
    EXPECT_EQ(icon.iconPath, "i.png");
    Options const verify = parseOptions({"--verify", "out.####.exr", "--frames", "1-9"});
    EXPECT_EQ(verify.command, Command::verify);
    EXPECT_EQ(verify.verifyPattern, "out.####.exr");
    EXPECT_EQ(verify.frames, "1-9");
    EXPECT_EQ(parseOptions({"--threads", "3", "a.exr", "b.exr"}).threads, 3);
    // Without --threads the field stays empty, so code that reads it can tell "not chosen" from a
    // count; 0 cannot be given, as the mistakes test shows.
    EXPECT_FALSE(parseOptions({"a.exr", "b.exr"}).threads);
    // An empty command line asks for help and is no usage error, although a single file argument
    // is one.
    EXPECT_EQ(parseOptions({}).command, Command::help);
    EXPECT_EQ(parseOptions({"--help"}).command, Command::help);
    EXPECT_EQ(parseOptions({"--version"}).command, Command::version);
    EXPECT_NE(usageText().find("--host-colourspace"), std::string::npos);
    // The help names what a newcomer needs: every style, the seven colourspaces, the output
    // rule and where the bundle is looked for.
    for (char const* needed :
         {"full (default), core, basic, ocio, or\n                            none",
          "rec1886_rec709_display, srgb_display, lin_rec709_srgb,\n"
          "  davinci_intermediate_widegamut, ACEScct, ACEScg, lin_rec2020",
          "scene-linear into float", "OFX_PLUGIN_PATH, then /usr/OFX/Plugins",
          "--output-colourspace", "--input-colourspace"})
        EXPECT_NE(usageText().find(needed), std::string::npos) << needed;
}

// With a configuration the names are the configuration's to check, once it is loaded; without
// one they must be native names, as before.
TEST(OptionsTest, AnOpenColorIOConfigurationDefersTheNamesToIt) {
    ::unsetenv("OCIO");
    Options const o = parseOptions({"--colorconfig", "c.ocio", "--input-colourspace", "Filmic Log",
                                    "--output-colourspace", "sRGB", "a.exr", "b.png"});
    EXPECT_EQ(o.colourConfig, "c.ocio");
    EXPECT_EQ(o.inputColourspace, "Filmic Log");
    // The host's colourspace stays empty here because "Filmic Log" is not a native name and
    // nothing has loaded the configuration yet. Without a configuration the same field is filled
    // during parsing, as with "ACEScg" further down.
    EXPECT_EQ(o.host.colourspace, "");
    // "sRGB" would match a native alias, yet with --colorconfig it is kept as text and the native
    // number stays empty. An explicit configuration therefore takes the name before the native
    // list does.
    EXPECT_EQ(o.outputColourspaceName, "sRGB");
    EXPECT_FALSE(o.outputColourspace);
    Options const shown = parseOptions(
        {"--colorconfig", "c.ocio", "--display=sRGB", "--view", "Filmic", "a.exr", "b.png"});
    EXPECT_EQ(shown.display, "sRGB");
    EXPECT_EQ(shown.view, "Filmic");
    EXPECT_EQ(parseOptions({"--colourconfig=c.ocio", "a.exr", "b.exr"}).colourConfig, "c.ocio");
    // A configuration from the OCIO variable leaves native names native.
    ::setenv("OCIO", "studio.ocio", 1);
    Options const e = parseOptions({"--input-colourspace", "ACES - ACEScg", "--output-colourspace",
                                    "Filmic Log", "a.exr", "b.exr"});
    ::unsetenv("OCIO");
    // The variable's value has a field of its own, apart from colourConfig. The difference
    // matters: with OCIO, "ACES - ACEScg" still resolves to the native ACEScg, and only "Filmic
    // Log", which no native name matches, is kept as text.
    EXPECT_EQ(e.configEnvironment, "studio.ocio");
    EXPECT_EQ(e.host.colourspace, "ACEScg");
    EXPECT_FALSE(e.outputColourspace);
    EXPECT_EQ(e.outputColourspaceName, "Filmic Log");
    for (char const* needed : {"--colorconfig FILE", "--display D --view V", "OCIO"})
        EXPECT_NE(usageText().find(needed), std::string::npos) << needed;
}

TEST(OptionsTest, MistakesAreNamed) {
    ::unsetenv("OCIO");
    // With OCIO set, an unknown output name such as "LogC" would be kept for the configuration
    // instead of being refused, and the missing configuration of --display and --view would not be
    // reported. That is why the variable is cleared before the table runs.
    struct Case {
        std::vector<std::string> args;
        char const* says;
    };
    // Most rows start from the valid pair "a" and "b", so that the option under test is the only
    // thing wrong. Limits are tried just outside: 0 and 4097 for a thread count of 1 to 4096, and
    // a window from 5 to 5, which has no width. Each text is a fragment, which leaves the rest of
    // the wording free to change.
    Case const cases[] = {
        {{"a.exr"}, "give an output file"},
        {{"a.exr", "b.exr", "c.exr"}, "too many file arguments"},
        {{"--frobnicate", "a", "b"}, "unknown option '--frobnicate'"},
        {{"-x", "a", "b"}, "unknown option '-x'"},
        {{"a", "b", "--set"}, "--set needs a value"},
        {{"a", "b", "--host-style", "fancy"}, "use none, basic, core, full or ocio"},
        {{"a", "b", "--render-scale", "0"}, "bad --render-scale '0'"},
        {{"a", "b", "--render-scale", "2"}, "at most 1"},
        {{"a", "b", "--window", "0,0,10"}, "bad --window"},
        {{"a", "b", "--window", "5,0,5,10"}, "X1 < X2"},
        {{"a", "b", "--tile", "0x5"}, "bad --tile"},
        {{"a", "b", "--tile", "12by4"}, "bad --tile"},
        {{"a", "b", "--pixel-aspect", "-1"}, "bad --pixel-aspect"},
        {{"a", "b", "--premult", "yes"}, "bad --premult"},
        {{"a", "b", "--depth", "12"}, "bad --depth"},
        {{"a", "b", "--output-colourspace", "LogC"},
         "unknown --output-colourspace 'LogC': use one of rec1886_rec709_display, srgb_display"},
        {{"a", "b", "--input-colourspace", "P3-D65"}, "unknown --input-colourspace 'P3-D65'"},
        {{"a", "b", "--timings=1"}, "--timings takes no value"},
        {{"a", "b", "--output-colourspace", "Filmic Log"}, "or give --colorconfig FILE"},
        {{"a", "b", "--colorconfig", ""}, "--colorconfig needs an OpenColorIO configuration"},
        {{"a", "b", "--colorconfig", "c", "--display", "sRGB"}, "--display 'sRGB' needs --view"},
        {{"a", "b", "--colorconfig", "c", "--view", "Filmic"}, "--view 'Filmic' needs --display"},
        {{"a", "b", "--display", "sRGB", "--view", "Filmic"},
         "need an OpenColorIO configuration: give --colorconfig FILE or set OCIO"},
        {{"a", "b", "--colorconfig", "c", "--display", "sRGB", "--view", "Filmic",
          "--output-colourspace", "sRGB"},
         "not both"},
        {{"a", "b", "--colorconfig", "c", "--host-style", "none"},
         "need colour management; --host-style none converts nothing"},
        {{"--list-params", "a.exr"}, "takes no input or output file"},
        {{"--demo", "d", "--list-params"}, "cannot be combined"},
        {{"--verify", "o.#.exr", "--demo", "d"}, "cannot be combined"},
        {{"--verify", "o.#.exr", "extra.exr"}, "--verify takes no input or output file"},
        {{"--verify="}, "--verify needs a file or pattern"},
        {{"a", "b", "--threads", "0"}, "bad --threads '0': use a count from 1 to 4096"},
        {{"a", "b", "--threads", "two"}, "bad --threads 'two'"},
        {{"a", "b", "--threads", "4097"}, "bad --threads '4097'"},
    };
    for (Case const& c : cases) {
        std::string const message = usageError(c.args);
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
}

} // namespace
} // namespace corvane::tool
