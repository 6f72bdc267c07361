// The bundle's threads: a render joins every worker it started before it returns, and closing
// the bundle after renders leaves no thread of it behind.
#include <gtest/gtest.h>

#include <thread>

#include "process_facts.h"
#include "render_fixture.h"

namespace {

using corvane::host::ImageLayout;
using corvane::test::RenderTest;
using corvane::test::threadCount;

class Lifetime : public RenderTest {};

TEST_F(Lifetime, RendersAndClosingTheBundleLeaveNoThreadRunning) {
    // Large enough for the render to run its passes on workers.
    ImageLayout layout;
    layout.bounds = OfxRectI{0, 0, 640, 360};
    lendSource(layout);
    lendOutput(layout);
    source().regionOfDefinition = OfxRectD{0.0, 0.0, 640.0, 360.0};
    arguments.window = layout.bounds;

    // A runtime that starts a helper thread with the process's second thread (ThreadSanitizer
    // does) has it before the count.
    std::thread([] {}).join();
    int const before = threadCount();
    ASSERT_GT(before, 0);
    ASSERT_EQ(renderFrame(), kOfxStatOK);
    EXPECT_EQ(threadCount(), before);
    ASSERT_EQ(renderFrame(), kOfxStatOK);
    EXPECT_EQ(threadCount(), before);

    ASSERT_EQ(plugin.destroyInstance(*effect), kOfxStatOK);
    effect = nullptr;
    ASSERT_EQ(plugin.unload(), kOfxStatOK);
    bundle.close();
    EXPECT_EQ(threadCount(), before);
}

} // namespace
