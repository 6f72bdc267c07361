// Renders at the edges of what a process gives a plug-in: a host thread with a small stack,
// windows and frames beyond the memory budgets, and memory that runs out during a render.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "process_facts.h"
#include "render_fixture.h"

namespace {

using corvane::host::ClipImage;
using corvane::host::ImageLayout;
using corvane::host::PropertySet;
using corvane::test::StderrCapture;

constexpr bool sanitized = sizeof(CORVANE_SANITIZER) > 1;

// Whether every float of the image still holds `value`; allocates nothing.
bool holds(ClipImage& image, float value) {
    const OfxRectI& b = image.layout().bounds;
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x)
            for (int k = 0; k < 4; ++k)
                if (!(image.pixel(x, y)[k] == value)) return false;
    return true;
}

// Writes the image's pixels row by row to an unbuffered file; allocates nothing.
void save(ClipImage& image, std::FILE* file) {
    const OfxRectI& b = image.layout().bounds;
    const auto row = static_cast<std::size_t>(b.x2 - b.x1) * 4;
    for (int y = b.y1; y < b.y2; ++y)
        std::fwrite(image.pixel(b.x1, y), sizeof(float), row, file);
}

class Limits : public corvane::test::RenderTest {
protected:
    // Lends the image with bounds `claimed` but memory only for `real`, as a host that lies
    // about its buffer would: any read or write beyond `real` is past the memory.
    static void claim(ClipImage& image, OfxRectI claimed) {
        PropertySet& p = image.properties();
        p.declare("OfxImagePropBounds", PropertySet::Value{std::vector<int>{
                                            claimed.x1, claimed.y1, claimed.x2, claimed.y2}});
        p.declare("OfxImagePropRowBytes", (claimed.x2 - claimed.x1) * 16);
    }
    static ImageLayout layout(OfxRectI bounds) {
        ImageLayout l;
        l.bounds = bounds;
        return l;
    }
};

TEST_F(Limits, ARenderOnAThreadWithA256KiBStackMatchesTheSameRenderOnTheMainThread) {
    lendBoth();
    ASSERT_EQ(renderFrame(), kOfxStatOK);
    const std::vector<std::byte> reference = outputImage->memory();
    ASSERT_FALSE(outputUntouched());
    corvane::test::fill(*outputImage, marker);

    OfxStatus reply = kOfxStatFailed;
    ASSERT_TRUE(corvane::test::runOnStack(256 * 1024, [&] { reply = renderFrame(); }));
    EXPECT_EQ(reply, kOfxStatOK);
    EXPECT_TRUE(outputImage->memory() == reference);
    expectReturned();
}

// A window or frame beyond 2^27 pixels is refused with the budget's message before anything
// the size of it is allocated or touched: the images claim the size but have memory for 16 by
// 16 pixels only, and in the plain build the render runs again in a child process whose
// address space could not hold a buffer of that size.
TEST_F(Limits, OversizedWindowsAndFramesAreRefusedByTheBudgetsBeforeAnyAllocation) {
    struct Case {
        const char* name;
        OfxRectI sourceClaim; // empty: the real 16 by 16 bounds
        OfxRectI outputClaim;
        OfxRectI window;
        const char* message;
    };
    const OfxRectI small{0, 0, 16, 16};
    const OfxRectI none{0, 0, 0, 0};
    const Case cases[] = {
        {"window of 16384 x 8193",
         none,
         {0, 0, 16384, 8193},
         {0, 0, 16384, 8193},
         "Render window exceeds the development memory budget"},
        {"window of 32768 x 4097 at negative origin",
         none,
         {-32768, -4097, 0, 0},
         {-40000, -5000, 10, 10},
         "Render window exceeds the development memory budget"},
        {"frame of 16384 x 8193",
         {0, 0, 16384, 8193},
         none,
         small,
         "Image exceeds the development memory budget"},
        {"frame of 8193 x 16384 offset",
         {-100, -200, 8093, 16184},
         none,
         {-100, -200, -84, -184},
         "Image exceeds the development memory budget"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool claimsOutput = c.outputClaim.x2 > c.outputClaim.x1;
        lendSource(layout(small));
        lendOutput(layout(claimsOutput ? small : c.window));
        if (c.sourceClaim.x2 > c.sourceClaim.x1) {
            claim(*sourceImage, c.sourceClaim);
            source().regionOfDefinition = OfxRectD{
                static_cast<double>(c.sourceClaim.x1), static_cast<double>(c.sourceClaim.y1),
                static_cast<double>(c.sourceClaim.x2), static_cast<double>(c.sourceClaim.y2)};
        } else {
            source().regionOfDefinition = OfxRectD{0.0, 0.0, 16.0, 16.0};
        }
        if (claimsOutput) claim(*outputImage, c.outputClaim);
        arguments.window = c.window;
        host.clearPersistent(effect->handle());

        EXPECT_EQ(renderFrame(), kOfxStatFailed);
        ASSERT_TRUE(persistentMessage().has_value());
        EXPECT_EQ(persistentMessage()->text, c.message);
        EXPECT_TRUE(outputUntouched());
        expectReturned();

        // The sanitizers reserve address space of their own; Windows cannot fork.
        if (sanitized || !corvane::test::canCapAddressSpace()) continue;
        host.clearPersistent(effect->handle());
        const int code = corvane::test::inChild([&] {
            corvane::test::capAddressSpace(std::size_t{256} << 20);
            const OfxStatus reply = renderFrame();
            if (reply != kOfxStatFailed) return 10 + reply;
            const auto message = persistentMessage();
            if (!message || message->text != c.message) return 2;
            return outputUntouched() ? 0 : 3;
        });
        EXPECT_EQ(code, 0) << "1x: reply 1 + code; 2: message; 3: output written; -1: crashed";
    }
}

// Memory runs out at some point of a render (the address space capped at a little more than
// is mapped, for several amounts): the reply is 8 and the output untouched, or, when the
// render found enough, the same picture as without the cap. The capped renders come first, so
// that no earlier render of this size left memory in the heap to be reused. Frames of fewer
// than 32 rows keep every pass on the calling thread, so that no thread start fails for want
// of a stack instead.
TEST_F(Limits, MemoryExhaustedDuringARenderGivesStatus8AndLeavesTheOutputUntouched) {
    if (sanitized) GTEST_SKIP() << "the sanitizers' allocators do not honour an address-space cap";
    if (!corvane::test::canCapAddressSpace())
        GTEST_SKIP() << "no child process with a capped address space here: Windows has no fork, "
                        "and a job's memory limit would hold the whole test process";
    // Wide enough that its buffers outgrow what earlier renders left free in the heap.
    const OfxRectI bounds{0, 0, 8192, 24};
    lendSource(layout(bounds));
    lendOutput(layout(bounds));
    source().regionOfDefinition = OfxRectD{0.0, 0.0, 8192.0, 24.0};
    arguments.window = bounds;

    struct Run {
        std::size_t headroom;
        std::FILE* picture; // what a completed capped render wrote
        int code = -1;
    };
    std::vector<Run> runs;
    for (std::size_t mib : {0u, 1u, 2u, 4u, 6u, 8u, 12u, 16u, 32u})
        runs.push_back(Run{(mib << 20) + (std::size_t{64} << 10), std::tmpfile()});
    for (Run& run : runs)
        std::setvbuf(run.picture, nullptr, _IONBF, 0);
    // The children check and keep what they see without allocating, since allocation may fail
    // there.
    for (Run& run : runs) {
        run.code = corvane::test::inChild([&] {
            StderrCapture quiet;
            corvane::test::capAddressSpace(run.headroom);
            const OfxStatus reply = renderFrame();
            if (reply == kOfxStatErrMemory) return holds(*outputImage, marker) ? 0 : 3;
            if (reply != kOfxStatOK) return 10 + reply;
            save(*outputImage, run.picture);
            return 1;
        });
    }

    ASSERT_EQ(renderFrame(), kOfxStatOK);
    ASSERT_FALSE(outputUntouched());
    std::vector<float> reference;
    for (int y = bounds.y1; y < bounds.y2; ++y)
        reference.insert(reference.end(), outputImage->pixel(0, y),
                         outputImage->pixel(0, y) + (bounds.x2 - bounds.x1) * 4);
    int exhausted = 0;
    for (Run& run : runs) {
        SCOPED_TRACE("headroom of " + std::to_string(run.headroom) + " bytes");
        EXPECT_TRUE(run.code == 0 || run.code == 1)
            << "child " << run.code
            << " (3: output written, 5: exception in the test, 1x: reply x, -1: crashed)";
        exhausted += run.code == 0;
        if (run.code == 1) {
            std::vector<float> written(reference.size());
            std::rewind(run.picture);
            EXPECT_EQ(std::fread(written.data(), sizeof(float), written.size(), run.picture),
                      written.size());
            EXPECT_TRUE(written == reference);
        }
        std::fclose(run.picture);
    }
    // The smallest headroom cannot hold the render's first frame-sized buffer.
    EXPECT_GE(exhausted, 1);
    std::printf("memory exhaustion: %d of %zu capped renders ran out and replied 8\n", exhausted,
                runs.size());
}

} // namespace
