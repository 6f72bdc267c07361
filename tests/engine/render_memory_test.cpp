// The working memory of renders: blocks kept between renders are never read before a render
// writes them, every render gives back every block, the cache stays within its bound over many
// sizes, and renders running at once never share a block.
#include "engine/render.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/image.h"
#include "engine/cancelled.h"
#include "engine/page_memory.h"
#include "engine/parallel.h"
#include "look/params.h"

namespace corvane {
namespace {

// A float RGBA image over `bounds`, every float set to `fill`.
struct Frame {
    Frame(Rect b, float fill)
        : bounds(b), floats(static_cast<std::size_t>(width(b) * height(b)) * 4, fill) {}
    Image image() { return Image{floats.data(), bounds, std::int64_t{width(bounds)} * 16, 4}; }
    bool sameBits(Frame const& other) const {
        return floats.size() == other.floats.size() &&
               std::memcmp(floats.data(), other.floats.data(), floats.size() * 4) == 0;
    }
    Rect bounds;
    std::vector<float> floats;
};

// Dim gamma-encoded surfaces with bright tubes and a hot spot, black bars above and below
// (rows within an eighth of the edges) and a shift that moves the tubes between frames.
Frame scene(Rect frame, int shift = 0) {
    Frame f(frame, 0.0f);
    auto const w = static_cast<float>(width(frame));
    auto const h = static_cast<float>(height(frame));
    for (std::int32_t y = frame.y1; y < frame.y2; ++y) {
        for (std::int32_t x = frame.x1; x < frame.x2; ++x) {
            float const u = (static_cast<float>(x - frame.x1 + shift) + 0.5f) / w;
            float const v = (static_cast<float>(y - frame.y1) + 0.5f) / h;
            float r = 0.1f + 0.2f * u;
            float g = 0.12f + 0.1f * v;
            float b = 0.2f;
            if (std::abs(v - 0.5f) < 0.02f && u > 0.2f && u < 0.8f) {
                r = 1.6f;
                g = 0.5f;
                b = 1.3f;
            }
            if (std::abs(u - 0.7f) < 0.01f && std::abs(v - 0.3f) < 0.01f) r = g = b = 2.5f;
            if (v < 0.125f || v > 0.875f) r = g = b = 0.0f;
            float* p = f.floats.data() + (static_cast<std::size_t>(y - frame.y1) *
                                              static_cast<std::size_t>(width(frame)) +
                                          static_cast<std::size_t>(x - frame.x1)) *
                                             4;
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 1.0f;
        }
    }
    return f;
}

Geometry geometryOf(Rect frame) {
    Geometry g;
    g.frame = frame;
    return g;
}

PassThreads const eightThreads{8, {}};

// Renders `window` of the source's frame into a fresh output over `outputBounds` (the source's
// bounds when empty) filled with a marker.
Frame render(Frame& source, Rect window, Params const& params, PassThreads const& threads,
             Rect outputBounds = {}) {
    Frame output(isEmpty(outputBounds) ? source.bounds : outputBounds, -3.0f);
    renderCPU(source.image(), output.image(), window, geometryOf(source.bounds), params, {},
              threads);
    return output;
}

class RenderMemory : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pageCacheEnabled()) GTEST_SKIP() << "this build caches no working memory";
        dropCachedPages();
        ASSERT_EQ(pageCacheState().liveBytes, 0u);
    }
    void TearDown() override { dropCachedPages(); }
};

// Every render path and buffer that lives across passes: the copy path with a window beyond
// the source, the glow path with the window as the frame (the linear pixels in the result
// buffer) and inside it (a buffer of their own), the bars, the views. Each render runs first
// on fresh pages and again after every cached byte has been set to all ones (NaN in every
// float), and must give the same bits: nothing reads working memory before writing it.
TEST_F(RenderMemory, NoRenderReadsWorkingMemoryItHasNotWritten) {
    Rect const frame{0, 0, 256, 200};
    Frame source = scene(frame);
    struct Case {
        std::string name;
        Rect window;
        Params params;
        Rect output = {};
    };
    std::vector<Case> cases;
    Params copy;
    copy.mix = 0.0f;
    cases.push_back(
        {"copy beyond the source", Rect{-20, -10, 270, 190}, copy, Rect{-30, -20, 280, 210}});
    cases.push_back({"glow, window is the frame", frame, Params{}});
    cases.push_back({"glow, window inside", Rect{9, 17, 250, 181}, Params{}});
    Params bars;
    bars.bars = 1;
    cases.push_back({"bars", frame, bars});
    for (int view = 1; view < 5; ++view) {
        Params p;
        p.view = view;
        cases.push_back({"view " + std::to_string(view), Rect{3, 0, 256, 199}, p});
    }
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned participants : {1u, 8u}) {
            PassThreads const threads{participants, {}};
            dropCachedPages();
            Frame const fresh = render(source, c.window, c.params, threads, c.output);
            ASSERT_GT(pageCacheState().cachedBlocks, 0u);
            fillCachedPages(0xff);
            Frame const reused = render(source, c.window, c.params, threads, c.output);
            EXPECT_TRUE(reused.sameBits(fresh)) << participants << " participants";
        }
    }
}

// Renders of many sizes, finished, cancelled or failed, give back every block, and the cache
// stays within its bound. Once three small renders follow a large one, the cache holds no more
// than two small renders ever had in use.
TEST_F(RenderMemory, EveryRenderGivesBackItsBlocksAndTheCacheStaysBounded) {
    std::vector<Rect> const sizes = {{0, 0, 320, 180}, {0, 0, 700, 400},  {0, 0, 97, 1001},
                                     {0, 0, 512, 512}, {-5, 3, 400, 203}, {0, 0, 1000, 60}};
    for (Rect const& frame : sizes) {
        Frame source = scene(frame);
        render(source, frame, Params{}, eightThreads);
        PageCacheState const s = pageCacheState();
        EXPECT_EQ(s.liveBytes, 0u);
        EXPECT_LE(s.cachedBytes, s.limitBytes);
        EXPECT_LE(s.cachedBlocks, 256u);

        Frame output(frame, 0.0f);
        int polls = 0;
        EXPECT_THROW(renderCPU(
                         source.image(), output.image(), frame, geometryOf(frame), Params{},
                         [&] { return ++polls > 6; }, eightThreads),
                     Cancelled);
        Frame partial(Rect{frame.x1, frame.y1, frame.x2, frame.y2 - 1}, 0.0f);
        Geometry incomplete = geometryOf(frame);
        EXPECT_THROW(renderCPU(partial.image(), output.image(), frame, incomplete, Params{}, {},
                               eightThreads),
                     std::runtime_error);
        EXPECT_EQ(pageCacheState().liveBytes, 0u);
    }

    Rect const small{0, 0, 300, 200};
    Frame smallSource = scene(small);
    dropCachedPages();
    render(smallSource, small, Params{}, eightThreads);
    std::size_t const smallPeak = pageCacheState().limitBytes; // the only period remembered
    ASSERT_GT(smallPeak, 0u);

    Rect const large{0, 0, 1200, 700};
    Frame largeSource = scene(large);
    render(largeSource, large, Params{}, eightThreads);
    std::size_t const afterLarge = pageCacheState().cachedBytes;
    EXPECT_GT(afterLarge, 4 * smallPeak);
    for (int i = 0; i < 3; ++i)
        render(smallSource, small, Params{}, eightThreads);
    EXPECT_LE(pageCacheState().cachedBytes, 2 * smallPeak);
    EXPECT_LE(pageCacheState().limitBytes, 2 * smallPeak);
}

// Renders on several threads at once, all of one size so that they want blocks of the same
// sizes, each of a scene of its own, give exactly the bits each gives alone.
TEST_F(RenderMemory, ConcurrentRendersNeverShareABlock) {
    Rect const frame{0, 0, 240, 160};
    constexpr int renders = 4;
    std::vector<Frame> sources;
    std::vector<Frame> alone;
    for (int i = 0; i < renders; ++i) {
        sources.push_back(scene(frame, 17 * i));
        alone.push_back(render(sources.back(), frame, Params{}, eightThreads));
    }
    std::vector<int> mismatches(renders, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < renders; ++i) {
        threads.emplace_back([&, i] {
            for (int repeat = 0; repeat < 4; ++repeat) {
                Frame const out =
                    render(sources[static_cast<std::size_t>(i)], frame, Params{}, eightThreads);
                if (!out.sameBits(alone[static_cast<std::size_t>(i)]))
                    ++mismatches[static_cast<std::size_t>(i)];
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < renders; ++i)
        EXPECT_EQ(mismatches[static_cast<std::size_t>(i)], 0) << "render " << i;
    EXPECT_EQ(pageCacheState().liveBytes, 0u);
}

} // namespace
} // namespace corvane
