// Every instruction-set level renders the same bits: the render cases that exercise each
// branch of the per-pixel kernels (views, encodings, boundaries, bars, premultiplied input, odd
// sizes and windows, one and eight participants), rendered at every level this processor has
// and compared with SSE2.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/image.h"
#include "base/simd_level.h"
#include "engine/parallel.h"
#include "engine/render.h"
#include "look/params.h"

namespace corvane {
namespace {

// Float RGBA pixels over `bounds`, packed, rows upwards.
struct Frame {
    explicit Frame(Rect b)
        : bounds(b), floats(static_cast<std::size_t>(width(b) * height(b)) * 4) {}
    Image image() { return Image{floats.data(), bounds, width(bounds) * 16, 4}; }
    float* at(std::int32_t x, std::int32_t y) {
        return floats.data() +
               (static_cast<std::size_t>(y - bounds.y1) * static_cast<std::size_t>(width(bounds)) +
                static_cast<std::size_t>(x - bounds.x1)) *
                   4;
    }
    Rect bounds;
    std::vector<float> floats;
};

// A night scene in code values of `space` (a linear scene pushed through a plain power, which
// is enough to reach every curve's branches), with black bars above and below, tubes, lights,
// a skin patch, transparent and partly transparent pixels, and in premultiplied form when asked.
Frame scene(Rect frame, bool premultiplied) {
    Frame f(frame);
    float const w = static_cast<float>(width(frame));
    float const h = static_cast<float>(height(frame));
    for (std::int32_t y = frame.y1; y < frame.y2; ++y) {
        for (std::int32_t x = frame.x1; x < frame.x2; ++x) {
            float const u = (static_cast<float>(x - frame.x1) + 0.5f) / w;
            float const v = (static_cast<float>(y - frame.y1) + 0.5f) / h;
            float c[4] = {0.02f + 0.05f * u, 0.03f + 0.04f * v, 0.05f + 0.02f * (u + v), 1.0f};
            auto set = [&](float r, float g, float b) { c[0] = r, c[1] = g, c[2] = b; };
            if (std::abs(v - 0.6f) < 0.06f && u > 0.1f && u < 0.7f) set(4.0f, 0.25f, 1.2f);
            if (std::abs(u - 0.8f) < 0.05f && v > 0.2f && v < 0.8f) set(0.15f, 1.6f, 4.0f);
            if (std::abs(u - 0.3f) < 0.06f && std::abs(v - 0.35f) < 0.06f) set(3.0f, 3.0f, 3.0f);
            if (std::abs(u - 0.5f) < 0.08f && std::abs(v - 0.45f) < 0.08f) set(0.45f, 0.3f, 0.22f);
            if (u > 0.9f && v > 0.5f) c[3] = 0.0f;
            if (u < 0.08f && v > 0.3f) c[3] = 0.4f;
            if (v < 0.1f || v > 0.9f) set(0.0f, 0.0f, 0.0f); // letterbox bars
            for (int k = 0; k < 3; ++k) {
                c[k] = std::pow(c[k], 0.45f);
                if (premultiplied) c[k] *= c[3];
            }
            std::memcpy(f.at(x, y), c, sizeof c);
        }
    }
    return f;
}

struct Case {
    std::string name;
    Rect frame;
    Rect window;
    Params params;
    unsigned participants = 8;
};

std::vector<Case> cases() {
    Rect const frame{0, 0, 61, 37};
    Rect const window{3, 2, 58, 35};
    std::vector<Case> list;
    for (int view = 0; view < 5; ++view) {
        Params p;
        p.view = view;
        list.push_back({"view " + std::to_string(view), frame, window, p});
    }
    for (int space = 0; space < 7; ++space) {
        Params p;
        p.space = space;
        list.push_back({"encoding " + std::to_string(space), frame, window, p});
    }
    Params black;
    black.boundary = 1;
    list.push_back({"black boundary", frame, frame, black});
    Params bars;
    bars.bars = 1;
    list.push_back({"bars", frame, window, bars});
    Params premultiplied;
    premultiplied.premultiplied = 1;
    list.push_back({"premultiplied", frame, window, premultiplied});
    Params noGrade;
    noGrade.grade = 0.0f;
    list.push_back({"grade 0", frame, window, noGrade});
    Params mixed;
    mixed.mix = 0.35f;
    mixed.palette = 9;
    mixed.emitters = 1;
    list.push_back({"mix and palette", frame, window, mixed});
    list.push_back({"odd frame, offset window", Rect{-5, 3, 26, 16}, Rect{-7, 1, 20, 15}, {}});
    list.push_back({"one pixel", Rect{0, 0, 1, 1}, Rect{0, 0, 1, 1}, {}});
    list.push_back({"thin", Rect{0, 0, 13, 3}, Rect{0, 0, 13, 3}, {}});
    list.push_back({"one participant", frame, window, {}, 1});
    return list;
}

TEST(RenderLevels, EveryLevelRendersTheSameBits) {
    std::vector<SimdLevel> levels;
    for (SimdLevel level : allSimdLevels)
        if (simdLevelAvailable(level)) levels.push_back(level);
    if (levels.size() < 2) GTEST_SKIP() << "this processor has only the SSE2 level";
    for (Case const& c : cases()) {
        Frame source = scene(c.frame, c.params.premultiplied != 0);
        Geometry geometry;
        geometry.frame = c.frame;
        PassThreads threads{c.participants, {}};
        std::vector<std::vector<float>> results;
        for (SimdLevel level : levels) {
            Frame output(c.window);
            for (float& f : output.floats)
                f = -3.25f;
            renderCPU(source.image(), output.image(), c.window, geometry, c.params, {}, threads,
                      level);
            results.push_back(output.floats);
        }
        // The renders did run: the window is written.
        EXPECT_NE(results[0][0], -3.25f) << c.name;
        for (std::size_t l = 1; l < levels.size(); ++l) {
            ASSERT_EQ(results[0].size(), results[l].size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < results[0].size(); ++i)
                differing += std::memcmp(&results[0][i], &results[l][i], sizeof(float)) != 0;
            EXPECT_EQ(differing, 0u)
                << c.name << ", " << simdLevelName(levels[l]) << " against sse2";
        }
    }
}

TEST(RenderLevels, ChoosingALevel) {
    EXPECT_EQ(chooseSimdLevel("sse2"), SimdLevel::sse2);
    EXPECT_EQ(chooseSimdLevel(nullptr), bestSimdLevel());
    EXPECT_EQ(chooseSimdLevel("neon"), bestSimdLevel());
    EXPECT_EQ(chooseSimdLevel("AVX2"), bestSimdLevel());
    EXPECT_EQ(chooseSimdLevel("avx512f"), bestSimdLevel());
    EXPECT_EQ(chooseSimdLevel(""), bestSimdLevel());
    EXPECT_EQ(usableSimdLevel(SimdLevel::sse2), SimdLevel::sse2);
    EXPECT_TRUE(simdLevelAvailable(SimdLevel::sse2));
    EXPECT_TRUE(simdLevelAvailable(bestSimdLevel()));
    // A level is pinned where the processor has it; otherwise the best one stands in.
    struct Named {
        SimdLevel level;
        char const* name;
    };
    for (Named const n : {Named{SimdLevel::sse2, "sse2"}, Named{SimdLevel::avx2, "avx2"},
                          Named{SimdLevel::avx512, "avx512"}}) {
        EXPECT_STREQ(simdLevelName(n.level), n.name);
        SimdLevel const want = simdLevelAvailable(n.level) ? n.level : bestSimdLevel();
        EXPECT_EQ(chooseSimdLevel(n.name), want) << n.name;
        EXPECT_EQ(usableSimdLevel(n.level), want) << n.name;
    }
    // The best level is the widest available one: no wider level is available.
    for (SimdLevel level : allSimdLevels) {
        if (static_cast<int>(level) > static_cast<int>(bestSimdLevel())) {
            EXPECT_FALSE(simdLevelAvailable(level)) << simdLevelName(level);
        }
    }
    // AVX-512 needs AVX2 below it.
    if (simdLevelAvailable(SimdLevel::avx512)) {
        EXPECT_TRUE(simdLevelAvailable(SimdLevel::avx2));
    }
}

// The AVX-512 test of CPUID and XCR0, one missing piece at a time.
TEST(RenderLevels, Avx512NeedsEveryFeatureAndTheOperatingSystemsSupport) {
    constexpr std::uint32_t osxsave = 1u << 27;
    constexpr std::uint32_t f = 1u << 16, dq = 1u << 17, bw = 1u << 30, vl = 1u << 31;
    constexpr std::uint32_t all = f | dq | bw | vl;
    constexpr std::uint64_t states = 0xe6; // SSE, AVX, opmask, zmm0-15 upper, zmm16-31
    struct Report {
        char const* name;
        ProcessorReport report;
        bool supported;
    };
    Report const reports[] = {
        {"everything", {osxsave, all, states}, true},
        {"everything, with x87 and more states",
         {osxsave | 1u, all | 0x20u, states | 0x201u},
         true},
        {"no OSXSAVE", {0, all, states}, false},
        {"no F", {osxsave, all & ~f, states}, false},
        {"no DQ", {osxsave, all & ~dq, states}, false},
        {"no BW", {osxsave, all & ~bw, states}, false},
        {"no VL", {osxsave, all & ~vl, states}, false},
        {"AVX2 only (leaf 7 bit 5)", {osxsave, 1u << 5, states}, false},
        {"no SSE state", {osxsave, all, states & ~std::uint64_t{0x2}}, false},
        {"no AVX state", {osxsave, all, states & ~std::uint64_t{0x4}}, false},
        {"no opmask state", {osxsave, all, states & ~std::uint64_t{0x20}}, false},
        {"no zmm0-15 upper halves", {osxsave, all, states & ~std::uint64_t{0x40}}, false},
        {"no zmm16-31", {osxsave, all, states & ~std::uint64_t{0x80}}, false},
        {"an operating system of the AVX era", {osxsave, all, 0x7}, false},
        {"nothing", {}, false},
    };
    for (Report const& r : reports)
        EXPECT_EQ(avx512Supported(r.report), r.supported) << r.name;
}

} // namespace
} // namespace corvane
