// corvane-render as a colour-managed host: which colourspace it reports for a file, and in which
// it writes the result, checked through the program on files written here.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <utility>

#include "engine_reference.h"
#include "look/params.h"
#include "scratch_folder.h"
#include "tool_runner.h"
#include "tools/colourspace.h"
#include "tools/foreign_colourspace.h"
#include "tools/icc_profile.h"
#include "tools/image_io.h"

namespace corvane::tool {
namespace {

using testing::ScratchFolder;
using testing::ToolResult;

// A small HDR scene: the demo scene, linear Rec.709, with highlights well above 1.
ImageFile linearScene() {
    return testing::demoSceneFile(96, 54);
}

// The engine's render of `source` with "space" set to `space`.
FloatImage engineRender(FloatImage source, int space) {
    // Parameters other than "space" keep their defaults here, so a program run compared with this
    // render must leave the rest unset too. The codes used in these tests are 0 for Rec.709 /
    // Gamma 2.4, 2 for Linear / Rec.709, 4 for ACEScct / AP1 and 5 for ACEScg.
    Params params;
    params.space = space;
    return testing::engineRender(std::move(source), params);
}

// Counts the pixels that differ, by index. Unequal bounds record a failure but do not stop the
// count, so equally sized images at different positions still fail the test. Unequal sizes return
// the sum of both, which is above zero even when one image is empty: 0 and 5 pixels give 5.
std::size_t differingPixels(FloatImage const& a, FloatImage const& b) {
    EXPECT_EQ(edges(a.bounds), edges(b.bounds));
    if (a.pixels.size() != b.pixels.size()) return a.pixels.size() + b.pixels.size();
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        n += sameBits(a.pixels[i], b.pixels[i]) ? 0 : 1;
    return n;
}

// The IEC 61966-2-1 encoding, in double precision.
double srgbEncode(double v) {
    // Negative values take the straight segment too, so std::pow is not given a negative base,
    // which would yield NaN. An input of -0.1 gives -1.292, and the caller clamps that to 0.
    if (v <= 0.0031308) return 12.92 * v;
    return 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// GoogleTest builds a new fixture for each test, so each has its own scratch folder and names such
// as "in.exr" can be reused between tests without meeting.
class ColourManagementTest : public ::testing::Test {
protected:
    ScratchFolder folder;

    // Puts the options ahead of the caller's arguments: {in, out} becomes --quiet --bundle <path>
    // in out. Tests that look for the tool's notes in stderr must pass quiet as false.
    ToolResult run(std::vector<std::string> args, bool quiet = true) {
        args.insert(args.begin(), {"--bundle", CORVANE_BUNDLE_PATH});
        if (quiet) args.insert(args.begin(), "--quiet");
        return testing::runProgram(CORVANE_RENDER_PATH, args, folder.path().string());
    }
    std::string file(std::string const& name) const { return folder.file(name); }
};

TEST_F(ColourManagementTest, ALinearExrRendersAsLinearRec709WithoutBeingTold) {
    // The same render is reached in three ways: with the space named, with it left to the tool,
    // and by calling the engine with code 2. All three must agree bit for bit.
    writeImage(file("in.exr"), linearScene());
    ToolResult const told =
        run({"--set", "space=Linear / Rec.709", file("in.exr"), file("told.exr")});
    ASSERT_EQ(told.exitCode, 0) << told.err;
    // Runs without --quiet, because the note about the assumed colourspace is checked below.
    ToolResult const guessed = run({file("in.exr"), file("auto.exr")}, false);
    ASSERT_EQ(guessed.exitCode, 0) << guessed.err;
    ImageFile const a = readImage(file("auto.exr"));
    EXPECT_EQ(differingPixels(a.pixels, readImage(file("told.exr")).pixels), 0u);
    EXPECT_EQ(differingPixels(a.pixels, engineRender(linearScene().pixels, 2)), 0u);
    EXPECT_EQ(a.metadata.getString("colorInteropID"), "lin_rec709_scene");
    // One line says what was assumed, and the run does not report a still as "frame 0".
    EXPECT_NE(guessed.err.find("as lin_rec709_srgb ("), std::string::npos) << guessed.err;
    EXPECT_EQ(guessed.err.find("frame 0"), std::string::npos) << guessed.err;
    // --quiet silences the note and the plug-in's own first-render line alike.
    EXPECT_EQ(told.err, "");
}

TEST_F(ColourManagementTest, AnAcescgExrRendersAsAcescgByNameOrByChromaticities) {
    // The pixels are the same in both files and only the marking differs: a name in one, primaries
    // in the other. One expected image therefore serves for both.
    ImageFile byName = linearScene();
    byName.metadata.setString("colorInteropID", "lin_ap1_scene");
    writeImage(file("name.exr"), byName);
    ImageFile byChroma = linearScene();
    // The eight numbers are x, y pairs for red, green, blue and white, here the AP1 primaries with
    // the ACES white point.
    byChroma.metadata.setFloats(
        "chromaticities", {0.713f, 0.293f, 0.165f, 0.830f, 0.128f, 0.044f, 0.32168f, 0.33767f});
    writeImage(file("chroma.exr"), byChroma);
    FloatImage const expected = engineRender(linearScene().pixels, 5);
    // If codes 5 and 2 rendered this scene alike, the comparisons below would pass even for a tool
    // that ignored the marking.
    ASSERT_GT(differingPixels(expected, engineRender(linearScene().pixels, 2)), 0u);
    for (char const* name : {"name", "chroma"}) {
        ToolResult const r =
            run({file(std::string(name) + ".exr"), file(std::string(name) + "-out.exr")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ImageFile const out = readImage(file(std::string(name) + "-out.exr"));
        EXPECT_EQ(differingPixels(out.pixels, expected), 0u) << name;
        // The output carries the name even where the input was marked by chromaticities alone.
        EXPECT_EQ(out.metadata.getString("colorInteropID"), "lin_ap1_scene") << name;
    }
}

TEST_F(ColourManagementTest, AnEightBitSrgbPngThroughMixZeroKeepsItsCodes) {
    ImageFile source;
    source.pixels = FloatImage::filled(Rect{0, 0, 16, 16});
    for (std::size_t i = 0; i < source.pixels.pixels.size(); ++i) {
        // The 16 x 16 image has 256 pixels and the multipliers 1, 7 and 31 are odd, so each colour
        // channel takes each code from 0 to 255 exactly once. Pixel 37 has green 37 * 7 = 259,
        // which wraps to code 3. A single code that shifted would show up as a differing pixel.
        auto const code = [&](std::size_t k) { return static_cast<float>((i * k) % 256) / 255.0f; };
        source.pixels.pixels[i] = Pixel{code(1), code(7), code(31), 1.0f};
    }
    source.displayWindow = source.pixels.bounds;
    writeImage(file("in.png"), source, SampleType::uint8);
    ToolResult const r = run({"--set", "mix=0", "--depth", "8", file("in.png"), file("out.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Both sides are read back from 8-bit files, so codes are compared with codes, not with the
    // floats that existed before quantization.
    EXPECT_EQ(differingPixels(readImage(file("out.png")).pixels, readImage(file("in.png")).pixels),
              0u);
}

TEST_F(ColourManagementTest, ExrInPngOutHoldsTheSrgbEncodingOfTheLinearResult) {
    writeImage(file("in.exr"), linearScene());
    // The same input is rendered twice and only the output format differs. The EXR keeps the
    // linear values, from which the values expected in the PNG are computed.
    ASSERT_EQ(run({file("in.exr"), file("linear.exr")}).exitCode, 0);
    ToolResult const r = run({file("in.exr"), file("out.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    FloatImage const linear = readImage(file("linear.exr")).pixels;
    ImageFile const png = readImage(file("out.png"));
    EXPECT_EQ(png.metadata.getString("oiio:ColorSpace"), "sRGB");
    // Both images are walked with one index below, so their bounds must match first.
    ASSERT_EQ(edges(png.pixels.bounds), edges(linear.bounds));
    double worst = 0.0;
    std::size_t bright = 0;
    for (std::size_t i = 0; i < linear.pixels.size(); ++i) {
        Pixel const& l = linear.pixels[i];
        Pixel const& e = png.pixels.pixels[i];
        float const in[3] = {l.r, l.g, l.b};
        float const out[3] = {e.r, e.g, e.b};
        for (int c = 0; c < 3; ++c) {
            // An integer file holds only 0 to 1, so the expected value is clamped in the same way.
            // A highlight of 4.0 encodes to about 1.82 and is expected as 1.0.
            double const want = std::clamp(srgbEncode(in[c]), 0.0, 1.0);
            worst = std::max(worst, std::fabs(want - out[c]));
            // Counts channel values rather than pixels, so a white highlight adds three.
            bright += in[c] > 1.0f ? 1 : 0;
        }
    }
    // Allows an error of one 16-bit step. Linear 0.5 encodes to 0.735357, which is 48191.6 steps,
    // so code 48192 passes and code 48190 does not.
    EXPECT_LE(worst * 65535.0, 1.0);
    // The scene has highlights above 1, which the 16-bit range clips.
    EXPECT_GT(bright, 0u);
}

TEST_F(ColourManagementTest, AColourspaceTheSevenNamesCannotExpressFailsBeforeRendering) {
    // Chromaticities whose red and green coincide give no colourspace at all.
    ImageFile ap0 = linearScene();
    ap0.metadata.setFloats("chromaticities", {0.7347f, 0.2653f, 0.7347f, 0.2653f, 0.0001f, -0.077f,
                                              0.32168f, 0.33767f});
    writeImage(file("ap0.exr"), ap0);
    writeImage(file("in.exr"), linearScene());
    struct Case {
        std::vector<std::string> args;
        char const* says;
    };
    Case const cases[] = {
        {{file("ap0.exr"), file("out.exr")}, "chromaticities 0.7347 0.2653"},
        {{"--input-colourspace", "LogC3", file("in.exr"), file("out.exr")}, "'LogC3'"},
    };
    for (Case const& c : cases) {
        ToolResult const r = run(c.args, false);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("rec1886_rec709_display, srgb_display, lin_rec709_srgb, "
                             "davinci_intermediate_widegamut, ACEScct, ACEScg, lin_rec2020"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("first completed render"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(file("out.exr")));
    }
    EXPECT_NE(run({file("ap0.exr"), file("out.exr")}).err.find("--input-colourspace"),
              std::string::npos);
    // Told what the file is, the tool renders it.
    EXPECT_EQ(run({"--input-colourspace", "ACEScg", file("ap0.exr"), file("out.exr")}).exitCode, 0);
}

TEST_F(ColourManagementTest, AHostWithoutColourManagementAndAManualSpaceKeepTheirMeaning) {
    writeImage(file("in.exr"), linearScene());
    // No colour management: the plug-in falls back to Rec.709 / Gamma 2.4 and the pixels are
    // written as rendered.
    ASSERT_EQ(run({"--host-style", "none", file("in.exr"), file("none.exr")}).exitCode, 0);
    // Code 0 is expected although the file is linear, because without colour management the
    // plug-in is not told so.
    EXPECT_EQ(
        differingPixels(readImage(file("none.exr")).pixels, engineRender(linearScene().pixels, 0)),
        0u);
    // A manual choice wins over Auto.
    ASSERT_EQ(run({"--set", "space=ACEScct / AP1", file("in.exr"), file("manual.exr")}).exitCode,
              0);
    // Code 4 is expected in place of the 2 that Auto would pick for this file.
    EXPECT_EQ(differingPixels(readImage(file("manual.exr")).pixels,
                              engineRender(linearScene().pixels, 4)),
              0u);
}

TEST_F(ColourManagementTest, AHostThatLeavesSpaceAtAnEncodingRendersAsTheManagedHostDoes) {
    // Style basic, and style full with a configuration the plug-in does not know, leave "space"
    // at Rec.709 / Gamma 2.4 instead of Auto: the tool renders in that encoding, converting in
    // and out, so the output is the managed render's up to the float rounding of the two extra
    // conversions (a few parts in 10^7 of each value; the pixels read in the wrong encoding were
    // off by up to 0.56 here). The highlight shoulder is off: a display-referred encoding rolls
    // the added light off towards 1.0 instead of 6.0, which is the plug-in's look for such an
    // encoding, not a colour error.
    writeImage(file("in.exr"), linearScene());
    ImageFile wide = linearScene();
    wide.metadata.setString("colorInteropID", "lin_ap1_scene");
    writeImage(file("wide.exr"), wide);
    ImageFile display = linearScene();
    convertColourspace(display, 2, 1, FileFormat::png);
    writeImage(file("display.png"), display, SampleType::uint16);
    struct Case {
        char const* input;
        std::vector<std::string> host;
    };
    Case const cases[] = {
        {"in.exr", {"--host-style", "basic"}},
        {"in.exr", {"--host-config", "studio-config-v9"}},
        {"wide.exr", {"--host-style", "basic"}},
        {"display.png", {"--host-style", "basic"}},
    };
    for (Case const& c : cases) {
        std::string const input = file(c.input);
        std::string const ext = std::filesystem::path(c.input).extension().string();
        std::string const managed = file(std::string("managed-") + c.input);
        ASSERT_EQ(run({"--set", "shoulder=0", input, managed}).exitCode, 0);
        std::vector<std::string> args = c.host;
        args.insert(args.end(), {"--set", "shoulder=0"});
        std::string const hosted = file("hosted" + ext);
        args.insert(args.end(), {input, hosted});
        ToolResult const r = run(args, false);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("leaves the plug-in's space at \"Rec.709 / Gamma 2.4\", not Auto"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("into rec1886_rec709_display for the render"), std::string::npos)
            << r.err;
        ImageFile const want = readImage(managed);
        ImageFile const got = readImage(hosted);
        ASSERT_EQ(got.pixels.pixels.size(), want.pixels.pixels.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < want.pixels.pixels.size(); ++i) {
            Pixel const& a = got.pixels.pixels[i];
            Pixel const& b = want.pixels.pixels[i];
            for (auto [x, y] : {std::pair{a.r, b.r}, {a.g, b.g}, {a.b, b.b}, {a.a, b.a}})
                worst = std::max(worst, std::fabs(static_cast<double>(x) - y) /
                                            std::max(1.0, std::fabs(static_cast<double>(y))));
        }
        // A 16-bit PNG holds the managed render to half a code either way.
        double const bound = ext == ".png" ? 1.0 / 65535.0 : 1e-5;
        EXPECT_LE(worst, bound) << c.input << " " << c.host[0] << " " << c.host[1];
    }
    // A scene-referred input under a display-referred space is said to render with that look,
    // and the manual space of the input's encoding renders as the managed host, bit for bit.
    ToolResult const noted =
        run({"--host-style", "basic", file("in.exr"), file("look.exr")}, false);
    ASSERT_EQ(noted.exitCode, 0) << noted.err;
    EXPECT_NE(noted.err.find("--set space=\"Linear / Rec.709\""), std::string::npos) << noted.err;
    ASSERT_EQ(run({file("in.exr"), file("managed-look.exr")}).exitCode, 0);
    ASSERT_EQ(run({"--host-style", "basic", "--set", "space=Linear / Rec.709", file("in.exr"),
                   file("manual-look.exr")})
                  .exitCode,
              0);
    EXPECT_EQ(differingPixels(readImage(file("manual-look.exr")).pixels,
                              readImage(file("managed-look.exr")).pixels),
              0u);
}

TEST_F(ColourManagementTest, OutputColourspaceConvertsTheLinearResult) {
    writeImage(file("in.exr"), linearScene());
    ASSERT_EQ(run({file("in.exr"), file("linear.exr")}).exitCode, 0);
    ASSERT_EQ(
        run({"--output-colourspace", "lin_rec2020", file("in.exr"), file("wide.exr")}).exitCode, 0);
    ImageFile const wide = readImage(file("wide.exr"));
    FloatImage const linear = readImage(file("linear.exr")).pixels;
    // BT.2087: Rec.709 (1, 0, 0) is (0.6274, 0.0691, 0.0164) in Rec.2020.
    double worst = 0.0;
    // Only red is compared, using the first row of the Rec.709 to Rec.2020 matrix. Its
    // coefficients sum to 1, so neutral pixels keep their value.
    for (std::size_t i = 0; i < linear.pixels.size(); ++i) {
        Pixel const& l = linear.pixels[i];
        Pixel const& w = wide.pixels.pixels[i];
        double const r = 0.6274039 * l.r + 0.32928303 * l.g + 0.043313067 * l.b;
        // The error is absolute for magnitudes up to 1 and relative above: a red of 0.1 may be off
        // by 1e-5, a red of 4 by 4e-5. This suits float highlights, whose rounding error grows
        // with the value.
        worst = std::max(worst, std::fabs(r - w.r) / std::max(1.0, std::fabs(r)));
    }
    EXPECT_LT(worst, 1e-5);
    EXPECT_EQ(wide.metadata.getString("colorInteropID"), "lin_rec2020_scene");
    std::optional<std::vector<float>> const chroma = wide.metadata.getFloats("chromaticities");
    // The optional must hold a value before it is dereferenced below, hence the fatal assertion.
    ASSERT_TRUE(chroma);
    // The first number is the x of the red primary, 0.708 in Rec.2020. The chromaticities must
    // describe the converted pixels, not the Rec.709 input.
    EXPECT_NEAR((*chroma)[0], 0.708f, 1e-6f);
}

TEST_F(ColourManagementTest, AnExrWithChromaticitiesOfItsOwnRendersInRec2020AndKeepsThem) {
    // Rec.709 primaries adapted to a D50 white, as Blender's studio light city.exr carries them.
    std::vector<float> const d50{0.648447f, 0.330877f,  0.321187f, 0.597894f,
                                 0.155901f, 0.0660563f, 0.345708f, 0.358541f};
    ImageFile source = linearScene();
    source.metadata.setFloats("chromaticities", d50);
    writeImage(file("d50.exr"), source);
    ToolResult const r = run({file("d50.exr"), file("out.exr")}, false);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("as linear light with the chromaticities 0.6484 0.3309"),
              std::string::npos)
        << r.err;
    // The plug-in renders the pixels converted into linear Rec.2020, and the result is converted
    // back.
    Chromaticities c{};
    for (std::size_t i = 0; i < 8; ++i)
        c[i] = static_cast<double>(d50[i]);
    Matrix3 const m = toRec2020Matrix(c);
    Matrix3 const back = inverse(m);
    auto times = [](Matrix3 const& k, Pixel const& p) {
        auto row = [&](std::size_t i) {
            return static_cast<float>(k[i] * p.r + k[i + 1] * p.g + k[i + 2] * p.b);
        };
        return Pixel{row(0), row(3), row(6), p.a};
    };
    FloatImage wide = linearScene().pixels;
    for (Pixel& p : wide.pixels)
        p = times(m, p);
    FloatImage const rendered = engineRender(std::move(wide), 6);
    ImageFile const out = readImage(file("out.exr"));
    ASSERT_EQ(out.pixels.pixels.size(), rendered.pixels.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < rendered.pixels.size(); ++i) {
        Pixel const want = times(back, rendered.pixels[i]);
        Pixel const& got = out.pixels.pixels[i];
        for (auto [w, g] : {std::pair{want.r, got.r}, {want.g, got.g}, {want.b, got.b}})
            worst = std::max(worst, std::fabs(static_cast<double>(w - g)) /
                                        std::max(1.0, std::fabs(static_cast<double>(w))));
    }
    EXPECT_LT(worst, 1e-4);
    EXPECT_FALSE(out.metadata.contains("colorInteropID"));
    EXPECT_EQ(out.metadata.getFloats("chromaticities"), d50);
}

TEST_F(ColourManagementTest, BlendersCityStudioLightRenders) {
    std::string const city = "/usr/share/blender/datafiles/studiolights/world/city.exr";
    if (!std::filesystem::exists(city)) GTEST_SKIP() << "blender-data is not installed";
    ToolResult const r = run({city, file("city.exr")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readImage(file("city.exr")).metadata.getFloats("chromaticities"),
              readHeader(city).metadata.getFloats("chromaticities"));
}

// Adobe RGB (1998): its primaries and white, and its gamma 563/256; the matrix from its light to
// Rec.2020's through Lindbloom's published RGB to XYZ matrices of both (D65).
constexpr Chromaticities adobeRgb{0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.3290};
constexpr double adobeGamma = 563.0 / 256.0;
Matrix3 adobeToRec2020() {
    Matrix3 const adobeToXyz{0.5767309, 0.1855540, 0.1881852, 0.2973769, 0.6273491,
                             0.0752741, 0.0270343, 0.0706872, 0.9911085};
    Matrix3 const rec2020ToXyz{0.6369580, 0.1446169, 0.1688810, 0.2627002, 0.6779981,
                               0.0593017, 0.0000000, 0.0280727, 1.0609851};
    return multiply(inverse(rec2020ToXyz), adobeToXyz);
}

// A photograph-like picture of Adobe RGB codes with the profile embedded.
ImageFile adobePhotograph() {
    ImageFile photo;
    photo.pixels = FloatImage::filled(Rect{0, 0, 48, 32});
    photo.displayWindow = photo.pixels.bounds;
    for (std::size_t i = 0; i < photo.pixels.pixels.size(); ++i) {
        auto code = [&](std::size_t k) { return static_cast<float>((i * k) % 97) / 96.0f; };
        photo.pixels.pixels[i] = Pixel{code(1), code(5), code(13), 1.0f};
    }
    photo.metadata.setBytes("ICCProfile",
                            matrixCurveProfile(adobeRgb, adobeGamma, "Adobe RGB (1998)"));
    return photo;
}

TEST_F(ColourManagementTest, AnAdobeRgbPhotographRendersThroughItsProfileAndComesBackAdobeRgb) {
    ImageFile const photo = adobePhotograph();
    writeImage(file("adobe.png"), photo, SampleType::uint16);
    writeImage(file("adobe.jpg"), photo, SampleType::uint8);
    ToolResult const r = run({file("adobe.png"), file("out.png")}, false);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(
        r.err.find("reading '" + file("adobe.png") + "' as the ICC profile \"Adobe RGB (1998)\""),
        std::string::npos)
        << r.err;
    // The plug-in renders the photograph's light in Rec.2020; the result goes back to Adobe RGB.
    Matrix3 const m = adobeToRec2020();
    Matrix3 const back = inverse(m);
    auto light = [](float code) { return std::pow(static_cast<double>(code), adobeGamma); };
    FloatImage wide = readImage(file("adobe.png")).pixels;
    for (Pixel& p : wide.pixels) {
        double const l[3] = {light(p.r), light(p.g), light(p.b)};
        auto row = [&](std::size_t i) {
            return static_cast<float>(m[i] * l[0] + m[i + 1] * l[1] + m[i + 2] * l[2]);
        };
        p = Pixel{row(0), row(3), row(6), p.a};
    }
    FloatImage const rendered = engineRender(std::move(wide), 6);
    ImageFile const out = readImage(file("out.png"));
    ASSERT_EQ(out.pixels.pixels.size(), rendered.pixels.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < rendered.pixels.size(); ++i) {
        Pixel const& p = rendered.pixels[i];
        Pixel const& o = out.pixels.pixels[i];
        double const got[3] = {light(o.r), light(o.g), light(o.b)};
        for (std::size_t row = 0; row < 3; ++row) {
            double const want = std::clamp(
                back[row * 3] * p.r + back[row * 3 + 1] * p.g + back[row * 3 + 2] * p.b, 0.0, 1.0);
            worst = std::max(worst, std::fabs(want - got[row]));
        }
    }
    // A profile stores its colorants and white adaptation as s15Fixed16 numbers (steps of
    // 1.5e-5); through two profiles and the PCS that is the published matrix to about 2e-4.
    EXPECT_LT(worst, 5e-4);
    // Tagged as Adobe RGB in every way a reader looks: the same profile, no sRGB claim.
    EXPECT_EQ(out.metadata.getBytes("ICCProfile"), photo.metadata.getBytes("ICCProfile"));
    EXPECT_NE(out.metadata.getString("oiio:ColorSpace"), "sRGB");

    ToolResult const jpeg = run({file("adobe.jpg"), file("out.jpg")});
    ASSERT_EQ(jpeg.exitCode, 0) << jpeg.err;
    ImageFile const outJpeg = readImage(file("out.jpg"));
    EXPECT_EQ(outJpeg.metadata.getBytes("ICCProfile"), photo.metadata.getBytes("ICCProfile"));
    // (OpenImageIO reports every JPEG as "sRGB" in oiio:ColorSpace; Exif is what the file says.)
    EXPECT_EQ(outJpeg.metadata.getString("Exif:ColorSpace"), "65535");
}

TEST_F(ColourManagementTest, AGreyPngWithAGreyProfileIsReadAsItsLight) {
    // One channel, 16 bits, a grey profile of gamma 2, written with OpenImageIO itself.
    std::vector<std::uint16_t> codes(64);
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<std::uint16_t>(i * 1000 + 500);
    {
        OIIO::ImageSpec header(8, 8, 1, OIIO::TypeDesc::UINT16);
        std::vector<std::uint8_t> const profile = greyCurveProfile(2.0, "Grey gamma 2");
        header.attribute("ICCProfile",
                         OIIO::TypeDesc(OIIO::TypeDesc::UINT8, static_cast<int>(profile.size())),
                         profile.data());
        auto out = OIIO::ImageOutput::create(file("grey.png"));
        ASSERT_TRUE(out && out->open(file("grey.png"), header));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT16, codes.data()));
        ASSERT_TRUE(out->close());
    }
    ToolResult const r = run({"--set", "mix=0", file("grey.png"), file("out.png")}, false);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("as the ICC profile \"Grey gamma 2\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("as srgb_display (by the convention of integer PNG)"), std::string::npos)
        << r.err;
    // Written as sRGB: the sRGB encoding of each code's light, code squared.
    ImageFile const out = readImage(file("out.png"));
    ASSERT_EQ(out.pixels.pixels.size(), codes.size());
    double worst = 0.0;
    for (std::size_t row = 0; row < 8; ++row)
        for (std::size_t x = 0; x < 8; ++x) {
            double const code = codes[row * 8 + x] / 65535.0;
            Pixel const& p = out.pixels.pixels[(7 - row) * 8 + x];
            for (float v : {p.r, p.g, p.b})
                worst = std::max(worst, std::fabs(srgbEncode(code * code) - v));
        }
    // Light to about 1e-4 (the profiles' s15Fixed16 numbers), a few 16-bit codes of sRGB.
    EXPECT_LT(worst, 5e-4);
}

TEST_F(ColourManagementTest, ADpxStatesItsColourspaceInItsTransferAndColorimetricFields) {
    ImageFile scene = linearScene();
    scene.metadata.setString("ImageDescription", "shot 12");
    writeImage(file("in.exr"), scene);
    struct Case {
        char const* colourspace;
        char const* transfer;
        char const* colorimetric;
        char const* description;
    };
    Case const cases[] = {
        {"rec1886_rec709_display", "ITU-R 709-4", "ITU-R 709-4", "shot 12"},
        {"lin_rec709_srgb", "Linear", "ITU-R 709-4", "shot 12"},
        {"davinci_intermediate_widegamut", "Logarithmic", "User defined",
         "davinci_intermediate_widegamut"},
    };
    for (Case const& c : cases) {
        ASSERT_EQ(
            run({"--output-colourspace", c.colourspace, file("in.exr"), file("out.dpx")}).exitCode,
            0);
        ImageHeader const h = readHeader(file("out.dpx"));
        EXPECT_EQ(h.metadata.getString("dpx:Transfer"), c.transfer) << c.colourspace;
        EXPECT_EQ(h.metadata.getString("dpx:Colorimetric"), c.colorimetric) << c.colourspace;
        EXPECT_EQ(h.metadata.getString("ImageDescription"), c.description) << c.colourspace;
    }
}

} // namespace
} // namespace corvane::tool
