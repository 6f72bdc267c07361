// corvane-render with an OpenColorIO configuration (Blender's, from Debian's blender-data): what
// it refuses before rendering, its conversions against oiiotool's on the same pixels, the
// render in linear Rec.2020, and the colourspace each output says it is in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "engine_reference.h"
#include "ocio_fixture.h"
#include "scratch_folder.h"
#include "tool_runner.h"
#include "tools/image_io.h"

namespace corvane::tool {
namespace {

using testing::blenderConfigPath;
using testing::ScratchFolder;
using testing::ToolResult;

// Sets an environment variable for the programs one test starts, and unsets it after.
class ScopedEnvironment {
public:
    ScopedEnvironment(char const* name, std::string const& value) : name_(name) {
        ::setenv(name, value.c_str(), 1);
    }
    ScopedEnvironment(ScopedEnvironment const&) = delete;
    ScopedEnvironment& operator=(ScopedEnvironment const&) = delete;
    ~ScopedEnvironment() { ::unsetenv(name_); }

private:
    char const* name_;
};

class OcioRenderTest : public ::testing::Test {
protected:
    ScratchFolder folder;

    void SetUp() override {
        CORVANE_NEED_BLENDER_CONFIG();
        ::unsetenv("OCIO");
    }
    ToolResult run(std::vector<std::string> args, bool quiet = true) {
        args.insert(args.begin(), {"--bundle", CORVANE_BUNDLE_PATH});
        if (quiet) args.insert(args.begin(), "--quiet");
        return testing::runProgram(CORVANE_RENDER_PATH, args, folder.path().string());
    }
    std::vector<std::string> withConfig(std::vector<std::string> args) {
        args.insert(args.begin(), {"--colorconfig", blenderConfigPath});
        return args;
    }
    std::string file(std::string const& name) const { return folder.file(name); }

    // A float EXR of the ramp picture (to 16, or to 1 for encoded colourspaces), alpha 0.5 in
    // the top row unless `opaque`.
    std::string rampFile(std::string const& name, float top, bool opaque = false) {
        ImageFile image;
        image.pixels = testing::rampPicture(top);
        image.displayWindow = image.pixels.bounds;
        image.alpha = opaque ? AlphaState::opaque : AlphaState::premultiplied;
        writeImage(file(name), image, SampleType::float32);
        return file(name);
    }
};

TEST_F(OcioRenderTest, WhatCannotBeConvertedStopsTheRunBeforeAnythingRenders) {
    std::string const in = rampFile("in.exr", 16.0f);
    std::string const out = file("out.exr");
    struct Case {
        std::vector<std::string> args;
        char const* says;
    };
    Case const cases[] = {
        {{"--colorconfig", file("absent.ocio"), in, out},
         "cannot load the OpenColorIO configuration"},
        {{"--colorconfig", file("absent.ocio"), in, out}, "(--colorconfig): no such file"},
        {withConfig({"--input-colourspace", "Nonesuch", in, out}),
         "unknown --input-colourspace 'Nonesuch': it is no colourspace, alias or role of the "
         "OpenColorIO configuration"},
        {withConfig({"--output-colourspace", "Nonesuch", in, out}),
         "(Linear, Raw, Linear ACES, Linear ACEScg"},
        {withConfig({"--display", "sRGB", in, out}), "--display 'sRGB' needs --view VIEW"},
        {withConfig({"--view", "Filmic", in, out}), "--view 'Filmic' needs --display"},
        {withConfig({"--display", "sRGB", "--view", "DCI", in, out}),
         "unknown --view 'DCI' of the display 'sRGB'"},
        {withConfig({"--display", "Rec.2100", "--view", "Filmic", in, out}),
         "unknown --display 'Rec.2100'"},
        {{"--display", "sRGB", "--view", "Filmic", in, out},
         "need an OpenColorIO configuration: give --colorconfig FILE or set OCIO"},
        {withConfig(
             {"--display", "sRGB", "--view", "Filmic", "--output-colourspace", "sRGB", in, out}),
         "not both"},
        {withConfig({"--input-colourspace", "Non-Color", in, out}),
         "is the data colourspace 'Non-Color'"},
        {{"--input-colourspace", "Filmic Log", in, out},
         "or give --colorconfig FILE to name a colourspace of an OpenColorIO configuration"},
    };
    for (Case const& c : cases) {
        ToolResult const r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.says;
    }
}

// The OCIO variable names a configuration as --colorconfig does, but only for what the seven
// native names do not: a broken setting never stops a run that needs none.
TEST_F(OcioRenderTest, TheOcioVariableIsLoadedOnlyWhenANameNeedsIt) {
    std::string const in = rampFile("in.exr", 16.0f);
    {
        ScopedEnvironment const broken("OCIO", file("absent.ocio"));
        ToolResult const native = run({"--set", "mix=0", in, file("native.exr")});
        EXPECT_EQ(native.exitCode, 0) << native.err;
        ToolResult const named = run({"--input-colourspace", "Filmic Log", in, file("named.exr")});
        EXPECT_EQ(named.exitCode, 2);
        EXPECT_NE(named.err.find("(the OCIO environment variable): no such file"),
                  std::string::npos)
            << named.err;
    }
    ScopedEnvironment const blender("OCIO", blenderConfigPath);
    // "sRGB" is a native name and Blender's: from the variable the native name comes first.
    ToolResult const r = run(
        {"--input-colourspace", "sRGB", "--output-colourspace", "Filmic Log", in, file("out.exr")},
        false);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("as srgb_display (as given), writing"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("as 'Filmic Log' of the OpenColorIO configuration"), std::string::npos)
        << r.err;
}

// Through an identity render (Mix 0) the tool's conversion into linear Rec.2020 and out of it
// is all that happens to the pixels: it must give what oiiotool's conversion from the one
// colourspace to the other gives. The largest difference of each case is printed.
TEST_F(OcioRenderTest, ThroughMixZeroTheOutputIsOiiotoolsConversion) {
    CORVANE_NEED_OIIOTOOL();
    std::string const linear = rampFile("linear.exr", 16.0f);
    std::string const encoded = rampFile("encoded.exr", 1.0f);
    struct Case {
        std::string input; // the file
        std::vector<std::string> tool;
        std::vector<std::string> oiiotool;
        // Like for like 2e-6; a native input against Blender's "Linear", whose white differs
        // from D65 by 2e-4, within 3e-4.
        float tolerance = 2e-6f;
    };
    Case const cases[] = {
        {linear,
         {"--input-colourspace", "Linear ACES", "--output-colourspace", "Linear ACEScg"},
         {"--colorconvert:unpremult=1", "Linear ACES", "Linear ACEScg"}},
        {linear,
         {"--input-colourspace", "Linear", "--output-colourspace", "Filmic Log"},
         {"--colorconvert:unpremult=1", "Linear", "Filmic Log"}},
        {encoded,
         {"--input-colourspace", "Filmic Log", "--output-colourspace", "XYZ"},
         {"--colorconvert:unpremult=1", "Filmic Log", "XYZ"}},
        {encoded,
         {"--input-colourspace", "sRGB", "--output-colourspace", "Linear ACES"},
         {"--colorconvert:unpremult=1", "sRGB", "Linear ACES"}},
        {linear,
         {"--input-colourspace", "Linear ACEScg", "--display", "sRGB", "--view", "Filmic"},
         {"--ociodisplay:from=Linear ACEScg:unpremult=1", "sRGB", "Filmic"}},
        {linear,
         {"--display", "sRGB", "--view", "Filmic"},
         {"--ociodisplay:from=Linear:unpremult=1", "sRGB", "Filmic"},
         3e-4f},
    };
    for (Case const& c : cases) {
        std::vector<std::string> args = withConfig(c.tool);
        args.insert(args.end(), {"--set", "mix=0", "--depth", "float", c.input, file("tool.exr")});
        ToolResult const r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string said;
        ImageFile const theirs =
            testing::oiiotoolConvert(c.input, c.oiiotool, folder.path().string(), said);
        ImageFile const mine = readImage(file("tool.exr"));
        std::string const label = c.oiiotool[0] + " " + c.oiiotool[1] + " " + c.oiiotool[2];
        ASSERT_EQ(mine.pixels.pixels.size(), theirs.pixels.pixels.size()) << label << said;
        float const worst = testing::largestDifference(mine.pixels, theirs.pixels);
        std::cout << "[ oiiotool ] corvane-render " << label << ": largest difference " << worst
                  << "\n";
        EXPECT_LE(worst, c.tolerance) << label;
    }
}

// HDR into a 16-bit PNG through Blender's Filmic view: the codes oiiotool writes, within one.
TEST_F(OcioRenderTest, AFilmicViewOfAnHdrFrameWritesOiiotoolsPngCodes) {
    CORVANE_NEED_OIIOTOOL();
    std::string const in = rampFile("hdr.exr", 16.0f, true);
    ToolResult const r =
        run(withConfig({"--input-colourspace", "Linear", "--display", "sRGB", "--view", "Filmic",
                        "--set", "mix=0", in, file("tool.png")}),
            false);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(
        r.err.find("writing '" + file("tool.png") +
                   "' as 'Filmic sRGB' (the display 'sRGB', view 'Filmic') of the OpenColorIO "
                   "configuration '" +
                   blenderConfigPath + "' (as given)"),
        std::string::npos)
        << r.err;
    ToolResult const o =
        testing::runProgram(testing::oiiotoolPath(),
                            {"--colorconfig", blenderConfigPath, in, "--ociodisplay:from=Linear",
                             "sRGB", "Filmic", "-d", "uint16", "-o", file("oiiotool.png")},
                            folder.path().string());
    ASSERT_EQ(o.exitCode, 0) << o.err;
    ImageFile const mine = readImage(file("tool.png"));
    ImageFile const theirs = readImage(file("oiiotool.png"));
    ASSERT_EQ(mine.pixels.pixels.size(), theirs.pixels.pixels.size());
    float const worst = testing::largestDifference(mine.pixels, theirs.pixels) * 65535.0f;
    std::cout << "[ oiiotool ] 16-bit PNG through sRGB / Filmic: largest difference " << worst
              << " codes\n";
    EXPECT_LE(worst, 1.0f + 1e-3f);
    EXPECT_EQ(mine.metadata.getString("oiio:ColorSpace"), "Filmic sRGB");
}

// Blender's "Linear" is linear Rec.709: read as that and rendered as linear Rec.2020 it must
// come out as the native lin_rec709_srgb render does, within the 2e-4 by which Blender's
// white differs from D65 (see the configuration's own tests). Had the plug-in been told another
// colourspace than the pixels it was given, the glow would differ by far more.
TEST_F(OcioRenderTest, TheRenderSeesLinearRec2020) {
    writeImage(file("scene.exr"), testing::demoSceneFile(96, 54));
    ToolResult const viaConfig =
        run(withConfig({"--input-colourspace", "Linear", "--output-colourspace", "Linear",
                        file("scene.exr"), file("config.exr")}),
            false);
    ASSERT_EQ(viaConfig.exitCode, 0) << viaConfig.err;
    EXPECT_NE(viaConfig.err.find("rendered as lin_rec2020 by its aces_interchange role 'Linear "
                                 "ACES' and a matrix"),
              std::string::npos)
        << viaConfig.err;
    ToolResult const native = run({file("scene.exr"), file("native.exr")});
    ASSERT_EQ(native.exitCode, 0) << native.err;
    ToolResult const wrong =
        run({"--set", "space=Linear / Rec.2020", file("scene.exr"), file("wrong.exr")});
    ASSERT_EQ(wrong.exitCode, 0) << wrong.err;
    FloatImage const expected = readImage(file("native.exr")).pixels;
    EXPECT_LE(testing::largestDifference(readImage(file("config.exr")).pixels, expected), 1e-3f);
    EXPECT_GT(testing::largestDifference(readImage(file("wrong.exr")).pixels, expected), 1e-2f);
}

TEST_F(OcioRenderTest, OutputsSayWhichColourspaceOfTheConfigurationTheyAreIn) {
    std::string const in = rampFile("in.exr", 16.0f);
    // A linear colourspace stays in a float file and is named in colorInteropID; the native
    // chromaticities, which would say Rec.2020, are not written.
    ToolResult const exr =
        run(withConfig({"--input-colourspace", "Linear ACES", in, file("aces.exr")}), false);
    ASSERT_EQ(exr.exitCode, 0) << exr.err;
    EXPECT_NE(exr.err.find("writing '" + file("aces.exr") +
                           "' as 'Linear ACES' of the OpenColorIO configuration '" +
                           blenderConfigPath + "' (as the input)"),
              std::string::npos)
        << exr.err;
    ImageFile const aces = readImage(file("aces.exr"));
    EXPECT_EQ(aces.metadata.getString("colorInteropID"), "Linear ACES");
    EXPECT_FALSE(aces.metadata.getFloats("chromaticities"));
    // ... and goes into an integer file by the format's convention instead.
    ToolResult const png =
        run(withConfig({"--input-colourspace", "Linear ACES", in, file("aces.png")}), false);
    ASSERT_EQ(png.exitCode, 0) << png.err;
    EXPECT_NE(png.err.find("' as srgb_display (by the convention of integer PNG)"),
              std::string::npos)
        << png.err;
    // A log colourspace stays in a PNG, whose oiio:ColorSpace names it; read back with the
    // configuration it is known again, without it refused.
    ToolResult const log =
        run(withConfig({"--input-colourspace", "Filmic Log", in, file("log.png")}));
    ASSERT_EQ(log.exitCode, 0) << log.err;
    EXPECT_EQ(readImage(file("log.png")).metadata.getString("oiio:ColorSpace"), "Filmic Log");
    ToolResult const again = run(withConfig({file("log.png"), file("again.exr")}), false);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.err.find("as 'Filmic Log' of the OpenColorIO configuration '" +
                             blenderConfigPath + "' (from oiio:ColorSpace \"Filmic Log\";"),
              std::string::npos)
        << again.err;
    // A DPX names it in its description, with the transfer "User defined".
    ASSERT_EQ(run(withConfig({"--input-colourspace", "Filmic Log", in, file("log.dpx")})).exitCode,
              0);
    ImageFile const dpx = readImage(file("log.dpx"));
    EXPECT_EQ(dpx.metadata.getString("ImageDescription"), "Filmic Log");
    EXPECT_EQ(dpx.metadata.getString("dpx:Transfer"), "User defined");
    ToolResult const dpxAgain = run(withConfig({file("log.dpx"), file("dpx.exr")}), false);
    ASSERT_EQ(dpxAgain.exitCode, 0) << dpxAgain.err;
    EXPECT_NE(dpxAgain.err.find("as 'Filmic Log' of the OpenColorIO configuration '" +
                                blenderConfigPath + "' (from ImageDescription \"Filmic Log\";"),
              std::string::npos)
        << dpxAgain.err;
    ToolResult const unknown = run({file("log.png"), file("unknown.exr")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("the colourspace \"Filmic Log\""), std::string::npos) << unknown.err;
}

} // namespace
} // namespace corvane::tool
