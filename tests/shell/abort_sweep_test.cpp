// The host aborts one render on exactly one of its polls, for each poll the render makes in
// turn. Frames have fewer than 32 rows, so every pass runs on the calling thread and a render
// polls the same number of times, in the same order, every time.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "render_fixture.h"

namespace {

using corvane::host::Call;
using corvane::host::Fault;

class AbortSweep : public corvane::test::RenderTest {
protected:
    void frame(OfxRectI bounds) {
        corvane::host::ImageLayout layout;
        layout.bounds = bounds;
        lendSource(layout);
        lendOutput(layout);
        source().regionOfDefinition =
            OfxRectD{static_cast<double>(bounds.x1), static_cast<double>(bounds.y1),
                     static_cast<double>(bounds.x2), static_cast<double>(bounds.y2)};
        arguments.window = bounds;
    }

    int polls() {
        int n = 0;
        for (const Call& c : host.calls())
            n += c.function == "abort";
        return n;
    }
};

TEST_F(AbortSweep, AbortOnEachPollLeavesTheOutputAndTheNextRenderClean) {
    struct Case {
        const char* name;
        OfxRectI bounds;
        OfxRectI window;
        int boundary;
    };
    const Case cases[] = {
        {"24x16, extended edges", {0, 0, 24, 16}, {0, 0, 24, 16}, 0},
        {"31x9 offset, black edges, part window", {-5, 3, 26, 12}, {0, 4, 17, 11}, 1},
    };
    int swept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame(c.bounds);
        arguments.window = c.window;
        setInt("boundary", c.boundary);
        host.clearCalls();
        ASSERT_EQ(renderFrame(), kOfxStatOK);
        const std::vector<std::byte> clean = outputImage->memory();
        const int n = polls();
        // At least the two polls of the render action and one per row of the first pass.
        ASSERT_GT(n, 2 + (c.bounds.y2 - c.bounds.y1));
        ASSERT_FALSE(outputUntouched());

        for (int k = 1; k <= n; ++k) {
            SCOPED_TRACE("abort on poll " + std::to_string(k) + " of " + std::to_string(n));
            frame(c.bounds);
            arguments.window = c.window;
            host.clearCalls();
            host.inject(Fault{"abort", "", 1, k});
            EXPECT_EQ(renderFrame(), kOfxStatOK);
            host.clearFaults();
            EXPECT_TRUE(outputUntouched());
            EXPECT_FALSE(persistentMessage().has_value());
            // The render stops at the abort: no poll after it.
            EXPECT_EQ(polls(), k);
            expectReturned();
            ++swept;

            corvane::test::fill(*outputImage, marker);
            EXPECT_EQ(renderFrame(), kOfxStatOK);
            EXPECT_TRUE(outputImage->memory() == clean);
        }
    }
    std::printf("abort sweep: %d renders aborted, one per poll\n", swept);
}

} // namespace
