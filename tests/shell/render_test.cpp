// The render action through the real bundle: the same pixels as the engine called directly,
// concurrent renders, aborts, the unconnected source, "Auto", premultiplication, the frame
// conversion, and every failure of the action with its reply and messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "render_fixture.h"

namespace {

using corvane::Geometry;
using corvane::Params;
using corvane::Rect;
using corvane::host::ClipImage;
using corvane::host::Fault;
using corvane::host::ImageLayout;
using corvane::host::PropertySet;
using corvane::test::RenderTest;
using corvane::test::StderrCapture;

// Includes the line break, so comparing a whole capture with it proves one line and nothing else.
// A change of wording in the bundle has to be repeated here.
constexpr const char* firstRenderLine =
    "Talvik Corvane: first completed render through CPU host images, CPU processing\n";
// The exact text the engine gives when the source image does not cover the frame; the Frame tests
// use it to tell this failure from others.
constexpr const char* incompleteSource =
    "Host supplied an incomplete source region; full-frame glow requires the whole source.";

// Counts matches that do not overlap, since the search goes on behind each hit. `line` must not be
// empty: an empty one is found again at the same place and the loop would not end.
int occurrences(const std::string& text, const std::string& line) {
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos;
         at = text.find(line, at + line.size()))
        ++n;
    return n;
}

// Counts the recorded calls of one host function. With the default empty `name` each call of the
// function counts, whatever it was about. The record grows until clearCalls(), so tests that
// repeat renders must clear it or allow for the earlier ones.
int callsOf(const std::vector<corvane::host::Call>& calls, const std::string& function,
            const std::string& name = "") {
    int n = 0;
    for (const auto& call : calls)
        n += call.function == function && (name.empty() || call.name == name);
    return n;
}

// Adds to the fixture a short way to read the persistent message and a render that checks nothing
// was written.
class Render : public RenderTest {
protected:
    // Gives an empty text when there is no message. Tests that need to know whether one exists ask
    // persistentMessage() itself.
    std::string persistentText() {
        const auto message = persistentMessage();
        return message ? message->text : "";
    }
    // The reply of a render expected to fail before the engine writes, with the images given
    // back and the output untouched.
    OfxStatus failingRender() {
        // The status is returned and not judged here, because an empty window also leaves the
        // output untouched yet replies kOfxStatOK. An Output image must have been lent, as
        // outputUntouched() reads its layout.
        const OfxStatus status = renderFrame();
        EXPECT_TRUE(outputUntouched());
        expectReturned();
        return status;
    }
};

// The shell hands the engine exactly what it would be given directly: same images, window,
// geometry and completed parameters.
TEST_F(Render, MatchesTheEngineCalledDirectlyBitForBit) {
    struct Case {
        const char* label;
        bool topDownSource;
        int outputPadding;
        OfxRectI outputBounds;
        OfxRectI window;
        const char* premultiplication;
        int palette, view, emitters;
        double strength, size;
    };
    // The rows vary row order, padding, bounds and window together with the parameters. In the
    // third, the window reaches past the output on all sides, so only its overlap with {2, 1, 46,
    // 30} may be written.
    const Case cases[] = {
        {"defaults over the frame",
         false,
         0,
         {0, 0, 48, 32},
         {0, 0, 48, 32},
         "OfxImageAlphaUnPremultiplied",
         0,
         0,
         2,
         1.0,
         1.0},
        {"top-down source, padded wider output, part window",
         true,
         32,
         {-3, -2, 52, 35},
         {4, 3, 41, 29},
         "OfxImageAlphaPremultiplied",
         5,
         0,
         2,
         1.6,
         0.6},
        {"window beyond the output, light sources",
         false,
         16,
         {2, 1, 46, 30},
         {-5, -5, 60, 40},
         "OfxImageOpaque",
         9,
         2,
         1,
         0.8,
         1.4},
        {"added light",
         true,
         0,
         {0, 0, 48, 32},
         {0, 10, 48, 20},
         "OfxImageAlphaUnPremultiplied",
         12,
         3,
         0,
         2.0,
         0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The releases recorded from here on belong to this row. Images of earlier rows stay in
        // everLent, so their loans are still checked.
        host.clearCalls();
        ImageLayout in = sceneLayout();
        in.topDown = c.topDownSource;
        in.premultiplication = c.premultiplication;
        lendSource(in);
        ImageLayout out;
        out.bounds = c.outputBounds;
        out.padding = c.outputPadding;
        lendOutput(out);
        setInt("palette", c.palette);
        setInt("view", c.view);
        setInt("emitters", c.emitters);
        setDouble("strength", c.strength);
        setDouble("size", c.size);
        arguments.window = c.window;

        ASSERT_EQ(renderFrame(), kOfxStatOK);
        // Only the fields this row changes are set. The others keep the defaults of Params, so the
        // test also fails when the plugin's parameter defaults drift away from the engine's.
        Params params;
        params.palette = c.palette;
        params.view = c.view;
        params.emitters = c.emitters;
        // Narrowed to float as the engine takes it. Values such as 1.6 have no exact float, so the
        // shell must round them the same way for the pixels to agree bit for bit.
        params.strength = static_cast<float>(c.strength);
        params.size = static_cast<float>(c.size);
        // Compared as text. Only the premultiplied state sets the flag; opaque and unpremultiplied
        // images both count as straight.
        params.premultiplied = std::string(c.premultiplication) == "OfxImageAlphaPremultiplied";
        EXPECT_TRUE(outputImage->memory() == expected(params, sceneGeometry()));
        // Two buffers still full of the marker would also be equal, so this makes sure that
        // something was drawn.
        EXPECT_FALSE(outputUntouched());
        expectReturned();
    }
}

TEST_F(Render, ConcurrentRendersOfOneInstanceGiveTheSamePixelsAndLogOnce) {
    lendBoth();
    // Computed before any thread starts, over the full window of 48 by 32 pixels.
    const auto whole = expected(Params{}, sceneGeometry());
    // Four bands of 8 rows make up the 32 rows of the scene; band 1, for example, covers y from 8
    // up to but not including 16.
    constexpr int bands = 4;
    StderrCapture capture;
    std::vector<std::thread> threads;
    // Filled with -1, which differs from kOfxStatOK, so a band that stored no reply is noticed.
    // The vector has its full size before the threads start, and each thread writes only its own
    // element, so no lock is needed.
    std::vector<OfxStatus> replies(bands, -1);
    for (int i = 0; i < bands; ++i)
        threads.emplace_back([&, i] {
            // A copy for each thread, since the window differs per band and the fixture's
            // arguments are shared.
            corvane::host::RenderArguments band = arguments;
            band.window = OfxRectI{0, 8 * i, 48, 8 * i + 8};
            replies[static_cast<std::size_t>(i)] = corvane::host::render(plugin, *effect, band);
        });
    // The log, the replies and the pixels may be read only after all threads have ended.
    for (std::thread& t : threads)
        t.join();
    const std::string log = capture.text();
    for (OfxStatus reply : replies)
        EXPECT_EQ(reply, kOfxStatOK);
    // Each band saw the whole frame, so together they are the full-window render.
    EXPECT_TRUE(outputImage->memory() == whole);
    EXPECT_EQ(occurrences(log, firstRenderLine), 1) << log;
    // Each band fetches the Source once. With four loans the order check in expectReturned() does
    // not apply, as it needs exactly one loan of each image; the count of releases is still
    // checked.
    EXPECT_EQ(sourceImage->lent(), bands);
    expectReturned();
}

TEST_F(Render, TwoInstancesRenderingFirstLogOneLine) {
    lendBoth();
    OfxStatus created = kOfxStatFailed;
    corvane::host::Effect& second = plugin.createInstance(corvane::test::filterContext, created);
    ASSERT_EQ(created, kOfxStatOK);
    // The second instance has clips of its own, so it needs the images and the source region
    // again. Both instances write the same output memory, one after the other.
    second.clip("Source")->image = sourceImage;
    second.clip("Source")->regionOfDefinition = source().regionOfDefinition;
    second.clip("Output")->image = outputImage;
    StderrCapture capture;
    EXPECT_EQ(renderFrame(), kOfxStatOK);
    EXPECT_EQ(corvane::host::render(plugin, second, arguments), kOfxStatOK);
    EXPECT_EQ(renderFrame(), kOfxStatOK);
    // Three renders across two instances give one line, so the line is not counted per instance.
    EXPECT_EQ(capture.text(), firstRenderLine);
    EXPECT_EQ(plugin.destroyInstance(second), kOfxStatOK);
}

TEST_F(Render, AnAbortBeforeAnythingFetchesNothing) {
    lendBoth();
    postEarlierError();
    // Every poll now answers "abort", so the render stops at its first one, before it reads a
    // parameter or fetches an image.
    host.setAbort(true);
    EXPECT_EQ(renderFrame(), kOfxStatOK);
    const auto calls = host.calls();
    EXPECT_EQ(callsOf(calls, "clipGetImage"), 0);
    EXPECT_EQ(callsOf(calls, "paramGetValueAtTime"), 0);
    EXPECT_EQ(callsOf(calls, "abort"), 1);
    EXPECT_TRUE(outputUntouched());
    // An aborted render says nothing about the earlier error, so the message must stay.
    EXPECT_EQ(persistentText(), "earlier failure");
}

TEST_F(Render, AnAbortBeforeTheEngineWritesNothingAndKeepsTheMessage) {
    lendBoth();
    postEarlierError();
    // Lets the first poll pass and aborts at the second. By then the images have been fetched and
    // must be given back, but "processing" has not been read yet.
    host.abortAfter(1);
    EXPECT_EQ(renderFrame(), kOfxStatOK);
    const auto calls = host.calls();
    EXPECT_EQ(callsOf(calls, "abort"), 2);
    EXPECT_EQ(callsOf(calls, "paramGetValueAtTime", "processing"), 0);
    EXPECT_TRUE(outputUntouched());
    EXPECT_EQ(persistentText(), "earlier failure");
    expectReturned();
}

// The engine polls through the callback; an abort at its very last poll still leaves the
// output untouched, and one poll later the render completes. The frame has fewer rows and
// columns than a pass spreads over threads, so every render polls the same number of times.
TEST_F(Render, AnAbortWhileTheEngineRunsEndsQuietlyWithTheOutputUntouched) {
    ImageLayout small;
    small.bounds = OfxRectI{0, 0, 24, 24};
    const auto lendSmall = [&] {
        lendSource(small);
        lendOutput(small);
    };
    source().regionOfDefinition = OfxRectD{0.0, 0.0, 24.0, 24.0};
    arguments.window = small.bounds;
    lendSmall();
    ASSERT_EQ(renderFrame(), kOfxStatOK);
    // Polls of one complete render: the two made before the engine starts and those of the engine
    // itself.
    const int polls = callsOf(host.calls(), "abort");
    // With more than 4 polls, polls / 2 is at least 2, so each count tried below gets past the
    // first two polls and aborts inside the engine.
    ASSERT_GT(polls, 4);
    // Allowing 2 polls stops the engine at its first poll, and allowing polls - 1 stops it at its
    // last.
    for (int allowed : {2, polls / 2, polls - 1}) {
        SCOPED_TRACE(allowed);
        // New images are needed in each pass, as the completed render above has already written to
        // its output.
        lendSmall();
        // Drops the record of the completed render, so the check below sees only whether this
        // aborted one tried to clear a message.
        host.clearCalls();
        host.abortAfter(allowed);
        EXPECT_EQ(renderFrame(), kOfxStatOK);
        EXPECT_TRUE(outputUntouched());
        EXPECT_FALSE(persistentMessage().has_value());
        EXPECT_EQ(callsOf(host.calls(), "clearPersistentMessage"), 0);
        EXPECT_TRUE(host.messages().empty());
        expectReturned();
    }
    lendSmall();
    // One more poll than in the last pass is allowed, and the render completes. This shows that
    // the count is exact and that the pass before did abort at the final poll.
    host.abortAfter(polls);
    EXPECT_EQ(renderFrame(), kOfxStatOK);
    EXPECT_TRUE(outputImage->memory() ==
                expected(Params{}, Geometry{Rect{0, 0, 24, 24}, 1.0f, 1.0f, 1.0f}));
}

TEST_F(Render, AnUnconnectedSourceGivesTransparentBlackOverTheClippedWindow) {
    ImageLayout out;
    out.bounds = OfxRectI{-4, -4, 30, 20};
    lendOutput(out);
    postEarlierError();
    // Clipped to the output, this window leaves x from -4 to 12 and y from 2 to 20, with the upper
    // ends excluded.
    arguments.window = OfxRectI{-10, 2, 12, 40};
    EXPECT_EQ(renderFrame(), kOfxStatOK);
    for (int y = -4; y < 20; ++y)
        for (int x = -4; x < 30; ++x) {
            // Two comparisons are enough: the window's left and upper limits lie beyond the
            // output, so the loops cannot reach them.
            const bool inside = x < 12 && y >= 2;
            const float* p = outputImage->pixel(x, y);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(p[k], inside ? 0.0f : marker) << x << "," << y;
        }
    // The black fill counts as a success and clears the earlier error.
    EXPECT_FALSE(persistentMessage().has_value());
    expectReturned();

    // A Metal flag without a source image fails and writes nothing.
    lendOutput(out);
    // With a Source image the same flag gives kOfxStatErrUnsupported instead; without one the
    // reply is kOfxStatFailed.
    arguments.metal = 1;
    EXPECT_EQ(failingRender(), kOfxStatFailed);
    arguments.metal = 0;
    EXPECT_EQ(renderFrame(), kOfxStatOK);
    // Pixel (0, 5) lies inside the clipped window, and a zero alpha shows that the fill works
    // again once the flag is gone.
    EXPECT_EQ(outputImage->pixel(0, 5)[3], 0.0f);
}

TEST_F(Render, AutoUsesTheHostEncodingAndExplainsWhenThereIsNone) {
    lendBoth();
    // Choice 7 is "Auto", which takes the encoding from the host.
    setInt("space", 7);

    // No colour management at all: Rec.709 / Gamma 2.4.
    ASSERT_EQ(renderFrame(), kOfxStatOK);
    Params rec709;
    rec709.space = 0;
    EXPECT_TRUE(outputImage->memory() == expected(rec709, sceneGeometry()));

    // A colourspace without a style: an identity still renders, a glow does not.
    corvane::host::tagColourspace(source(), "ACEScg");
    lendOutput();
    // A zero mix copies the source, so no encoding is needed and the unresolved "Auto" does no
    // harm.
    setDouble("mix", 0.0);
    ASSERT_EQ(renderFrame(), kOfxStatOK);
    EXPECT_TRUE(outputImage->memory() == sourceImage->memory());
    lendOutput();
    setDouble("mix", 1.0);
    EXPECT_EQ(failingRender(), kOfxStatFailed);
    EXPECT_EQ(persistentText(),
              "Auto from host: This host has not supplied native timeline color management. "
              "Choose the encoding entering this node.");
    EXPECT_EQ(persistentMessage()->type, "OfxMessageError");
    EXPECT_EQ(persistentMessage()->id, "talvik.corvane.render");

    // Native management under Full: the Source's ACEScg, and the message goes.
    corvane::host::useColourManagement(*effect, "OfxImageEffectColourManagementFull",
                                       "ofx-native-v1.5_aces-v1.3_ocio-v2.3");
    // Writes into the same Output image, which the failed render left at the marker.
    ASSERT_EQ(renderFrame(), kOfxStatOK);
    Params acescg;
    // The index of ACEScg among the "space" choices.
    acescg.space = 5;
    EXPECT_TRUE(outputImage->memory() == expected(acescg, sceneGeometry()));
    // Proves that the two encodings give different pixels for this scene, so the match above
    // cannot come from the wrong one.
    EXPECT_FALSE(outputImage->memory() == expected(rec709, sceneGeometry()));
    EXPECT_FALSE(persistentMessage().has_value());
}

TEST_F(Render, PremultiplicationComesFromTheImageThenTheClip) {
    struct Case {
        const char* image; // null: the image does not answer
        const char* clip;  // null: the clip does not answer
        int premultiplied;
    };
    // An answer from the image wins over the clip, even when the two disagree. In the last row the
    // image answers with the wrong letter case: that is still an answer, so the clip is not asked,
    // and as it does not match exactly the pixels count as straight.
    const Case cases[] = {
        {"OfxImageAlphaPremultiplied", "OfxImageOpaque", 1},
        {"OfxImageOpaque", "OfxImageAlphaPremultiplied", 0},
        {"OfxImageAlphaUnPremultiplied", "OfxImageAlphaPremultiplied", 0},
        {nullptr, "OfxImageAlphaPremultiplied", 1},
        {nullptr, "OfxImageAlphaUnPremultiplied", 0},
        {nullptr, nullptr, 0},
        {"OfxImageAlphaPremultiplied", nullptr, 1},
        {"ofximagealphapremultiplied", "OfxImageAlphaPremultiplied", 0},
    };
    Params straight;
    Params premultiplied;
    premultiplied.premultiplied = 1;
    lendBoth();
    // The scene's transparent corner makes the two readings differ.
    ASSERT_FALSE(expected(straight, sceneGeometry()) == expected(premultiplied, sceneGeometry()));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.image ? c.image : "-") + " / " + (c.clip ? c.clip : "-"));
        // The image's property starts fresh with each new loan, but the clip's stays from the row
        // before, so both are set or removed below.
        lendBoth();
        if (c.image)
            sourceImage->properties().declare("OfxImageEffectPropPreMultiplication", c.image);
        else
            sourceImage->properties().remove("OfxImageEffectPropPreMultiplication");
        if (c.clip)
            source().properties().declare("OfxImageEffectPropPreMultiplication", c.clip);
        else
            source().properties().remove("OfxImageEffectPropPreMultiplication");
        ASSERT_EQ(renderFrame(), kOfxStatOK);
        EXPECT_TRUE(outputImage->memory() ==
                    expected(c.premultiplied ? premultiplied : straight, sceneGeometry()));
    }
}

// The frame is pinned edge by edge: the render succeeds with the source bounds equal to the
// expected frame and fails as incomplete when any edge of the bounds moves one pixel inwards.
class Frame : public Render {
protected:
    // `canonical` is the clip's region before scaling, `frame` the pixel frame it should become.
    // The frame must be more than one pixel wide and high, so that an edge can move inwards.
    void expectFrame(OfxRectD canonical, double scale, double aspect, OfxRectI frame) {
        source().regionOfDefinition = canonical;
        arguments.scaleX = arguments.scaleY = scale;
        // A small window at the lower corner is enough, because completeness is judged on the
        // whole frame. It is 4 pixels wide so that it still overlaps the output when an edge moves
        // in by one; an empty overlap would reply kOfxStatOK before the engine runs.
        arguments.window = OfxRectI{frame.x1, frame.y1, frame.x1 + 4, frame.y1 + 4};
        const OfxRectI shrunk[] = {
            frame,
            {frame.x1 + 1, frame.y1, frame.x2, frame.y2},
            {frame.x1, frame.y1 + 1, frame.x2, frame.y2},
            {frame.x1, frame.y1, frame.x2 - 1, frame.y2},
            {frame.x1, frame.y1, frame.x2, frame.y2 - 1},
        };
        for (const OfxRectI& bounds : shrunk) {
            ImageLayout in;
            in.bounds = bounds;
            in.pixelAspect = aspect;
            lendSource(in);
            lendOutput(in);
            // Recognises the first entry by its address, which works because `bounds` is a
            // reference into the array and not a copy.
            const bool exact = &bounds == &shrunk[0];
            SCOPED_TRACE(exact ? "exact" : "shrunk");
            // Success with the exact bounds shows that the computed frame is no larger than
            // expected, and the four failures show that it is no smaller at any edge.
            EXPECT_EQ(renderFrame(), exact ? kOfxStatOK : kOfxStatFailed);
            if (!exact) {
                EXPECT_EQ(persistentText(), incompleteSource);
            }
        }
    }
};

TEST_F(Frame, TheClipRegionIsScaledToRenderPixels) {
    {
        SCOPED_TRACE("scale 0.5");
        // 1920 and 1080 times 0.5 give 960 and 540.
        expectFrame({0.0, 0.0, 1920.0, 1080.0}, 0.5, 1.0, {0, 0, 960, 540});
    }
    {
        SCOPED_TRACE("aspect 2 rounds 960.5 up");
        // Only x is divided by the pixel aspect: 1921 / 2 = 960.5, which rounds outwards to 961,
        // while the height stays 16.
        expectFrame({0.0, 0.0, 1921.0, 16.0}, 1.0, 2.0, {0, 0, 961, 16});
    }
}

TEST_F(Frame, EdgesSnapWithinARoundingErrorAndOtherwiseRoundOutwards) {
    struct Case {
        const char* label;
        OfxRectD canonical;
        OfxRectI frame;
    };
    // Near 1000 the tolerance is 1000 / 2^21, about 0.00048, so an excess of 0.0004 snaps back and
    // 0.0005 adds a pixel. At 600000 the same rule would allow about 0.29, so the cap of 0.001
    // decides between 0.0009 and 0.0011. Edges close to 0 snap as well, so the tolerance does not
    // shrink to nothing there.
    const Case cases[] = {
        {"near-integers snap", {0.0000001, -0.0000001, 47.9999999, 32.0000001}, {0, 0, 48, 32}},
        {"halves round outwards", {2.5, 1.5, 45.5, 30.5}, {2, 1, 46, 31}},
        {"negative edges", {-3.25, -2.75, 40.0, 30.0}, {-4, -3, 40, 30}},
        {"tolerance 2^-21 of the value", {992.0, 0.0, 1000.0004, 8.0}, {992, 0, 1000, 8}},
        {"just beyond it", {992.0, 0.0, 1000.0005, 8.0}, {992, 0, 1001, 8}},
        {"tolerance capped at 0.001", {599992.0, 0.0, 600000.0009, 8.0}, {599992, 0, 600000, 8}},
        {"beyond the cap", {599992.0, 0.0, 600000.0011, 8.0}, {599992, 0, 600001, 8}},
        {"the largest edge", {999992.0, 0.0, 1000000.0, 8.0}, {999992, 0, 1000000, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        expectFrame(c.canonical, 1.0, 1.0, c.frame);
    }
}

TEST_F(Render, AnImageRegionOfDefinitionIsTheFrameUnchanged) {
    ImageLayout in = sceneLayout();
    // This region is already in pixels, so the scale of 0.5 set below must not turn it into 24 by
    // 16.
    in.regionOfDefinition = OfxRectI{0, 0, 48, 32};
    lendSource(in);
    lendOutput();
    // The clip's region would give another frame; the image's is used and no clip call made.
    source().regionOfDefinition = OfxRectD{0.0, 0.0, 96.0, 64.0};
    // The scale still reaches the engine through the geometry, as the expected render below shows,
    // even though it leaves the frame alone.
    arguments.scaleX = arguments.scaleY = 0.5;
    ASSERT_EQ(renderFrame(), kOfxStatOK);
    EXPECT_EQ(callsOf(host.calls(), "clipGetRegionOfDefinition"), 0);
    EXPECT_TRUE(outputImage->memory() ==
                expected(Params{}, Geometry{Rect{0, 0, 48, 32}, 0.5f, 0.5f, 1.0f}));
}

TEST_F(Render, ScaleAndAspectMustBeFiniteAndPositiveAsFloats) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* label;
        double scaleX, scaleY, aspect;
        OfxStatus reply;
    };
    // The values are positive or finite as doubles in several rows and fail only as floats: 2^-150
    // is half the least positive float and rounds to 0, while 1e39 exceeds the largest float and
    // becomes infinite. With a scale of 2^-149 the width of 48 shrinks to almost 0 and snaps
    // there, so the failure comes later and has another status.
    const Case cases[] = {
        {"scale 0", 0.0, 1.0, 1.0, kOfxStatErrValue},
        {"y scale 0", 1.0, 0.0, 1.0, kOfxStatErrValue},
        {"negative scale", -1.0, 1.0, 1.0, kOfxStatErrValue},
        {"negative aspect", 1.0, 1.0, -2.0, kOfxStatErrValue},
        {"aspect 1e-300 rounds to 0", 1.0, 1.0, 1e-300, kOfxStatErrValue},
        {"aspect 2^-150 rounds to 0", 1.0, 1.0, 0x1p-150, kOfxStatErrValue},
        {"NaN scale", nan, 1.0, 1.0, kOfxStatErrValue},
        {"infinite y scale", 1.0, inf, 1.0, kOfxStatErrValue},
        {"scale beyond float", 1e39, 1.0, 1.0, kOfxStatErrValue},
        {"NaN aspect", 1.0, 1.0, nan, kOfxStatErrValue},
        // The least positive float passes this check; the frame it gives is then empty.
        {"scale 2^-149", 0x1p-149, 1.0, 1.0, kOfxStatFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ImageLayout in = sceneLayout();
        in.pixelAspect = c.aspect;
        lendSource(in);
        lendOutput();
        arguments.scaleX = c.scaleX;
        arguments.scaleY = c.scaleY;
        EXPECT_EQ(failingRender(), c.reply);
    }
}

// The check runs on the values as rounded to floats: just above the largest float a value rounds
// down to it and passes; from the midpoint between it and 2^128 upwards it rounds to infinity.
// The image's own region gives the frame and "mix" 0 makes the render a copy, so that a huge
// scale or aspect is seen by this check alone.
TEST_F(Render, ScaleAndAspectAreJudgedAfterRoundingToFloat) {
    // Between two neighbouring floats the nearer one is taken, and a tie goes to the one with an
    // even last bit. Below the midpoint that gives the largest float; at the midpoint itself the
    // tie goes up to 2^128, which a float holds only as infinity.
    constexpr double roundsToLargest = 0x1.fffffe8p127; // above the largest float, below the
    constexpr double midpoint = 0x1.ffffffp127;         // midpoint between it and 2^128
    struct Case {
        const char* label;
        double scaleX, scaleY, aspect;
        OfxStatus reply;
    };
    const Case cases[] = {
        {"x scale rounds to the largest float", roundsToLargest, 1.0, 1.0, kOfxStatOK},
        {"y scale rounds to the largest float", 1.0, roundsToLargest, 1.0, kOfxStatOK},
        {"aspect rounds to the largest float", 1.0, 1.0, roundsToLargest, kOfxStatOK},
        {"x scale at the midpoint rounds to infinity", midpoint, 1.0, 1.0, kOfxStatErrValue},
        {"aspect at the midpoint rounds to infinity", 1.0, 1.0, midpoint, kOfxStatErrValue},
    };
    setDouble("mix", 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ImageLayout in = sceneLayout();
        in.pixelAspect = c.aspect;
        in.regionOfDefinition = corvane::test::sceneBounds;
        lendSource(in);
        lendOutput();
        arguments.scaleX = c.scaleX;
        arguments.scaleY = c.scaleY;
        // Calls renderFrame() and not failingRender(), because some rows succeed and write the
        // output.
        EXPECT_EQ(renderFrame(), c.reply);
        if (c.reply == kOfxStatOK) {
            EXPECT_TRUE(outputImage->memory() == sourceImage->memory());
        } else {
            EXPECT_TRUE(outputUntouched());
        }
        expectReturned();
    }
}

TEST_F(Render, TheRenderWindow) {
    lendBoth();
    postEarlierError();
    // Wholly outside the output: nothing written, the message stays.
    arguments.window = OfxRectI{100, 100, 120, 110};
    // Here failingRender() expects success: the reply is kOfxStatOK, but the output must stay
    // untouched and the images must go back.
    EXPECT_EQ(failingRender(), kOfxStatOK);
    EXPECT_EQ(persistentText(), "earlier failure");
    // Empty: the same.
    arguments.window = OfxRectI{5, 0, 5, 10};
    // Equal edges are a valid window without pixels, unlike the reversed ones below, where the
    // second edge lies before the first.
    EXPECT_EQ(failingRender(), kOfxStatOK);
    EXPECT_EQ(persistentText(), "earlier failure");
    // Reversed.
    arguments.window = OfxRectI{10, 0, 5, 10};
    EXPECT_EQ(failingRender(), kOfxStatErrValue);
    arguments.window = OfxRectI{0, 10, 5, 9};
    EXPECT_EQ(failingRender(), kOfxStatErrValue);
    // Unreadable: the host's status.
    arguments.window = corvane::test::sceneBounds;
    // Builds complete render arguments and takes out the window alone, so no other property can
    // cause the failure.
    EXPECT_EQ(renderWith([](PropertySet& args) { args.remove("OfxImageEffectPropRenderWindow"); }),
              kOfxStatErrUnknown);
    // Here the window is present but reading it fails, and the injected status must come back
    // unchanged.
    host.inject(Fault{"propGetIntN", "OfxImageEffectPropRenderWindow", kOfxStatErrMemory});
    EXPECT_EQ(failingRender(), kOfxStatErrMemory);
    EXPECT_TRUE(outputUntouched());
    EXPECT_EQ(persistentText(), "earlier failure");
}

TEST_F(Render, TheProcessingChoice) {
    // Lends new images and renders the expected pixels from them. It must run before
    // renderFrame(), which writes to the images it lends.
    const auto glow = [&] {
        lendBoth();
        return expected(Params{}, sceneGeometry());
    };
    // Both choices must give the same pixels as the engine called directly.
    for (int choice : {0, 1}) {
        SCOPED_TRACE(choice);
        const auto want = glow();
        setInt("processing", choice);
        ASSERT_EQ(renderFrame(), kOfxStatOK);
        EXPECT_TRUE(outputImage->memory() == want);
    }
    lendBoth();
    // Choice 2 is valid but cannot be served here, so it fails with a message for the user. A
    // value outside the list gives kOfxStatErrValue instead.
    setInt("processing", 2);
    EXPECT_EQ(failingRender(), kOfxStatFailed);
    EXPECT_EQ(persistentText(), "Metal processing requires macOS");
    for (int outside : {3, -1}) {
        setInt("processing", outside);
        EXPECT_EQ(failingRender(), kOfxStatErrValue);
    }
    setInt("processing", 0);
    host.inject(Fault{"paramGetValueAtTime", "processing", kOfxStatErrBadHandle});
    EXPECT_EQ(failingRender(), kOfxStatErrBadHandle);
}

// After the second abort poll: the processing value is checked, then the window against the
// output, then the Metal host-image flag, then the Metal processing choice.
TEST_F(Render, TheLastChecksRunInOrder) {
    struct Case {
        const char* label;
        int processing;
        bool windowOutside;
        int metal;
        OfxStatus reply;
    };
    // Each row breaks two rules whose replies differ, so the reply tells which check came first.
    // In the first row the bad choice gives kOfxStatErrValue, where the window alone would give
    // kOfxStatOK.
    const Case cases[] = {
        {"processing out of range before an empty window", 3, true, 0, kOfxStatErrValue},
        {"processing out of range before the Metal flag", -1, false, 1, kOfxStatErrValue},
        {"an empty window before the Metal flag", 1, true, 1, kOfxStatOK},
        {"an empty window before Metal processing", 2, true, 0, kOfxStatOK},
        {"the Metal flag before Metal processing", 2, false, 1, kOfxStatErrUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        host.clearCalls();
        lendBoth();
        // Posted again for each row, so that a message cleared or replaced by one row cannot
        // affect the next.
        postEarlierError();
        setInt("processing", c.processing);
        arguments.metal = c.metal;
        arguments.window =
            c.windowOutside ? OfxRectI{100, 100, 120, 110} : corvane::test::sceneBounds;
        EXPECT_EQ(failingRender(), c.reply);
        // None of these posts or clears a message.
        EXPECT_EQ(persistentText(), "earlier failure");
        EXPECT_EQ(callsOf(host.calls(), "clearPersistentMessage"), 0);
    }
}

// Without a Source image the render fills black before anything about the source is asked:
// neither the encoding under "Auto" nor the premultiplication nor the clip's region.
TEST_F(Render, AnUnconnectedSourceIsFilledBeforeTheSourceIsLookedAt) {
    lendOutput();
    setInt("space", 7);
    corvane::host::tagColourspace(source(), "ACEScg"); // without a style: "Auto" would fail
    // Asking for the clip's region would now fail the render, so the kOfxStatOK below shows that
    // it was not asked for.
    host.inject(Fault{"clipGetRegionOfDefinition", "", kOfxStatErrMemory});
    EXPECT_EQ(renderFrame(), kOfxStatOK);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(outputImage->pixel(x, y)[k], 0.0f) << x << "," << y;
    const auto calls = host.calls();
    EXPECT_EQ(callsOf(calls, "clipGetRegionOfDefinition"), 0);
    EXPECT_EQ(callsOf(calls, "clipGetPropertySet"), 0);
    // Only the first poll is made; the black fill ends the render before the second.
    EXPECT_EQ(callsOf(calls, "abort"), 1);
    expectReturned();
}

// The once-per-process line waits for a render that ran the engine to the end: a black fill, an
// empty window, an abort and a failure write nothing, and after the first completed render no
// later one writes it again.
TEST_F(Render, OnlyACompletedRenderWritesTheFirstRenderLine) {
    StderrCapture capture;
    lendOutput();
    EXPECT_EQ(renderFrame(), kOfxStatOK); // no Source: black
    lendBoth();
    arguments.window = OfxRectI{100, 100, 120, 110};
    EXPECT_EQ(renderFrame(), kOfxStatOK); // nothing to write
    arguments.window = corvane::test::sceneBounds;
    host.abortAfter(1);
    EXPECT_EQ(renderFrame(), kOfxStatOK); // aborted before the engine
    // Passes the two polls before the engine and one inside it, so the engine has started when the
    // abort comes.
    host.abortAfter(3);
    EXPECT_EQ(renderFrame(), kOfxStatOK); // aborted inside the engine
    // Ends the abort, so that the next failure comes from the processing choice.
    host.setAbort(false);
    setInt("processing", 2);
    EXPECT_EQ(renderFrame(), kOfxStatFailed);
    setInt("processing", 1);
    // Read before the second capture begins, so that the silent renders and the completed ones are
    // judged apart.
    const std::string before = capture.text();
    EXPECT_EQ(before, "");

    StderrCapture after;
    EXPECT_EQ(renderFrame(), kOfxStatOK);
    // The second completed render must add nothing to the log.
    EXPECT_EQ(renderFrame(), kOfxStatOK);
    EXPECT_EQ(after.text(), firstRenderLine);
}

TEST_F(Render, MetalHostImagesAreRefused) {
    lendBoth();
    arguments.metal = 1;
    // Refused with a status only, while the Metal processing choice also posts a text.
    EXPECT_EQ(failingRender(), kOfxStatErrUnsupported);
    EXPECT_FALSE(persistentMessage().has_value());
}

TEST_F(Render, FailuresBeforeTheImagesAreFetched) {
    lendBoth();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A time that is not finite is refused before any image is fetched.
    for (double time : {nan, inf, -inf}) {
        arguments.time = time;
        EXPECT_EQ(renderFrame(), kOfxStatErrValue);
    }
    arguments.time = 3.0;
    host.inject(Fault{"paramGetValueAtTime", "strength", kOfxStatErrUnsupported});
    EXPECT_EQ(renderFrame(), kOfxStatErrUnsupported);
    // Without this the unreadable "strength" would still be there to fail the palette check in its
    // place.
    host.clearFaults();
    setInt("palette", 15);
    EXPECT_EQ(renderFrame(), kOfxStatErrValue);
    // Covers all five failed renders above at once, as the call record is not cleared between
    // them.
    EXPECT_EQ(fetches(), 0);
    EXPECT_TRUE(outputUntouched());
    EXPECT_TRUE(host.messages().empty());
    EXPECT_FALSE(persistentMessage().has_value());

    // The images are fetched at the render time.
    setInt("palette", 0);
    ASSERT_EQ(renderFrame(), kOfxStatOK);
    // A single entry, so the failed renders before it fetched nothing, and the time is the one in
    // the arguments.
    EXPECT_EQ(sourceImage->times(), std::vector<double>{3.0});
    EXPECT_EQ(outputImage->times(), std::vector<double>{3.0});
}

TEST_F(Render, WithoutAnOutputImageFailsAndGivesTheSourceBack) {
    lendSource();
    EXPECT_EQ(renderFrame(), kOfxStatFailed);
    // The Source was fetched although there is no Output, so it has to go back on this early way
    // out as well.
    EXPECT_EQ(sourceImage->lent(), 1);
    expectReturned();
}

TEST_F(Render, HostFailuresAfterTheImagesAreFetched) {
    struct Case {
        const char* label;
        Fault fault;
    };
    const Case cases[] = {
        {"Source clip properties", {"clipGetPropertySet", "", kOfxStatErrBadHandle}},
        {"clip region of definition", {"clipGetRegionOfDefinition", "", kOfxStatErrMemory}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes the fault of the row before, which could otherwise fail this render with its own
        // status.
        host.clearFaults();
        host.clearCalls();
        lendBoth();
        host.inject(c.fault);
        EXPECT_EQ(failingRender(), c.fault.status);
        EXPECT_FALSE(persistentMessage().has_value());
    }
}

TEST_F(Render, TheClipRegionMustBeFiniteAndWithinRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // An edge may be at most 1000000 from the origin, a value the Frame tests accept. The last two
    // regions exceed it on the upper and the lower side.
    const OfxRectD regions[] = {
        {nan, 0.0, 48.0, 32.0}, {0.0, 0.0, inf, 32.0},           {0.0, -inf, 48.0, 32.0},
        {0.0, 0.0, 48.0, nan},  {999992.0, 0.0, 1000001.0, 8.0}, {-1000000.6, 0.0, 8.0, 8.0},
    };
    for (const OfxRectD& region : regions) {
        SCOPED_TRACE(region.x1);
        lendBoth();
        source().regionOfDefinition = region;
        EXPECT_EQ(failingRender(), kOfxStatErrValue);
    }
    // In range before scaling, beyond it after.
    lendBoth();
    // 600000 is within the limit, but a scale of 2 makes it 1200000, so the range is also checked
    // on the scaled edges.
    source().regionOfDefinition = OfxRectD{0.0, 0.0, 600000.0, 8.0};
    arguments.scaleX = 2.0;
    EXPECT_EQ(failingRender(), kOfxStatErrValue);
}

TEST_F(Render, AnEngineFailurePostsItsTextAndASuccessClearsIt) {
    ImageLayout partial;
    // Covers 40 of the 48 columns of the frame, so the engine refuses it as incomplete.
    partial.bounds = OfxRectI{0, 0, 40, 32};
    lendSource(partial);
    lendOutput();
    EXPECT_EQ(failingRender(), kOfxStatFailed);
    EXPECT_EQ(persistentText(), incompleteSource);
    EXPECT_EQ(persistentMessage()->type, "OfxMessageError");
    EXPECT_EQ(persistentMessage()->id, "talvik.corvane.render");

    lendBoth();
    ASSERT_EQ(renderFrame(), kOfxStatOK);
    EXPECT_FALSE(persistentMessage().has_value());
    // One clear for the two renders: the successful one removes the message, and the failed one
    // did not clear anything first.
    EXPECT_EQ(callsOf(host.calls(), "clearPersistentMessage"), 1);
}

TEST_F(Render, WithoutAMessageSuiteFailuresStillReplyAndSuccessesStillRender) {
    // A host may leave these entries empty, so the plugin has to test them before it calls them.
    host.messageSuite().setPersistentMessage = nullptr;
    host.messageSuite().clearPersistentMessage = nullptr;
    lendBoth();
    setInt("processing", 2);
    // The user gets no text, but the status is the same as with a message suite.
    EXPECT_EQ(failingRender(), kOfxStatFailed);
    setInt("processing", 0);
    EXPECT_EQ(renderFrame(), kOfxStatOK);
    EXPECT_TRUE(outputImage->memory() == expected(Params{}, sceneGeometry()));
    EXPECT_TRUE(host.messages().empty());
}

} // namespace
