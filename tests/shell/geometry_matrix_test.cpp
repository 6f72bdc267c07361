// Renders through the bundle over a matrix of image geometries: frames of 1 x 1, 1 x N, N x 1,
// prime and ordinary sizes at offset and negative origins, source bounds equal to, larger than
// and smaller than the region of definition, output bounds equal to and larger than the frame,
// packed, padded and top-down rows, windows inside, overlapping, equal to, larger than and
// outside the frame, render scales 1, 0.5 and 0.37 and pixel aspects 1 and 2. Every image is
// its own exact-size allocation fenced by canary rows and columns, the output prefilled with a
// NaN sentinel. After each render: the fences are intact, the source is unchanged, every window
// pixel was written and nothing else, and the pixels equal those of the same frame rendered
// from packed bottom-up images.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/finite.h"
#include "render_fixture.h"

namespace corvane::test {
namespace {

using host::ImageLayout;

constexpr std::uint32_t sentinelBits = 0x7fc0deadu; // a quiet NaN no render produces

struct RowLayout {
    const char* name;
    bool topDown;
    int padding;
};
constexpr RowLayout rowLayouts[] = {{"packed", false, 0},
                                    {"padded", false, 20},
                                    {"top-down", true, 0},
                                    {"top-down padded", true, 36}};

// Source and output bounds relative to the frame.
enum class Cover { equal, larger, smaller };

struct Case {
    OfxRectI frame; // in render pixels
    float scale;
    float aspect;
    OfxRectI window;
    Cover source;
    Cover output;
    bool identity; // mix 0: the copy path
};

std::string describe(const Case& c) {
    std::ostringstream text;
    auto rect = [&](const OfxRectI& r) {
        text << '(' << r.x1 << ", " << r.y1 << ", " << r.x2 << ", " << r.y2 << ')';
    };
    text << "frame ";
    rect(c.frame);
    text << " scale " << c.scale << " aspect " << c.aspect << " window ";
    rect(c.window);
    text << " source " << static_cast<int>(c.source) << " output " << static_cast<int>(c.output)
         << (c.identity ? " copy" : " glow");
    return text.str();
}

OfxRectI covering(const OfxRectI& f, Cover cover) {
    switch (cover) {
    case Cover::larger:
        return OfxRectI{f.x1 - 2, f.y1 - 3, f.x2 + 3, f.y2 + 2};
    case Cover::smaller:
        if (f.x2 - f.x1 > 1) return OfxRectI{f.x1 + 1, f.y1, f.x2, f.y2};
        return OfxRectI{f.x1, f.y1, f.x2, f.y2 - 1};
    case Cover::equal:
        break;
    }
    return f;
}

// A dim gradient with a bright tube across the middle row, a hot pixel at the frame's origin
// and a half-transparent corner, in coordinates relative to the frame so that every source
// bounds carries the same picture.
void paint(host::ClipImage& image, const OfxRectI& frame) {
    const OfxRectI& b = image.layout().bounds;
    const int midRow = frame.y1 + (frame.y2 - frame.y1) / 2;
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) {
            float* p = image.pixel(x, y);
            const auto u = static_cast<float>(x - frame.x1);
            const auto v = static_cast<float>(y - frame.y1);
            p[0] = 0.05f + 0.01f * u;
            p[1] = 0.07f + 0.008f * v;
            p[2] = 0.1f;
            p[3] = (u < 3.0f && v > 5.0f) ? 0.5f : 1.0f;
            if (y == midRow && (x - frame.x1) % 5 != 4) {
                p[0] = 1.45f;
                p[1] = 0.6f;
                p[2] = 1.2f;
            }
            if (x == frame.x1 && y == frame.y1) p[0] = p[1] = p[2] = 1.6f;
        }
}

void fillSentinel(host::ClipImage& image) {
    const float sentinel = std::bit_cast<float>(sentinelBits);
    const OfxRectI& b = image.layout().bounds;
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x)
            std::fill_n(image.pixel(x, y), 4, sentinel);
}

bool inside(const OfxRectI& r, int x, int y) {
    return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
}

// What one render left: its reply and the output's floats, bottom row first, whatever the
// memory layout.
struct Outcome {
    OfxStatus status = kOfxStatFailed;
    std::vector<std::uint32_t> output;
    bool canaries = false;
    bool sourceUnchanged = false;
};

class GeometryMatrix : public RenderTest {
protected:
    Outcome run(const Case& c, const RowLayout& rows, bool fenced) {
        host.clearCalls();
        ImageLayout in;
        in.bounds = covering(c.frame, c.source);
        in.topDown = rows.topDown;
        in.padding = rows.padding;
        in.canary = fenced ? 2 : 0;
        in.pixelAspect = c.aspect;
        auto lentSource = std::make_shared<host::ClipImage>(host, in);
        paint(*lentSource, c.frame);
        const std::vector<std::byte> sourceBefore = lentSource->memory();
        source().image = lentSource;

        ImageLayout out = in;
        out.bounds = c.output == Cover::larger ? covering(c.frame, Cover::larger) : c.frame;
        out.pixelAspect = 1.0;
        auto lentOutput = std::make_shared<host::ClipImage>(host, out);
        fillSentinel(*lentOutput);
        output().image = lentOutput;

        // The canonical region of definition that the shell converts back into `frame` with
        // the float scale and aspect.
        const double scale = static_cast<double>(c.scale);
        const double aspect = static_cast<double>(c.aspect);
        source().regionOfDefinition = OfxRectD{c.frame.x1 * aspect / scale, c.frame.y1 / scale,
                                               c.frame.x2 * aspect / scale, c.frame.y2 / scale};
        setDouble("mix", c.identity ? 0.0 : 1.0);
        arguments.window = c.window;
        arguments.scaleX = scale;
        arguments.scaleY = scale;

        Outcome outcome;
        outcome.status = renderFrame();
        ++renders;
        fencedRenders += fenced;
        EXPECT_EQ(lentSource->lent(), 1);
        EXPECT_EQ(lentSource->released(), 1);
        EXPECT_EQ(lentOutput->lent(), 1);
        EXPECT_EQ(lentOutput->released(), 1);
        outcome.canaries = lentSource->canariesIntact() && lentOutput->canariesIntact();
        outcome.sourceUnchanged = lentSource->memory() == sourceBefore;
        const OfxRectI& b = lentOutput->layout().bounds;
        for (int y = b.y1; y < b.y2; ++y)
            for (int x = b.x1; x < b.x2; ++x)
                for (int k = 0; k < 4; ++k)
                    outcome.output.push_back(
                        std::bit_cast<std::uint32_t>(lentOutput->pixel(x, y)[k]));
        source().image.reset();
        output().image.reset();
        return outcome;
    }

    // Runs `c` with every row layout and checks each against the packed render.
    void check(const Case& c) {
        SCOPED_TRACE(describe(c));
        ++cases;
        const Outcome reference = run(c, rowLayouts[0], false);
        const OfxRectI bounds =
            c.output == Cover::larger ? covering(c.frame, Cover::larger) : c.frame;
        const OfxRectI written{std::max(c.window.x1, bounds.x1), std::max(c.window.y1, bounds.y1),
                               std::min(c.window.x2, bounds.x2), std::min(c.window.y2, bounds.y2)};
        const bool anything = written.x1 < written.x2 && written.y1 < written.y2;
        // The glow needs the whole frame inside the source; the copy path does not.
        const bool refused = anything && !c.identity && c.source == Cover::smaller;
        ASSERT_EQ(reference.status, refused ? kOfxStatFailed : kOfxStatOK);

        std::size_t i = 0;
        for (int y = bounds.y1; y < bounds.y2; ++y)
            for (int x = bounds.x1; x < bounds.x2; ++x, i += 4) {
                const bool window = !refused && inside(written, x, y);
                for (std::size_t k = 0; k < 4; ++k)
                    ASSERT_EQ(reference.output[i + k] == sentinelBits, !window)
                        << "pixel (" << x << ", " << y << ") channel " << k;
                if (!window) continue;
                // Window pixels outside the frame (or, when copying, outside the source) are
                // transparent black.
                const OfxRectI lentBounds = covering(c.frame, c.source);
                if (!inside(c.frame, x, y) && !(c.identity && inside(lentBounds, x, y))) {
                    for (std::size_t k = 0; k < 4; ++k)
                        ASSERT_EQ(reference.output[i + k], 0u) << x << ", " << y;
                }
                for (std::size_t k = 0; k < 4; ++k)
                    ASSERT_TRUE(isFinite(std::bit_cast<float>(reference.output[i + k])));
            }

        for (const RowLayout& rows : rowLayouts) {
            SCOPED_TRACE(rows.name);
            const Outcome fenced = run(c, rows, true);
            EXPECT_EQ(fenced.status, reference.status);
            EXPECT_TRUE(fenced.canaries);
            EXPECT_TRUE(fenced.sourceUnchanged);
            ASSERT_TRUE(fenced.output == reference.output);
        }
    }

    // The summary line of a test that ran every one of its cases.
    void report(const char* test) const {
        std::printf("geometry matrix: %-28s %4d cases, %5d renders (%d with fenced images)\n", test,
                    cases, renders, fencedRenders);
    }

    int cases = 0;
    int renders = 0;
    int fencedRenders = 0;
};

std::vector<OfxRectI> frames() {
    // Sizes 1 x 1, 1 x N, N x 1, prime and ordinary, each at the origin, offset and below zero.
    const int sizes[][2] = {{1, 1}, {1, 9}, {11, 1}, {37, 23}, {48, 32}};
    const int origins[][2] = {{0, 0}, {5, 3}, {-7, -4}};
    std::vector<OfxRectI> all;
    for (const auto& s : sizes)
        for (const auto& o : origins)
            all.push_back(OfxRectI{o[0], o[1], o[0] + s[0], o[1] + s[1]});
    return all;
}

std::vector<OfxRectI> windowsOf(const OfxRectI& f) {
    const int w = f.x2 - f.x1;
    const int h = f.y2 - f.y1;
    return {
        f,                                                                          // equal
        OfxRectI{f.x1 + w / 4, f.y1 + h / 4, f.x1 + std::max(w / 4 + 1, 3 * w / 4), // inside
                 f.y1 + std::max(h / 4 + 1, 3 * h / 4)},
        OfxRectI{f.x1 - 2, f.y1 + h / 2, f.x1 + w / 2 + 1, f.y2 + 3}, // overlapping an edge
        OfxRectI{f.x1 - 4, f.y1 - 4, f.x2 + 4, f.y2 + 4},             // larger than the frame
        OfxRectI{f.x2 + 6, f.y2 + 5, f.x2 + 9, f.y2 + 8},             // outside
    };
}

TEST_F(GeometryMatrix, EveryFrameWindowAndCoverAtFullScale) {
    for (const OfxRectI& frame : frames())
        for (const OfxRectI& window : windowsOf(frame))
            for (Cover source : {Cover::equal, Cover::larger, Cover::smaller})
                for (Cover output : {Cover::equal, Cover::larger}) {
                    if (source == Cover::smaller && frame.x2 - frame.x1 == 1 &&
                        frame.y2 - frame.y1 == 1)
                        continue; // no smaller bounds exist
                    for (bool identity : {false, true}) {
                        check(Case{frame, 1.0f, 1.0f, window, source, output, identity});
                        if (HasFatalFailure()) return;
                    }
                }
    report("at full scale");
}

TEST_F(GeometryMatrix, RenderScalesAndPixelAspects) {
    for (const OfxRectI& frame : frames())
        for (float scale : {1.0f, 0.5f, 0.37f})
            for (float aspect : {1.0f, 2.0f}) {
                const auto windows = windowsOf(frame);
                for (const OfxRectI& window : {windows[0], windows[2], windows[3]})
                    for (Cover source : {Cover::equal, Cover::larger}) {
                        check(Case{frame, scale, aspect, window, source, Cover::larger, false});
                        if (HasFatalFailure()) return;
                    }
            }
    report("render scales and aspects");
}

} // namespace
} // namespace corvane::test
