#include "engine/render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/finite.h"
#include "base/image.h"
#include "engine/cancelled.h"
#include "engine/parallel.h"
#include "look/params.h"

namespace corvane {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool threadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool threadSanitizer = true;
#else
constexpr bool threadSanitizer = false;
#endif
#else
constexpr bool threadSanitizer = false;
#endif

// Float RGBA pixels owned by the test, seen by the engine through `image`.
class Picture {
public:
    explicit Picture(Rect bounds, Pixel fill = {})
        : bounds_(bounds), columns_(static_cast<std::size_t>(bounds.x2 - bounds.x1)),
          floats_(columns_ * static_cast<std::size_t>(bounds.y2 - bounds.y1) * 4) {
        for (std::int32_t y = bounds.y1; y < bounds.y2; ++y)
            for (std::int32_t x = bounds.x1; x < bounds.x2; ++x)
                set(x, y, fill);
    }

    Image image() {
        return Image{floats_.data(), bounds_, static_cast<std::int64_t>(columns_ * 16), 4};
    }
    Rect const& bounds() const { return bounds_; }

    void set(std::int32_t x, std::int32_t y, Pixel p) {
        float* f = at(x, y);
        f[0] = p.r;
        f[1] = p.g;
        f[2] = p.b;
        f[3] = p.a;
    }
    Pixel get(std::int32_t x, std::int32_t y) const {
        float const* f = floats_.data() + index(x, y);
        return Pixel{f[0], f[1], f[2], f[3]};
    }
    bool contains(std::int32_t x, std::int32_t y) const {
        return x >= bounds_.x1 && x < bounds_.x2 && y >= bounds_.y1 && y < bounds_.y2;
    }
    // Bit patterns, so that NaNs and signed zeros compare exactly.
    bool sameBits(Picture const& other) const {
        return floats_.size() == other.floats_.size() &&
               std::memcmp(floats_.data(), other.floats_.data(), floats_.size() * 4) == 0;
    }

private:
    std::size_t index(std::int32_t x, std::int32_t y) const {
        return (static_cast<std::size_t>(y - bounds_.y1) * columns_ +
                static_cast<std::size_t>(x - bounds_.x1)) *
               4;
    }
    float* at(std::int32_t x, std::int32_t y) { return floats_.data() + index(x, y); }

    Rect bounds_;
    std::size_t columns_;
    std::vector<float> floats_;
};

bool sameBits(Pixel a, Pixel b) {
    return std::memcmp(&a, &b, sizeof(Pixel)) == 0;
}
bool allFinite(Pixel p) {
    return isFinite(p.r) && isFinite(p.g) && isFinite(p.b) && isFinite(p.a);
}

// A value no render writes: the output's pixels before a render.
Pixel const untouched{-7.25f, 3.5e9f, -0.0f, 42.0f};

// Linear Rec.709 value encoded for "Rec.709 / Gamma 2.4", the default encoding.
float gamma24(float linear) {
    return std::pow(linear, 1.0f / 2.4f);
}

// A small night scene over `frame`, laid out in fractions of the frame so that it looks the
// same at every size: dark textured surfaces, saturated tubes up to 4.0 linear, two white
// lights and a skin-toned patch. With `encode` the values are gamma 2.4 code values,
// otherwise linear Rec.709.
Picture neonScene(Rect frame, bool encode = true) {
    Picture p(frame);
    float const w = static_cast<float>(frame.x2 - frame.x1);
    float const h = static_cast<float>(frame.y2 - frame.y1);
    for (std::int32_t y = frame.y1; y < frame.y2; ++y) {
        for (std::int32_t x = frame.x1; x < frame.x2; ++x) {
            float const u = (static_cast<float>(x - frame.x1) + 0.5f) / w;
            float const v = (static_cast<float>(y - frame.y1) + 0.5f) / h;
            Pixel c{0.02f + 0.03f * u, 0.025f + 0.02f * v, 0.04f + 0.01f * (u + v), 1.0f};
            if (v < 0.25f) c = Pixel{0.06f, 0.05f, 0.045f, 1.0f}; // a floor
            if (std::abs(v - 0.7f) < 0.03f && u > 0.1f && u < 0.6f)
                c = Pixel{4.0f, 0.25f, 1.2f, 1.0f}; // magenta tube
            if (std::abs(u - 0.8f) < 0.02f && v > 0.3f && v < 0.9f)
                c = Pixel{0.15f, 1.6f, 4.0f, 1.0f}; // cyan tube
            if (std::abs(u - 0.3f) < 0.03f && std::abs(v - 0.4f) < 0.04f)
                c = Pixel{3.0f, 3.0f, 3.0f, 1.0f}; // white light
            if (std::abs(u - 0.55f) < 0.02f && std::abs(v - 0.2f) < 0.03f)
                c = Pixel{2.5f, 2.4f, 2.2f, 1.0f}; // warm white light
            if (std::abs(u - 0.45f) < 0.06f && std::abs(v - 0.45f) < 0.08f)
                c = Pixel{0.45f, 0.3f, 0.22f, 1.0f}; // skin
            if (encode) c = Pixel{gamma24(c.r), gamma24(c.g), gamma24(c.b), c.a};
            p.set(x, y, c);
        }
    }
    return p;
}

Geometry geometryOf(Rect frame, float scale = 1.0f) {
    Geometry g;
    g.frame = frame;
    g.renderScaleX = scale;
    g.renderScaleY = scale;
    return g;
}

// Pass threads for a fixed number of participants that counts the workers it starts and the
// workers whose work has returned.
struct CountingThreads {
    explicit CountingThreads(unsigned participants) {
        threads.hardwareConcurrency = participants;
        threads.startWorker = [this](std::function<void()> work) {
            started.fetch_add(1);
            return std::thread([this, w = std::move(work)] {
                w();
                finished.fetch_add(1);
            });
        };
    }
    PassThreads threads;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
};

void render(Picture& source, Picture& output, Rect window, Geometry geometry, Params params,
            std::function<bool()> abort = {}) {
    renderCPU(source.image(), output.image(), window, geometry, params, std::move(abort));
}

std::string messageOf(std::function<void()> const& f) {
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no exception";
}

std::string const incompleteMessage =
    "Host supplied an incomplete source region; full-frame glow requires the whole source.";

// ---------------------------------------------------------------------------------------------
// Inputs, window clipping and the choice between copy and glow

TEST(RenderFrame, WindowOutsideTheOutputWritesNothingEvenWithAnIncompleteSource) {
    Rect const frame{0, 0, 32, 24};
    Picture source = neonScene(Rect{0, 0, 10, 10}); // far from the whole frame
    Picture output(Rect{0, 0, 32, 24}, untouched);
    Picture const before = output;
    for (Rect window : {Rect{40, 0, 60, 24}, Rect{0, -9, 32, 0}, Rect{5, 5, 5, 20}}) {
        EXPECT_NO_THROW(render(source, output, window, geometryOf(frame), Params{}));
        EXPECT_TRUE(output.sameBits(before));
    }
}

TEST(RenderFrame, RejectsImagesTheEngineCannotRead) {
    Rect const frame{0, 0, 8, 8};
    Picture source = neonScene(frame);
    Picture output(frame, untouched);
    Image alphaOnly = source.image();
    alphaOnly.components = 1;
    Image shortRows = output.image();
    shortRows.rowBytes -= 4;
    Rect const outside{100, 100, 101, 101}; // checks come before the window is looked at
    EXPECT_EQ(messageOf([&] {
                  renderCPU(alphaOnly, output.image(), outside, geometryOf(frame), {}, {});
              }),
              "Source and output must be float RGBA");
    EXPECT_EQ(messageOf([&] {
                  renderCPU(source.image(), shortRows, outside, geometryOf(frame), {}, {});
              }),
              "Unsupported or invalid float image layout");
    Geometry flat = geometryOf(frame);
    flat.pixelAspect = 0.0f;
    EXPECT_EQ(messageOf([&] { render(source, output, frame, flat, Params{}); }),
              "Invalid image geometry");
    EXPECT_TRUE(output.sameBits(Picture(frame, untouched)));
}

struct PathCase {
    char const* name;
    std::function<void(Params&)> set;
    bool copies;
};

// A source that does not cover the frame tells the paths apart: the copy path copies what
// there is, the glow path refuses it.
TEST(RenderFrame, IdentityParameterSetsCopyAndEveryOtherSetGlows) {
    std::vector<PathCase> const cases = {
        {"mix 0", [](Params& p) { p.mix = 0.0f; }, true},
        {"mix 0, Compare",
         [](Params& p) {
             p.mix = 0.0f;
             p.view = 1;
         },
         true},
        {"no strength, no grade",
         [](Params& p) {
             p.strength = 0.0f;
             p.grade = 0.0f;
         },
         true},
        {"no strength, no grade, Compare",
         [](Params& p) {
             p.strength = 0.0f;
             p.grade = 0.0f;
             p.view = 1;
         },
         true},
        {"mix NaN sanitised to 1, nothing to add",
         [](Params& p) {
             p.mix = std::nanf("");
             p.strength = 0.0f;
             p.grade = 0.0f;
         },
         true},
        {"negative strength and grade",
         [](Params& p) {
             p.strength = -1.0f;
             p.grade = -2.0f;
         },
         true},
        {"defaults", [](Params&) {}, false},
        {"Light sources at mix 0",
         [](Params& p) {
             p.mix = 0.0f;
             p.view = 2;
         },
         false},
        {"Added light at mix 0",
         [](Params& p) {
             p.mix = 0.0f;
             p.view = 3;
         },
         false},
        {"view 9 is Scene grade only",
         [](Params& p) {
             p.mix = 0.0f;
             p.view = 9;
         },
         false},
        {"grade alone", [](Params& p) { p.strength = 0.0f; }, false},
        {"strength alone", [](Params& p) { p.grade = 0.0f; }, false},
        {"mix NaN sanitised to 1", [](Params& p) { p.mix = std::nanf(""); }, false},
    };
    Rect const frame{0, 0, 24, 16};
    Rect const covered{0, 0, 20, 16};
    Picture source = neonScene(covered);
    source.set(3, 4, Pixel{std::nanf(""), -0.0f, 1e30f, -2.0f}); // copied bit for bit
    for (PathCase const& c : cases) {
        SCOPED_TRACE(c.name);
        Params params;
        c.set(params);
        Picture output(Rect{-2, -2, 26, 18}, untouched);
        if (!c.copies) {
            EXPECT_EQ(messageOf([&] {
                          render(source, output, output.bounds(), geometryOf(frame), params);
                      }),
                      incompleteMessage);
            EXPECT_TRUE(output.sameBits(Picture(output.bounds(), untouched)));
            continue;
        }
        render(source, output, output.bounds(), geometryOf(frame), params);
        for (std::int32_t y = -2; y < 18; ++y)
            for (std::int32_t x = -2; x < 26; ++x)
                ASSERT_TRUE(
                    sameBits(output.get(x, y), source.contains(x, y) ? source.get(x, y) : Pixel{}))
                    << x << ", " << y;
    }
}

// The copy path copies each row's columns inside the source and leaves the rest transparent
// black, also where the window's columns or rows miss the source altogether.
TEST(RenderFrame, CopyPathOutsideTheSourceIsTransparentBlack) {
    Picture source = neonScene(Rect{10, 0, 20, 8});
    Params params;
    params.mix = 0.0f;
    for (Rect const window :
         {Rect{0, 0, 10, 8}, Rect{20, 0, 30, 8}, Rect{10, 8, 20, 12}, Rect{5, -3, 25, 11}}) {
        Picture output(Rect{0, -4, 30, 12}, untouched);
        render(source, output, window, geometryOf(Rect{10, 0, 20, 8}), params);
        for (std::int32_t y = -4; y < 12; ++y)
            for (std::int32_t x = 0; x < 30; ++x) {
                Pixel const want = !contains(window, x, y) ? untouched
                                   : source.contains(x, y) ? source.get(x, y)
                                                           : Pixel{};
                ASSERT_TRUE(sameBits(output.get(x, y), want)) << x << ", " << y;
            }
    }
}

TEST(RenderFrame, GlowPathNeedsTheWholeFrameInsideTheSource) {
    Picture source = neonScene(Rect{0, 0, 16, 16});
    Picture output(Rect{0, 0, 16, 16}, untouched);
    for (Rect frame :
         {Rect{0, 0, 16, 17}, Rect{-1, 0, 16, 16}, Rect{0, 0, 0, 16}, Rect{4, 4, 4, 9}}) {
        EXPECT_EQ(messageOf([&] {
                      render(source, output, Rect{2, 2, 3, 3}, geometryOf(frame), Params{});
                  }),
                  incompleteMessage);
    }
    EXPECT_TRUE(output.sameBits(Picture(output.bounds(), untouched)));
}

// ---------------------------------------------------------------------------------------------
// Where the window and the frame differ

TEST(RenderFrame, WindowPixelsOutsideTheFrameAreTransparentBlack) {
    Rect const frame{4, 3, 36, 27};
    // The source holds pixels beyond the frame too; they are not part of the picture.
    Picture source = neonScene(Rect{0, 0, 40, 30});
    Picture inFrame(frame, untouched);
    render(source, inFrame, frame, geometryOf(frame), Params{});

    Picture wide(Rect{-3, -2, 44, 33}, untouched);
    render(source, wide, Rect{-10, -10, 50, 50}, geometryOf(frame), Params{});
    for (std::int32_t y = -2; y < 33; ++y) {
        for (std::int32_t x = -3; x < 44; ++x) {
            Pixel const expected = inFrame.contains(x, y) ? inFrame.get(x, y) : Pixel{};
            ASSERT_TRUE(sameBits(wide.get(x, y), expected)) << x << ", " << y;
        }
    }
}

// Letterbox bars of near-black and non-finite samples: with "Protect black bars" on they come
// back exactly as stored, while the glow of a tube next to them would otherwise reach them.
TEST(RenderFrame, PixelsOutsideTheActivePictureKeepTheSource) {
    Rect const frame{0, 0, 48, 40};
    Picture source = neonScene(frame, false);
    for (std::int32_t x = 0; x < 48; ++x) {
        for (std::int32_t y : {0, 1, 2, 3, 36, 37, 38, 39})
            source.set(x, y, Pixel{5e-7f, -8e-7f, 0.0f, 1.0f});
        source.set(x, 35, Pixel{4.0f, 3.0f, 2.0f, 1.0f}); // a tube along the top bar
    }
    source.set(17, 37, Pixel{std::nanf(""), 0.0f, 0.0f, 1.0f});
    source.set(30, 1, Pixel{0.0f, std::numeric_limits<float>::infinity(), 0.0f, 1.0f});

    Params params;
    params.space = 2;
    params.bars = 1;
    Picture kept(frame, untouched);
    render(source, kept, frame, geometryOf(frame), params);
    params.bars = 0;
    Picture glowing(frame, untouched);
    render(source, glowing, frame, geometryOf(frame), params);

    int reached = 0;
    for (std::int32_t x = 0; x < 48; ++x) {
        for (std::int32_t y : {0, 1, 2, 3, 36, 37, 38, 39}) {
            ASSERT_TRUE(sameBits(kept.get(x, y), source.get(x, y))) << x << ", " << y;
            if (!sameBits(glowing.get(x, y), source.get(x, y))) ++reached;
        }
        EXPECT_FALSE(sameBits(kept.get(x, 35), source.get(x, 35))); // the picture is rendered
    }
    EXPECT_GT(reached, 48);
}

// ---------------------------------------------------------------------------------------------
// Invariance

struct TileCase {
    char const* name;
    std::function<void(Params&)> set;
};

TEST(RenderFrame, FourTilesGiveExactlyTheFullWindowRender) {
    std::vector<TileCase> const cases = {
        {"defaults", [](Params&) {}},
        {"Compare, split off the tile edges",
         [](Params& p) {
             p.view = 1;
             p.split = 0.37f;
         }},
        {"Added light, black boundary, wide glow",
         [](Params& p) {
             p.view = 3;
             p.boundary = 1;
             p.size = 3.0f;
             p.atmosphere = 0.8f;
         }},
        {"Light sources", [](Params& p) { p.view = 2; }},
        {"premultiplied, bars, Color emitters",
         [](Params& p) {
             p.premultiplied = 1;
             p.bars = 1;
             p.emitters = 1;
             p.palette = 9;
         }},
    };
    Rect const frame{-6, 5, 90, 69};
    Picture source = neonScene(frame);
    for (std::int32_t x = frame.x1; x < frame.x2; ++x)
        for (std::int32_t y : {5, 6, 7, 66, 67, 68})
            source.set(x, y, Pixel{0, 0, 0, 1});
    for (std::int32_t y = 20; y < 40; ++y) // partly transparent sign
        for (std::int32_t x = 60; x < 70; ++x)
            source.set(x, y, Pixel{0.9f, 0.4f, 0.1f, 0.5f});

    for (TileCase const& c : cases) {
        SCOPED_TRACE(c.name);
        Params params;
        c.set(params);
        Picture whole(frame, untouched);
        render(source, whole, frame, geometryOf(frame), params);
        Picture tiled(frame, untouched);
        std::int32_t const cx = 31;
        std::int32_t const cy = 28;
        for (Rect tile :
             {Rect{-6, 5, cx, cy}, Rect{cx, 5, 90, cy}, Rect{-6, cy, cx, 69}, Rect{cx, cy, 90, 69}})
            render(source, tiled, tile, geometryOf(frame), params);
        EXPECT_TRUE(tiled.sameBits(whole));
        EXPECT_FALSE(whole.sameBits(source)); // the effect did something
    }
}

// The Compare split is measured on the frame: the pixel centre of the frame's last column lies
// at (W - 0.5) / W whichever window is rendered.
TEST(RenderFrame, CompareSplitIsMeasuredOnTheFrame) {
    Rect const frame{10, 0, 50, 20};
    Picture source = neonScene(frame);
    float const lastCentre = (40.0f - 0.5f) / 40.0f;
    Params params;
    params.view = 1;
    for (Rect window : {Rect{49, 0, 50, 20}, frame}) {
        params.split = std::nextafter(lastCentre, 1.0f);
        Picture left(frame, untouched);
        render(source, left, window, geometryOf(frame), params);
        params.split = lastCentre;
        Picture right(frame, untouched);
        render(source, right, window, geometryOf(frame), params);
        for (std::int32_t y = 0; y < 20; ++y) {
            EXPECT_TRUE(sameBits(left.get(49, y), source.get(49, y)));
            EXPECT_FALSE(sameBits(right.get(49, y), source.get(49, y)));
        }
    }
}

// Mean of each 2 x 2 block of the red, green and blue of `p` (even sizes).
std::vector<float> halve(Picture const& p) {
    Rect const b = p.bounds();
    std::vector<float> out;
    for (std::int32_t y = b.y1; y < b.y2; y += 2) {
        for (std::int32_t x = b.x1; x < b.x2; x += 2) {
            Pixel const q[4] = {p.get(x, y), p.get(x + 1, y), p.get(x, y + 1), p.get(x + 1, y + 1)};
            out.push_back(0.25f * (q[0].r + q[1].r + q[2].r + q[3].r));
            out.push_back(0.25f * (q[0].g + q[1].g + q[2].g + q[3].g));
            out.push_back(0.25f * (q[0].b + q[1].b + q[2].b + q[3].b));
        }
    }
    return out;
}

std::vector<float> channels(Picture const& p) {
    std::vector<float> out;
    for (std::int32_t y = p.bounds().y1; y < p.bounds().y2; ++y) {
        for (std::int32_t x = p.bounds().x1; x < p.bounds().x2; ++x) {
            Pixel const q = p.get(x, y);
            out.insert(out.end(), {q.r, q.g, q.b});
        }
    }
    return out;
}

// The spread of the added light around one lamp, as a fraction of the frame width: the root
// mean square distance from the lamp, weighted by the added light's channel sum.
float spread(Picture const& added, float lampX, float lampY) {
    Rect const b = added.bounds();
    double sum = 0.0;
    double moment = 0.0;
    for (std::int32_t y = b.y1; y < b.y2; ++y) {
        for (std::int32_t x = b.x1; x < b.x2; ++x) {
            double const dx = (x + 0.5) - lampX;
            double const dy = (y + 0.5) - lampY;
            Pixel const q = added.get(x, y);
            double const v = std::max(0.0f, q.r + q.g + q.b);
            sum += v;
            moment += v * (dx * dx + dy * dy);
        }
    }
    return static_cast<float>(std::sqrt(moment / sum) / (b.x2 - b.x1));
}

// A half-resolution render (render scale 0.5, half-size frame of the same scene) spreads its
// light over the same part of the frame as the full-resolution one. The two renders differ by
// sampling: the half render sees the scene through 2 x 2 averages and runs each band one
// pyramid level lower with its own sigma, so they agree to within a few percent, not exactly.
TEST(RenderFrame, GlowExtentDoesNotDependOnTheRenderScale) {
    Rect const full{0, 0, 256, 144};
    Rect const half{0, 0, 128, 72};
    Params params;
    params.space = 2;
    params.view = 3;

    // One lamp on black: the spread of the added light as a share of the frame width.
    auto lamp = [](Rect frame, std::int32_t size) {
        Picture p(frame, Pixel{0.0f, 0.0f, 0.0f, 1.0f});
        std::int32_t const cx = (frame.x2 / 2) - size / 2;
        std::int32_t const cy = (frame.y2 / 2) - size / 2;
        for (std::int32_t y = cy; y < cy + size; ++y)
            for (std::int32_t x = cx; x < cx + size; ++x)
                p.set(x, y, Pixel{3.0f, 0.4f, 2.5f, 1.0f}); // magenta, far from skin hues
        return p;
    };
    for (float atmosphere : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(atmosphere);
        params.atmosphere = atmosphere;
        Picture fullLamp = lamp(full, 8);
        Picture halfLamp = lamp(half, 4);
        Picture fullOut(full, untouched);
        Picture halfOut(half, untouched);
        render(fullLamp, fullOut, full, geometryOf(full, 1.0f), params);
        render(halfLamp, halfOut, half, geometryOf(half, 0.5f), params);
        float const s1 = spread(fullOut, 128.0f, 72.0f);
        float const s2 = spread(halfOut, 64.0f, 36.0f);
        // The lamp alone has an RMS radius of 8 / sqrt(6) pixels, 0.0128 of the frame width.
        EXPECT_GT(s1, 0.015f);
        EXPECT_NEAR(s2 / s1, 1.0f, 0.02f) << s1 << " " << s2;
    }

    // The whole scene: the full render reduced 2 x 2 against the half render. Scene detail
    // sharper than two pixels is not seen the same at both sizes, so the error bound is on
    // the mean over the frame, relative to the mean added light.
    params.atmosphere = 0.5f;
    Picture scene = neonScene(full, false);
    Picture halfScene(half);
    std::vector<float> const reduced = halve(scene);
    for (std::int32_t y = 0; y < 72; ++y) {
        for (std::int32_t x = 0; x < 128; ++x) {
            std::size_t const i = static_cast<std::size_t>(y * 128 + x) * 3;
            halfScene.set(x, y, Pixel{reduced[i], reduced[i + 1], reduced[i + 2], 1.0f});
        }
    }
    Picture fullOut(full, untouched);
    Picture halfOut(half, untouched);
    render(scene, fullOut, full, geometryOf(full, 1.0f), params);
    render(halfScene, halfOut, half, geometryOf(half, 0.5f), params);
    std::vector<float> const a = halve(fullOut);
    std::vector<float> const b = channels(halfOut);
    ASSERT_EQ(a.size(), b.size());
    double difference = 0.0;
    double level = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference += std::abs(a[i] - b[i]);
        level += std::abs(a[i]);
    }
    EXPECT_GT(level / static_cast<double>(a.size()), 0.01);
    EXPECT_LT(difference / level, 0.08);
}

TEST(RenderFrame, ResultDoesNotDependOnTheNumberOfThreads) {
    Rect const frame{0, 0, 160, 120};
    Picture source = neonScene(frame);
    for (int view : {0, 3}) {
        Params params;
        params.view = view;
        CountingThreads one(1);
        CountingThreads eight(8);
        Picture alone(frame, untouched);
        Picture shared(frame, untouched);
        Rect const window{7, 3, 151, 117};
        renderCPU(source.image(), alone.image(), window, geometryOf(frame), params, {},
                  one.threads);
        renderCPU(source.image(), shared.image(), window, geometryOf(frame), params, {},
                  eight.threads);
        EXPECT_EQ(one.started.load(), 0);
        // One crew of seven workers serves every pass of the render.
        EXPECT_EQ(eight.started.load(), 7);
        EXPECT_TRUE(alone.sameBits(shared));
    }
}

// Frames of one or a few pixels still plan, reduce and resample without reading outside any
// plane, in every view and with either boundary mode.
TEST(RenderFrame, TinyFramesRender) {
    for (Rect frame : {Rect{0, 0, 1, 1}, Rect{3, -2, 4, 5}, Rect{0, 0, 7, 1}, Rect{0, 0, 3, 2},
                       Rect{-1, -1, 5, 4}}) {
        Picture source = neonScene(frame);
        source.set(frame.x1, frame.y1, Pixel{4.0f, 0.5f, 3.0f, 1.0f});
        for (int view = 0; view < 5; ++view) {
            for (int boundary : {0, 1}) {
                Params params;
                params.view = view;
                params.boundary = boundary;
                params.size = 4.0f;
                Rect const window{frame.x1 - 1, frame.y1 - 1, frame.x2 + 1, frame.y2 + 1};
                Picture output(window, untouched);
                render(source, output, window, geometryOf(frame), params);
                for (std::int32_t y = window.y1; y < window.y2; ++y)
                    for (std::int32_t x = window.x1; x < window.x2; ++x)
                        ASSERT_TRUE(allFinite(output.get(x, y)));
                EXPECT_TRUE(sameBits(output.get(window.x1, window.y1), Pixel{}));
            }
        }
    }
}

// Frames only a few rows high used to fail with the "Reduce Size." message, their widest band
// held at full resolution by the short side. They render now, and the wide glow still reaches
// far along the frame: in the "Added light" view a lamp lights pixels a thousand columns away.
TEST(RenderFrame, ThinFramesRenderWithTheirWideGlow) {
    struct Case {
        std::int32_t width, height;
        float size;
        int boundary;
    };
    // 3840 x 6 at size 3 and 2400 x 6 at size 4 both used to ask for more than 4096 taps. (16384
    // x 6 at size 1 takes the same path; its plan is checked in plan_test.cpp, and its render
    // would cost seconds under the sanitizers.)
    for (Case const c : {Case{3840, 6, 3.0f, 0}, Case{2400, 6, 4.0f, 1}}) {
        int const boundary = c.boundary;
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " size " +
                     std::to_string(c.size) + " boundary " + std::to_string(boundary));
        Rect const frame{0, 0, c.width, c.height};
        Picture source(frame, Pixel{0.01f, 0.01f, 0.01f, 1.0f});
        std::int32_t const lamp = c.width / 2;
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = lamp - 4; x < lamp + 4; ++x)
                source.set(x, y, Pixel{1.5f, 1.3f, 1.1f, 1.0f});
        Params params;
        params.size = c.size;
        params.atmosphere = 1.0f;
        params.boundary = boundary;
        params.view = 3; // added light
        Picture output(frame, untouched);
        ASSERT_NO_THROW(render(source, output, frame, geometryOf(frame), params));
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < c.width; ++x)
                ASSERT_TRUE(allFinite(output.get(x, y))) << x << ", " << y;
        Pixel const far = output.get(lamp + 1000, 3);
        EXPECT_GT(far.r, 0.0f);
        EXPECT_GT(output.get(lamp + 10, 3).r, far.r);
    }
}

// Renders share nothing: two frames rendered at once give what each gives alone.
TEST(RenderFrame, ConcurrentRendersDoNotInterfere) {
    Rect const frame{0, 0, 64, 48};
    Picture source = neonScene(frame);
    Params compare;
    compare.view = 1;
    Picture aloneA(frame, untouched);
    Picture aloneB(frame, untouched);
    render(source, aloneA, frame, geometryOf(frame), Params{});
    render(source, aloneB, frame, geometryOf(frame), compare);
    Picture a(frame, untouched);
    Picture b(frame, untouched);
    std::thread other([&] { render(source, a, frame, geometryOf(frame), Params{}); });
    render(source, b, frame, geometryOf(frame), compare);
    other.join();
    EXPECT_TRUE(a.sameBits(aloneA));
    EXPECT_TRUE(b.sameBits(aloneB));
}

// ---------------------------------------------------------------------------------------------
// Cancellation

// Counts the abort checks of a render and answers true from check `stopAt` on (0: never).
struct AbortAfter {
    explicit AbortAfter(long stop) : stopAt(stop) {}
    std::function<bool()> callback() {
        return [this] { return ++calls >= stopAt && stopAt > 0; };
    }
    long stopAt;
    long calls = 0;
};

// A frame of fewer than 32 rows runs every pass on the calling thread, so the abort checks
// come in a fixed order: turning true at each of them in turn covers every pass and the gaps
// between them, up to the last check before the write-out.
TEST(RenderFrame, AnAbortAtAnyCheckCancelsAndLeavesTheOutputUntouched) {
    Rect const frame{0, 0, 40, 30};
    Picture source = neonScene(frame);
    Params copy;
    copy.mix = 0.0f;
    Params lightSources;
    lightSources.view = 2;
    lightSources.strength = 0.0f;
    Params bars;
    bars.bars = 1;
    bars.size = 2.0f;
    for (Params const& params : {Params{}, copy, lightSources, bars}) {
        for (Rect window : {frame, Rect{3, 2, 31, 25}}) {
            AbortAfter count(0);
            Picture done(frame, untouched);
            render(source, done, window, geometryOf(frame), params, count.callback());
            long const checks = count.calls;
            ASSERT_GT(checks, params.mix == 0.0f ? 20 : 100);
            for (long n = 1; n <= checks; ++n) {
                AbortAfter abort(n);
                Picture output(frame, untouched);
                EXPECT_THROW(
                    render(source, output, window, geometryOf(frame), params, abort.callback()),
                    Cancelled)
                    << "check " << n << " of " << checks;
                ASSERT_TRUE(output.sameBits(Picture(frame, untouched))) << "check " << n;
            }
            EXPECT_FALSE(done.sameBits(Picture(frame, untouched)));
        }
    }
}

TEST(RenderFrame, AnAbortWhileWorkersRunCancelsAndLeavesTheOutputUntouched) {
    Rect const frame{0, 0, 96, 80};
    Picture source = neonScene(frame);
    AbortAfter count(0);
    {
        CountingThreads eight(8);
        Picture output(frame, untouched);
        renderCPU(source.image(), output.image(), frame, geometryOf(frame), {}, count.callback(),
                  eight.threads);
    }
    // Every parallel pass checks at least twice and the small pyramid levels once per row. How
    // many more checks the calling thread makes depends on how the rows were shared out, so the
    // total varies from run to run; what the loop below needs is that a whole render reaches its
    // largest stop.
    ASSERT_GE(count.calls, 20);
    for (long n : {1L, 2L, 5L, 10L, 20L}) {
        AbortAfter abort(n);
        CountingThreads eight(8);
        Picture output(frame, untouched);
        EXPECT_THROW(renderCPU(source.image(), output.image(), frame, geometryOf(frame), {},
                               abort.callback(), eight.threads),
                     Cancelled);
        EXPECT_TRUE(output.sameBits(Picture(frame, untouched))) << n;
    }
}

// Pass threads whose worker start number `failAt` (counted from 1 over the whole render) throws,
// as a system without threads to spare would.
struct FailingThreads {
    explicit FailingThreads(long fail) : failAt(fail) {
        threads.hardwareConcurrency = 8;
        threads.startWorker = [this](std::function<void()> work) {
            if (++starts == failAt)
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(work));
        };
    }
    PassThreads threads;
    long failAt;
    long starts = 0;
};

// The render's workers are started once, by its first parallel pass. On the glow path that is
// pass A: a worker that cannot be started fails the render and leaves the output untouched.
// On the copy path it is the write-out, where a failed start costs nothing but time: the whole
// window still arrives. Either way the output is never partly written.
TEST(RenderFrame, AWorkerThatCannotStartNeverLeavesAPartialWrite) {
    Rect const frame{0, 0, 96, 80};
    Rect const window{5, 3, 90, 77};
    Picture source = neonScene(frame);
    Params copy;
    copy.mix = 0.0f;
    for (Params const& params : {Params{}, copy}) {
        bool const glows = params.mix != 0.0f;
        Picture reference(frame, untouched);
        FailingThreads never(0);
        renderCPU(source.image(), reference.image(), window, geometryOf(frame), params, {},
                  never.threads);
        ASSERT_EQ(never.starts, 7);
        for (long n = 1; n <= never.starts; ++n) {
            FailingThreads failing(n);
            Picture output(frame, untouched);
            bool threw = false;
            try {
                renderCPU(source.image(), output.image(), window, geometryOf(frame), params, {},
                          failing.threads);
            } catch (std::system_error const&) {
                threw = true;
            }
            EXPECT_EQ(threw, glows) << "start " << n;
            if (threw)
                ASSERT_TRUE(output.sameBits(Picture(frame, untouched))) << "start " << n;
            else
                ASSERT_TRUE(output.sameBits(reference)) << "start " << n;
        }
    }
}

// Whether a render finishes, is cancelled while its workers run or cannot start them all,
// every worker it started has finished its work by the time renderCPU returns or throws.
TEST(RenderFrame, NoWorkerOutlivesTheRender) {
    Rect const frame{0, 0, 96, 80};
    Picture source = neonScene(frame);
    {
        CountingThreads eight(8);
        Picture output(frame, untouched);
        renderCPU(source.image(), output.image(), frame, geometryOf(frame), {}, {}, eight.threads);
        EXPECT_EQ(eight.started.load(), 7);
        EXPECT_EQ(eight.finished.load(), 7);
    }
    for (long n : {3L, 8L, 15L}) {
        CountingThreads eight(8);
        AbortAfter abort(n);
        Picture output(frame, untouched);
        EXPECT_THROW(renderCPU(source.image(), output.image(), frame, geometryOf(frame), {},
                               abort.callback(), eight.threads),
                     Cancelled);
        EXPECT_EQ(eight.finished.load(), eight.started.load()) << "check " << n;
    }
    {
        std::atomic<int> started{0};
        std::atomic<int> finished{0};
        PassThreads threads{8, [&](std::function<void()> work) {
                                if (started.load() == 4)
                                    throw std::system_error(std::make_error_code(
                                        std::errc::resource_unavailable_try_again));
                                started.fetch_add(1);
                                return std::thread([&finished, w = std::move(work)] {
                                    w();
                                    finished.fetch_add(1);
                                });
                            }};
        Picture output(frame, untouched);
        EXPECT_THROW(
            renderCPU(source.image(), output.image(), frame, geometryOf(frame), {}, {}, threads),
            std::system_error);
        EXPECT_EQ(started.load(), 4);
        EXPECT_EQ(finished.load(), 4);
    }
}

// ---------------------------------------------------------------------------------------------
// Memory budgets. The images are views of a few bytes with the bounds of a large image: each
// render below must stop before it reads or writes a pixel.

TEST(RenderFrame, WindowBudgetRejectsMoreThanTwoToThe27PixelsBeforeAllocating) {
    std::vector<float> tiny(16, 0.0f);
    Image source{tiny.data(), Rect{0, 0, 1, 1}, 16, 4};
    // 8065 x 16642 is the smallest rectangle over 2^27 pixels that an image can hold.
    Image output{tiny.data(), Rect{0, 0, 8065, 16642}, std::int64_t{8065} * 16, 4};
    EXPECT_EQ(8065 * std::int64_t{16642}, renderPixelBudget + 2);
    Params copy;
    copy.mix = 0.0f;
    EXPECT_EQ(messageOf([&] {
                  renderCPU(source, output, output.bounds, geometryOf(Rect{0, 0, 1, 1}), copy, {});
              }),
              "Render window exceeds the development memory budget");
}

TEST(RenderFrame, WindowOfExactlyTwoToThe27PixelsIsAccepted) {
    if (threadSanitizer) GTEST_SKIP() << "the thread sanitizer clears every allocation";
    std::vector<float> tiny(16, 0.0f);
    Image source{tiny.data(), Rect{0, 0, 1, 1}, 16, 4};
    Image output{tiny.data(), Rect{0, 0, 32768, 4096}, std::int64_t{32768} * 16, 4};
    Params copy;
    copy.mix = 0.0f;
    // The first check passes; the one before the first copied row cancels, after the window
    // has passed its budget and its result buffer has been set aside (zero pages, untouched).
    AbortAfter abort(2);
    EXPECT_THROW(renderCPU(source, output, output.bounds, geometryOf(Rect{0, 0, 1, 1}), copy,
                           abort.callback()),
                 Cancelled);
    EXPECT_EQ(abort.calls, 2);
}

TEST(RenderFrame, FrameBudgetRejectsMoreThanTwoToThe27PixelsOnTheGlowPath) {
    std::vector<float> tiny(16, 0.0f);
    Rect const big{0, 0, 8065, 16642};
    Image source{tiny.data(), big, std::int64_t{8065} * 16, 4};
    Image output{tiny.data(), Rect{0, 0, 1, 1}, 16, 4};
    EXPECT_EQ(
        messageOf([&] { renderCPU(source, output, output.bounds, geometryOf(big), Params{}, {}); }),
        "Image exceeds the development memory budget");
}

// ---------------------------------------------------------------------------------------------
// Finite results

// Finite but extreme samples (huge, negative, denormal, alpha out of range) in every encoding,
// view and alpha mode never produce a NaN or an infinity.
TEST(RenderFrame, FiniteSourceGivesFiniteResultsEverywhere) {
    Rect const frame{0, 0, 30, 24};
    Picture source = neonScene(frame);
    float const huge = std::numeric_limits<float>::max();
    std::vector<Pixel> const extremes = {
        {huge, huge, huge, 1.0f},      {-huge, 0.5f, huge, 1.0f},   {1e30f, 1e-30f, 0.0f, 1.0f},
        {2.0f, 2.0f, 2.0f, 1e-30f},    {5.0f, 0.1f, 0.1f, -3.0f},   {50.0f, 40.0f, 0.0f, 7.0f},
        {1e-42f, -1e-42f, 0.0f, 1.0f}, {-4.0f, -4.0f, -4.0f, 1.0f}, {0.3f, huge, 0.3f, 0.5f},
        {1e20f, 1e20f, 1e20f, 1e-20f}, {12.0f, 0.0f, 9.0f, 1.0f},   {1e6f, 1e6f, 1e6f, 1.0f},
    };
    for (std::size_t i = 0; i < extremes.size(); ++i) {
        auto const x = static_cast<std::int32_t>(2 + (i % 6) * 5);
        auto const y = static_cast<std::int32_t>(4 + (i / 6) * 10);
        source.set(x, y, extremes[i]);
        source.set(x + 1, y, extremes[i]);
        source.set(x, y + 1, extremes[i]);
    }
    for (int space = 0; space < 7; ++space) {
        for (int premultiplied : {0, 1}) {
            for (int view = 0; view < 5; ++view) {
                Params params;
                params.space = space;
                params.premultiplied = premultiplied;
                params.view = view;
                params.strength = 4.0f;
                params.shoulder = 0.0f;
                Picture output(frame, untouched);
                render(source, output, frame, geometryOf(frame), params);
                for (std::int32_t y = 0; y < 24; ++y)
                    for (std::int32_t x = 0; x < 30; ++x)
                        ASSERT_TRUE(allFinite(output.get(x, y)))
                            << "space " << space << " premultiplied " << premultiplied << " view "
                            << view << " at " << x << ", " << y;
            }
        }
    }
}

// A NaN or an infinity in the source stays where it is: its own pixel becomes transparent
// black and the glow around it stays finite.
TEST(RenderFrame, NonFiniteSamplesDoNotSpread) {
    Rect const frame{0, 0, 40, 40};
    Picture source = neonScene(frame);
    float const inf = std::numeric_limits<float>::infinity();
    source.set(12, 28, Pixel{std::nanf(""), 1.0f, 1.0f, 1.0f});
    source.set(13, 28, Pixel{inf, inf, inf, 1.0f});
    source.set(14, 28, Pixel{1.0f, 1.0f, 1.0f, -inf});
    for (int view : {0, 2, 3}) {
        Params params;
        params.view = view;
        Picture output(frame, untouched);
        render(source, output, frame, geometryOf(frame), params);
        for (std::int32_t y = 0; y < 40; ++y) {
            for (std::int32_t x = 0; x < 40; ++x) {
                if (y == 28 && x >= 12 && x <= 14)
                    EXPECT_TRUE(sameBits(output.get(x, y), Pixel{}));
                else
                    ASSERT_TRUE(allFinite(output.get(x, y))) << x << ", " << y;
            }
        }
    }
}

// "Light sources" shows the emission itself: strength neither scales it nor turns it off.
TEST(RenderFrame, LightSourcesViewIgnoresStrength) {
    Rect const frame{0, 0, 48, 36};
    Picture source = neonScene(frame);
    Params params;
    params.view = 2;
    params.mix = 0.0f;
    params.strength = 0.0f;
    Picture off(frame, untouched);
    render(source, off, frame, geometryOf(frame), params);
    params.strength = 3.0f;
    Picture strong(frame, untouched);
    render(source, strong, frame, geometryOf(frame), params);
    EXPECT_TRUE(off.sameBits(strong));
    Pixel const tube = off.get(15, 25); // on the magenta tube
    EXPECT_GT(tube.r, 0.5f);
    Pixel const wall = off.get(2, 30);
    EXPECT_EQ(wall.r + wall.g + wall.b, 0.0f);
}

} // namespace
} // namespace corvane
