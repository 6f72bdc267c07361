// corvane-render run as a program on small files, its results checked against the engine
// called directly with the same values.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine_reference.h"
#include "look/params.h"
#include "scratch_folder.h"
#include "tool_runner.h"
#include "tools/contact_sheet.h"
#include "tools/image_io.h"
#include "tools/resample.h"

namespace corvane::tool {
namespace {

using testing::ScratchFolder;
using testing::ToolResult;

using testing::engineRender;

// The source of most tests: the demo scene, small, as linear Rec.709 without alpha.
ImageFile smallScene() {
    // Other tests build on these dimensions: the overscan test shifts a 96 by 54 window, the proxy
    // test expects 48 by 27, and the Radiance test walks the rows with the same numbers. Change
    // them together.
    return testing::demoSceneFile(96, 54);
}

// The engine's counterpart of "--set space=2". Other fields keep their defaults, so a comparison
// also relies on the tool's parameter defaults agreeing with those of Params. A test that sets
// another option must set the matching field on the result.
Params linearParams() {
    Params p;
    p.space = 2; // Linear / Rec.709
    return p;
}

// The bounds are asserted first because the loop indexes both images by the size of the first. A
// failed assertion leaves this helper but not the test that called it.
void expectSamePixels(FloatImage const& actual, FloatImage const& expected) {
    ASSERT_EQ(edges(actual.bounds), edges(expected.bounds));
    std::size_t differing = 0;
    // Differences are counted and reported once, as a broken render could otherwise print
    // thousands of messages.
    for (std::size_t i = 0; i < actual.pixels.size(); ++i)
        differing += sameBits(actual.pixels[i], expected.pixels[i]) ? 0 : 1;
    EXPECT_EQ(differing, 0u) << "of " << actual.pixels.size() << " pixels";
}

class EndToEndTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so tests can reuse names such as in.exr, and
    // the checks on the folder's entries see one test's files.
    ScratchFolder folder;

    // The common options go in front of the test's own, leaving the input and output names last.
    // The vector is taken by value because it is changed here.
    ToolResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--bundle", CORVANE_BUNDLE_PATH, "--quiet"});
        return testing::runProgram(CORVANE_RENDER_PATH, args, folder.path().string());
    }
    std::string file(std::string const& name) const { return folder.file(name); }
};

// The encoding is given by its full label, while the reference uses index 2, so the lookup of the
// label is covered as well.
TEST_F(EndToEndTest, ExrInExrOutMatchesTheEngine) {
    ImageFile const source = smallScene();
    writeImage(file("in.exr"), source);
    ToolResult const r = run({"--set", "space=Linear / Rec.709", file("in.exr"), file("out.exr")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ImageFile const out = readImage(file("out.exr"));
    EXPECT_EQ(out.sampleType, SampleType::float32);
    // The reference is rendered from the pixels in memory, not from the file. That works because a
    // float EXR stores them without rounding, so a difference in bits points to the tool.
    expectSamePixels(out.pixels, engineRender(source.pixels, linearParams()));
    // Listing the folder also catches leftovers, such as a temporary file under another name.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.exr", "out.exr"}));
}

TEST_F(EndToEndTest, ExrDataAndDisplayWindowsAreKept) {
    // Overscan: the data window reaches past the display window on every side.
    ImageFile source = smallScene();
    // Still 96 by 54, but starting at (-6, -4), so the loop below copies source pixel (0, 0) to
    // that corner. With the display window set later to 84 by 46, the overscan is 6 pixels left
    // and right and 4 above and below.
    FloatImage shifted = FloatImage::filled(Rect{-6, -4, 90, 50});
    for (std::int32_t y = -4; y < 50; ++y)
        for (std::int32_t x = -6; x < 90; ++x)
            shifted.at(x, y) = source.pixels.at(x + 6, y + 4);
    source.pixels = shifted;
    source.displayWindow = Rect{0, 0, 84, 46};
    source.metadata.setString("Artist", "lighting");
    writeImage(file("over.exr"), source);
    ToolResult const r = run({"--set", "space=2", file("over.exr"), file("out.exr")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ImageFile const out = readImage(file("out.exr"));
    EXPECT_EQ(edges(out.displayWindow), edges(Rect{0, 0, 84, 46}));
    EXPECT_EQ(out.metadata.getString("Artist"), "lighting");
    // The reference is given the shifted bounds too, so a tool that moved the data back to the
    // origin would fail on the bounds before a pixel is compared.
    expectSamePixels(out.pixels, engineRender(shifted, linearParams()));
}

TEST_F(EndToEndTest, ChoicesByLabelAndByIndexGiveTheSameRender) {
    writeImage(file("in.exr"), smallScene());
    ASSERT_EQ(run({"--set", "space=2", "--set", "palette=Synth Sunset", file("in.exr"),
                   file("label.exr")})
                  .exitCode,
              0);
    ASSERT_EQ(
        run({"--set", "space=2", "--set", "palette=4", file("in.exr"), file("index.exr")}).exitCode,
        0);
    // Both files are held against the engine and not just against each other, so a label and an
    // index that led to the same wrong palette would still be noticed.
    Params p = linearParams();
    p.palette = 4;
    FloatImage const expected = engineRender(smallScene().pixels, p);
    expectSamePixels(readImage(file("label.exr")).pixels, expected);
    expectSamePixels(readImage(file("index.exr")).pixels, expected);
}

TEST_F(EndToEndTest, AChoiceByAWordOfItsLabelSelectsThatOption) {
    writeImage(file("in.exr"), smallScene());
    // No encoding is set here, yet the reference uses linear Rec.709: the tool has to find that
    // out from the EXR itself.
    ASSERT_EQ(run({"--set", "palette=sodium", file("in.exr"), file("word.exr")}).exitCode, 0);
    Params p = linearParams();
    p.palette = 14; // Gas · Sodium (Na) amber
    expectSamePixels(readImage(file("word.exr")).pixels, engineRender(smallScene().pixels, p));
    // "gas" occurs in more than one label, so the tool must refuse instead of taking the first.
    // The message lists the candidates with their numbers, and the bytes C2 B7 are the middle dot
    // in UTF-8.
    ToolResult const ambiguous = run({"--set", "palette=gas", file("in.exr"), file("gas.exr")});
    EXPECT_EQ(ambiguous.exitCode, 2);
    EXPECT_NE(ambiguous.err.find("matches several options"), std::string::npos) << ambiguous.err;
    EXPECT_NE(ambiguous.err.find("14 \"Gas \xC2\xB7 Sodium (Na) amber\""), std::string::npos)
        << ambiguous.err;
    EXPECT_FALSE(std::filesystem::exists(file("gas.exr")));
}

TEST_F(EndToEndTest, PngRoundTripStoresTheEnginesResultInSixteenBits) {
    // A display-referred PNG: the scene through the sRGB curve, in 16-bit codes.
    ImageFile source = smallScene();
    for (Pixel& p : source.pixels.pixels)
        p = Pixel{displayEncode(p.r), displayEncode(p.g), displayEncode(p.b), 1.0f};
    writeImage(file("in.png"), source);
    // Writing 16-bit codes rounds the colours, so the file is read back and the engine is given
    // these stored values. A reference made from the unrounded source could differ by a code.
    ImageFile const stored = readImage(file("in.png"));
    ToolResult const r = run({"--set", "space=sRGB", file("in.png"), file("out.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ImageFile const out = readImage(file("out.png"));
    EXPECT_EQ(out.sampleType, SampleType::uint16);
    EXPECT_EQ(out.alpha, AlphaState::opaque);
    Params p;
    p.space = 1;
    FloatImage const expected = engineRender(stored.pixels, p);
    ASSERT_EQ(edges(out.pixels.bounds), edges(expected.bounds));
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
        Pixel const& e = expected.pixels[i];
        Pixel const& a = out.pixels.pixels[i];
        // The engine's floats fall between 16-bit codes, so both sides are quantised to 0 to 65535
        // before they are compared. Alpha is left out, since the output was checked to be opaque.
        differing += (quantise(e.r, 65535) != quantise(a.r, 65535) ||
                      quantise(e.g, 65535) != quantise(a.g, 65535) ||
                      quantise(e.b, 65535) != quantise(a.b, 65535))
                         ? 1
                         : 0;
    }
    EXPECT_EQ(differing, 0u);
}

// The keys put mix at 0 on frame 1 and at 1 on frame 3. Frame 2 lies halfway, (2 - 1) / (3 - 1) =
// 0.5, which is the value given to the engine for it.
TEST_F(EndToEndTest, ASequenceWithAKeyedParameterRendersEachFrameAtItsTime) {
    ImageFile const source = smallScene();
    for (char const* name : {"in.0001.exr", "in.0002.exr", "in.0003.exr"})
        writeImage(file(name), source);
    // The four # signs stand for the frame number padded to four digits, in the input and output
    // alike. The timings line is expected on standard error even though run() adds --quiet.
    ToolResult const r = run({"--set", "space=2", "--key", "mix=1:0,3:1", "--frames", "1-3",
                              "--timings", file("in.####.exr"), file("out.####.exr")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("timings: 3 frames, median"), std::string::npos) << r.err;
    // Mix 0 at frame 1 is an identity: the source itself.
    expectSamePixels(readImage(file("out.0001.exr")).pixels, source.pixels);
    Params half = linearParams();
    half.mix = 0.5f;
    expectSamePixels(readImage(file("out.0002.exr")).pixels, engineRender(source.pixels, half));
    expectSamePixels(readImage(file("out.0003.exr")).pixels,
                     engineRender(source.pixels, linearParams()));
}

TEST_F(EndToEndTest, KeyframesAreVisibleToThePluginAsAnimation) {
    // A keyed threshold counts as set even at its default value, so the legacy range stops
    // deciding the gate; the same threshold unkeyed leaves the gate to the range.
    ImageFile const source = smallScene();
    // One still file serves as input. With no # in its name, --frames 2 merely sets the time,
    // which falls between the keys at 0 and 9, where the threshold is 1.75 either way.
    writeImage(file("in.exr"), source);
    ASSERT_EQ(run({"--set", "space=2", "--set", "range=0", "--key", "threshold=0:1.75,9:1.75",
                   "--frames", "2", file("in.exr"), file("keyed.exr")})
                  .exitCode,
              0);
    ASSERT_EQ(run({"--set", "space=2", "--set", "range=0", "--frames", "2", file("in.exr"),
                   file("plain.exr")})
                  .exitCode,
              0);
    // The threshold's value is not touched in either set of parameters. What separates them is
    // thresholdSet, the engine's form of "this parameter has keys".
    Params keyed = linearParams();
    keyed.range = 0.0f;
    keyed.thresholdSet = 1;
    Params plain = linearParams();
    plain.range = 0.0f;
    FloatImage const keyedRender = engineRender(source.pixels, keyed);
    FloatImage const plainRender = engineRender(source.pixels, plain);
    expectSamePixels(readImage(file("keyed.exr")).pixels, keyedRender);
    expectSamePixels(readImage(file("plain.exr")).pixels, plainRender);
    // Guards the test itself: if both references came out alike, the two comparisons above would
    // pass even for a tool that hid its keyframes.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < keyedRender.pixels.size(); ++i)
        differing += sameBits(keyedRender.pixels[i], plainRender.pixels[i]) ? 0 : 1;
    EXPECT_GT(differing, 0u);
}

TEST_F(EndToEndTest, TiledRenderingGivesExactlyTheUntiledPixels) {
    writeImage(file("in.exr"), smallScene());
    ASSERT_EQ(run({"--set", "space=2", file("in.exr"), file("whole.exr")}).exitCode, 0);
    // Neither 96 is a multiple of 40 nor 54 of 24, so partial tiles are exercised along with whole
    // ones, and a seam between any of them would show as differing bits.
    ToolResult const tiled =
        run({"--set", "space=2", "--tile", "40x24", file("in.exr"), file("tiled.exr")});
    ASSERT_EQ(tiled.exitCode, 0) << tiled.err;
    expectSamePixels(readImage(file("tiled.exr")).pixels, readImage(file("whole.exr")).pixels);
}

TEST_F(EndToEndTest, ARenderWindowLeavesTheRestBlack) {
    ImageFile const source = smallScene();
    writeImage(file("in.exr"), source);
    ToolResult const r =
        run({"--set", "space=2", "--window", "10,5,50,30", file("in.exr"), file("w.exr")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The reference is the full render, so pixels near the window's edge must come out as if the
    // whole frame had been rendered, not as a render of a cropped source.
    FloatImage const full = engineRender(source.pixels, linearParams());
    FloatImage const windowed = readImage(file("w.exr")).pixels;
    ASSERT_EQ(edges(windowed.bounds), edges(full.bounds));
    // The option's four numbers are the left, bottom, right and top edges in the order Rect takes
    // them, making a window 40 wide and 25 high.
    Rect const window{10, 5, 50, 30};
    for (std::int32_t y = full.bounds.y1; y < full.bounds.y2; ++y)
        for (std::int32_t x = full.bounds.x1; x < full.bounds.x2; ++x) {
            // The output of an opaque source is written without alpha, so the untouched
            // transparent black outside the window reads back as opaque black.
            Pixel const expected = contains(window, x, y) ? full.at(x, y) : Pixel{0, 0, 0, 1};
            ASSERT_TRUE(sameBits(windowed.at(x, y), expected)) << x << "," << y;
        }
}

TEST_F(EndToEndTest, ProxyRenderScaleResizesTheSourceAndTellsThePlugin) {
    ImageFile const source = smallScene();
    writeImage(file("in.exr"), source);
    ToolResult const r =
        run({"--set", "space=2", "--render-scale", "0.5", file("in.exr"), file("proxy.exr")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The order matters: the source is resized to half first, and the engine then renders the
    // small image while being told the scale of 0.5. Rendering at full size and shrinking the
    // result would give other pixels.
    FloatImage const proxy = resample(source.pixels, 0.5, 0.5);
    ImageFile const out = readImage(file("proxy.exr"));
    EXPECT_EQ(edges(out.displayWindow), edges(Rect{0, 0, 48, 27}));
    expectSamePixels(out.pixels, engineRender(proxy, linearParams(), 0.5));
}

TEST_F(EndToEndTest, PixelAspectFromTheFileOrTheCommandLineReachesThePlugin) {
    ImageFile wide = smallScene();
    wide.pixelAspect = 2.0f;
    writeImage(file("wide.exr"), wide);
    writeImage(file("square.exr"), smallScene());
    ASSERT_EQ(run({"--set", "space=2", file("wide.exr"), file("a.exr")}).exitCode, 0);
    ASSERT_EQ(run({"--set", "space=2", "--pixel-aspect", "2", file("square.exr"), file("b.exr")})
                  .exitCode,
              0);
    // Both inputs hold the same pixels and end up with an aspect of 2, one from its header and one
    // from the option, so a single reference serves for both. The 1.0 before it is the render
    // scale.
    FloatImage const expected = engineRender(wide.pixels, linearParams(), 1.0, 2.0f);
    ImageFile const a = readImage(file("a.exr"));
    EXPECT_EQ(a.pixelAspect, 2.0f);
    expectSamePixels(a.pixels, expected);
    expectSamePixels(readImage(file("b.exr")).pixels, expected);
}

TEST_F(EndToEndTest, PremultipliedAlphaFollowsTheFileUnlessTheCommandLineSaysOtherwise) {
    ImageFile source = smallScene();
    // Multiplying by 0.5 is exact in binary floating point for ordinary values, so premultiplying
    // the scene here adds no rounding of its own.
    for (Pixel& p : source.pixels.pixels)
        p = Pixel{0.5f * p.r, 0.5f * p.g, 0.5f * p.b, 0.5f};
    source.alpha = AlphaState::premultiplied;
    writeImage(file("in.exr"), source);
    ASSERT_EQ(run({"--set", "space=2", file("in.exr"), file("pre.exr")}).exitCode, 0);
    ASSERT_EQ(
        run({"--set", "space=2", "--premult", "unpremultiplied", file("in.exr"), file("un.exr")})
            .exitCode,
        0);
    Params pre = linearParams();
    pre.premultiplied = 1;
    // Both references start from the same stored numbers; only the premultiplied flag differs.
    // That is what --premult changes: how the file is read, not what is in it.
    FloatImage const premultipliedRender = engineRender(source.pixels, pre);
    FloatImage const straightRender = engineRender(source.pixels, linearParams());
    expectSamePixels(readImage(file("pre.exr")).pixels, premultipliedRender);
    // Read as unassociated, the render is unassociated too, and EXR colour is premultiplied:
    // the file holds each colour times its alpha.
    FloatImage straightInFile = straightRender;
    for (Pixel& p : straightInFile.pixels)
        p = Pixel{p.r * p.a, p.g * p.a, p.b * p.a, p.a};
    expectSamePixels(readImage(file("un.exr")).pixels, straightInFile);
    // The two readings differ, so the test tells them apart.
    std::size_t differing = 0;
    // Without a difference between the two references, a tool that ignored --premult could go
    // unnoticed.
    for (std::size_t i = 0; i < straightRender.pixels.size(); ++i)
        differing += sameBits(straightRender.pixels[i], premultipliedRender.pixels[i]) ? 0 : 1;
    EXPECT_GT(differing, 0u);
}

TEST_F(EndToEndTest, AutoFollowsTheHostColourspace) {
    ImageFile const source = smallScene();
    writeImage(file("in.exr"), source);
    ToolResult const autoRun =
        run({"--set", "space=Auto", "--host-style", "full", "--host-colourspace", "ACEScct",
             file("in.exr"), file("auto.exr")});
    ASSERT_EQ(autoRun.exitCode, 0) << autoRun.err;
    // Starts from plain Params instead of linearParams(), because the encoding must come from the
    // host: ACEScct is index 4, while the file's own encoding would have been 2.
    Params acescct;
    acescct.space = 4;
    expectSamePixels(readImage(file("auto.exr")).pixels, engineRender(source.pixels, acescct));

    // A colourspace without the host's colour management cannot be trusted: the render fails
    // with the plug-in's own message and writes nothing.
    ToolResult const refused =
        run({"--set", "space=Auto", "--host-style", "none", "--host-colourspace", "ACEScct",
             file("in.exr"), file("refused.exr")});
    // Exit code 1 stands for a render that failed, as opposed to 2 for a command line that was
    // turned down. The plug-in's own text must reach the user together with the status it
    // returned.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Auto from host: This host has not supplied native timeline color "
                               "management."),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("kOfxStatFailed"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(file("refused.exr")));
}

TEST_F(EndToEndTest, ListParamsListsEveryParameterAsDescribed) {
    ToolResult r = run({"--list-params", "--host-style", "none"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A line break is put in front so that the first parameter can be found by the same "line
    // break, name, space, bracket" pattern as the rest. Anchoring at the line start keeps a name
    // from matching inside another line, such as "in look".
    r.out = std::string(1, '\n').append(r.out);
    for (char const* name :
         {"look",      "finish",         "advanced",        "palette",    "emitters",
          "space",     "encodingStatus", "refreshEncoding", "processing", "boundary",
          "bars",      "view",           "strength",        "atmosphere", "size",
          "threshold", "range",          "cores",           "grade",      "mix",
          "split",     "shoulder",       "shadows",         "lightTint",  "skinProtect",
          "details",   "controls"}) {
        std::string needle(1, '\n');
        needle.append(name).append(" (");
        EXPECT_NE(r.out.find(needle), std::string::npos) << name << " missing from\n" << r.out;
    }
    // The default of 1.75 is also what the keyframe test above keys its threshold to, so a change
    // of default has to be made in both places.
    EXPECT_NE(r.out.find("threshold (double) \"Threshold\", in look\n"
                         "    default 1.75, range -8 to 12, display -2 to 6, animates\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("grade (double) \"Scene grade\", in look\n    default 0.6,"),
              std::string::npos);
    EXPECT_NE(r.out.find("    4  Synth Sunset\n"), std::string::npos);
    EXPECT_NE(r.out.find("    14  Gas \xC2\xB7 Sodium (Na) amber\n"), std::string::npos);
    EXPECT_NE(r.out.find("space (choice) \"Input encoding\", in advanced\n"
                         "    default 0 \"Rec.709 / Gamma 2.4\", does not animate\n"),
              std::string::npos);
    // With the native configuration offered under a full style, Auto is the default; that is
    // what the tool's host offers unless told otherwise.
    ToolResult const full = run({"--list-params"});
    // The same parameter has two defaults: 0 under the style "none" in the first listing, and 7
    // here, where no style is given.
    EXPECT_NE(full.out.find("    default 7 \"Auto\", does not animate\n"), std::string::npos)
        << full.out;
}

TEST_F(EndToEndTest, NoArgumentsPrintTheUsageOnStandardErrorAndExitTwo) {
    // Goes around run(), which would add the bundle options and so never start the program with an
    // empty command line.
    ToolResult const r = testing::runProgram(CORVANE_RENDER_PATH, {}, folder.path().string());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Usage:\n  corvane-render [options] INPUT OUTPUT"), std::string::npos)
        << r.err;
}

TEST_F(EndToEndTest, FailuresExitNonZeroWithAClearMessageAndNoOutput) {
    writeImage(file("in.exr"), smallScene());
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        char const* says;
    };
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before the tool opens it.
    std::ofstream(file("corrupt.exr")) << "not an image";
    // Code 2 marks a command that is refused, such as an unknown name or a value out of range.
    // Code 1 marks one that was understood but failed on a file or in the render. The Metal case
    // expects a refusal, so this table suits systems other than macOS.
    Case const cases[] = {
        {{file("missing.exr"), file("out.exr")}, 1, "missing.exr': no such file"},
        {{file("corrupt.exr"), file("out.exr")}, 1, "cannot read"},
        {{"--set", "glow=1", file("in.exr"), file("out.exr")},
         2,
         "unknown parameter 'glow'; parameters: "},
        {{"--set", "palette=Sunrise", file("in.exr"), file("out.exr")}, 2, "4 \"Synth Sunset\""},
        {{"--set", "strength=9", file("in.exr"), file("out.exr")}, 2, "out of range, use 0 to 4"},
        {{"--key", "palette=1:0,2:3", file("in.exr"), file("out.exr")}, 2, "does not animate"},
        {{file("in.exr"), file("in.exr")}, 2, "is the input file"},
        {{"--depth", "8", file("in.exr"), file("out.exr")}, 2, "that format takes half or float"},
        {{"--set", "processing=Metal", file("in.exr"), file("out.exr")},
         1,
         "Metal processing requires macOS"},
    };
    for (Case const& c : cases) {
        ToolResult const r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(file("out.exr"))) << r.err;
    }
    // Checked after all the cases, so anything they left behind under any name shows up, as does
    // an input that went missing.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"corrupt.exr", "in.exr"}));
}

TEST_F(EndToEndTest, ADamagedFrameFailsTheRunNamingItsFileAndWritesNothing) {
    ImageFile const scene = smallScene();
    for (char const* name : {"a.0001.jpg", "a.0002.jpg", "b.0001.dpx", "b.0002.dpx"})
        writeImage(file(name), scene);
    // Cutting a file to half its size keeps its beginning and drops the rest, so the damage lies
    // in the later data and not in a missing or foreign file.
    for (char const* name : {"a.0002.jpg", "b.0002.dpx"})
        std::filesystem::resize_file(file(name), std::filesystem::file_size(file(name)) / 2);
    struct Case {
        char const* input;
        char const* output;
        char const* written;
        char const* unwritten;
        char const* damaged;
    };
    // The intact first JPEG frame is expected to be written before the run stops at the second.
    // For DPX a null leaves the first frame's fate unchecked; its second must still be absent.
    Case const cases[] = {
        {"a.####.jpg", "o.####.jpg", "o.0001.jpg", "o.0002.jpg", "a.0002.jpg"},
        {"b.####.dpx", "p.####.dpx", nullptr, "p.0002.dpx", "b.0002.dpx"},
    };
    for (Case const& c : cases) {
        ToolResult const r = run({file(c.input), file(c.output)});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(file(c.damaged)), std::string::npos) << r.err;
        // The null has to be tested before the call, because file() would build a string from it.
        if (c.written) {
            EXPECT_TRUE(std::filesystem::exists(file(c.written)));
        }
        EXPECT_FALSE(std::filesystem::exists(file(c.unwritten))) << r.err;
    }
}

TEST_F(EndToEndTest, ARadianceHdrRendersAsLinearRec709) {
    writeImage(file("in.exr"), smallScene());
    // The same pixels as RGBE, and the EXR they read back as.
    {
        ImageFile const rgbe = readImage(file("in.exr"));
        OIIO::ImageSpec header(96, 54, 3, OIIO::TypeDesc::FLOAT);
        std::vector<float> rows;
        // The condition compares first and then decrements, so the body sees y from 53 down to 0
        // and the unsigned counter is not used after it wraps. Row 53 is written first, as the top
        // scanline.
        for (std::size_t y = 54; y-- > 0;)
            for (std::size_t x = 0; x < 96; ++x) {
                Pixel const& p = rgbe.pixels.pixels[y * 96 + x];
                rows.insert(rows.end(), {p.r, p.g, p.b});
            }
        // create() picks the writer from the file extension and returns null when there is none,
        // hence the test of the pointer before open(). Closing is checked too, because the tool
        // reads the file next.
        auto out = OIIO::ImageOutput::create(file("in.hdr"));
        ASSERT_TRUE(out && out->open(file("in.hdr"), header));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, rows.data()));
        ASSERT_TRUE(out->close());
    }
    // RGBE shares one exponent among three channels and so rounds the colours. The reference must
    // start from the values as read back, not from those that were written.
    ImageFile asRead = readImage(file("in.hdr"));
    ToolResult const r = run({file("in.hdr"), file("out.exr")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectSamePixels(readImage(file("out.exr")).pixels,
                     engineRender(std::move(asRead.pixels), linearParams()));
    // Radiance HDR is accepted as an input but not as an output, and the refusal counts as a
    // command-line error.
    EXPECT_EQ(run({file("in.hdr"), file("out.hdr")}).exitCode, 2);
}

} // namespace
} // namespace corvane::tool
