// Many renders at once through the real bundle: one instance rendered from eight host threads,
// each with its own tile of one shared output image, a second instance rendered beside them,
// and an editing thread that keys "strength" back and forth, sends instance-changed and edit
// actions, and creates and destroys a third instance, while random renders are aborted at a
// random poll. Every completed render must equal the same render done alone (with either
// "strength" value, whichever it read), and every aborted one must leave its window as the
// host provided it. Run under the tsan preset it also shows that nothing races.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bundle_fixture.h"
#include "host/colour_management.h"
#include "host/effect.h"
#include "host/image.h"
#include "host/keyframes.h"
#include "host/param_set.h"
#include "host/render_args.h"

namespace {

using corvane::host::ClipImage;
using corvane::host::Effect;
using corvane::host::ImageLayout;
using corvane::host::Key;
using corvane::host::PropertySet;
using corvane::host::RenderArguments;

constexpr const char* context = "OfxImageEffectContextFilter";
// At least 32 rows, so that the engine's passes over the frame run on worker threads too.
constexpr OfxRectI frame{0, 0, 64, 40};
constexpr float marker = -7.25f;
constexpr double strengths[] = {1.0, 2.5};
constexpr int rendersPerTile = 125;
constexpr int rendersBeside = 125;

void paint(ClipImage& image, float tint) {
    const OfxRectI& b = image.layout().bounds;
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) {
            float* p = image.pixel(x, y);
            p[0] = 0.04f + 0.01f * static_cast<float>(x % 17);
            p[1] = 0.06f * tint;
            p[2] = 0.005f * static_cast<float>(y);
            p[3] = 1.0f;
            if ((y == 11 || y == 28) && x > 6 && x < 58) {
                p[0] = 5.0f * tint;
                p[1] = 0.7f;
                p[2] = 3.0f;
            }
        }
}

// The floats of `window` in `image`, row by row.
std::vector<float> pixels(ClipImage& image, const OfxRectI& window) {
    std::vector<float> out;
    for (int y = window.y1; y < window.y2; ++y)
        for (int x = window.x1; x < window.x2; ++x) {
            const float* p = image.pixel(x, y);
            out.insert(out.end(), p, p + 4);
        }
    return out;
}

void fill(ClipImage& image, const OfxRectI& window, float value) {
    for (int y = window.y1; y < window.y2; ++y)
        for (int x = window.x1; x < window.x2; ++x)
            std::fill_n(image.pixel(x, y), 4, value);
}

// Eight tiles of different shapes covering the frame.
std::vector<OfxRectI> tiles() {
    const int xs[] = {0, 7, 23, 41, 64};
    const int ys[] = {0, 13, 40};
    std::vector<OfxRectI> out;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i)
            out.push_back(OfxRectI{xs[i], ys[j], xs[i + 1], ys[j + 1]});
    return out;
}

class ConcurrencySoak : public corvane::test::BundleTest {
protected:
    void SetUp() override {
        loadPlugin();
        ASSERT_EQ(plugin.describeInContext(context), kOfxStatOK);
        edited = &instance(1.0f, editedSource, editedOutput);
        beside = &instance(0.6f, besideSource, besideOutput);
        beside->params().at("palette").ints = {4};
        keyStrength(strengths[0]);
    }
    void TearDown() override {
        for (Effect* e : {edited, beside})
            if (e) plugin.destroyInstance(*e);
    }

    Effect& instance(float tint, std::shared_ptr<ClipImage>& in, std::shared_ptr<ClipImage>& out) {
        OfxStatus status = kOfxStatFailed;
        Effect& e = plugin.createInstance(context, status);
        EXPECT_EQ(status, kOfxStatOK);
        corvane::host::useColourManagement(e, nullptr, nullptr);
        ImageLayout layout;
        layout.bounds = frame;
        in = std::make_shared<ClipImage>(host, layout);
        paint(*in, tint);
        out = std::make_shared<ClipImage>(host, layout);
        fill(*out, frame, marker);
        e.clip("Source")->image = in;
        e.clip("Source")->regionOfDefinition = OfxRectD{0.0, 0.0, 64.0, 40.0};
        e.clip("Output")->image = out;
        return e;
    }

    void keyStrength(double value) {
        keyframes.set(edited->params().at("strength"), {Key{0.0, {value}}});
    }

    OfxStatus render(Effect& e, const OfxRectI& window) {
        RenderArguments args;
        args.window = window;
        return corvane::host::render(plugin, e, args);
    }

    // The window rendered alone into a fresh marker fill, and the polls it took.
    std::vector<float> alone(Effect& e, ClipImage& out, const OfxRectI& window, int& polls) {
        fill(out, frame, marker);
        host.clearCalls();
        EXPECT_EQ(render(e, window), kOfxStatOK);
        polls = 0;
        for (const auto& c : host.calls())
            polls += c.function == "abort";
        std::vector<float> result = pixels(out, window);
        fill(out, frame, marker);
        return result;
    }

    // One thread's renders: `count` renders of `window`, a quarter of them aborted at a random
    // poll; completed ones must match one of `references`, aborted ones leave the marker.
    struct Tally {
        int completed = 0;
        int aborted = 0;
        int wrong = 0;
        int failed = 0;
        int edited = 0; // completed renders that read the second "strength"
    };
    void renders(Effect& e, ClipImage& out, OfxRectI window,
                 const std::vector<std::vector<float>>& references, int maxPolls, int count,
                 unsigned seed, Tally& tally) {
        std::mt19937 random(seed);
        const std::vector<float> untouched(references[0].size(), marker);
        for (int i = 0; i < count; ++i) {
            const bool abort = random() % 4 == 0;
            host.abortThisThreadAfter(
                abort ? static_cast<int>(random() % static_cast<unsigned>(maxPolls + 1)) : -1);
            if (render(e, window) != kOfxStatOK) ++tally.failed;
            const std::vector<float> got = pixels(out, window);
            if (host.abortedThisThread()) {
                ++tally.aborted;
                if (got != untouched) ++tally.wrong;
            } else {
                ++tally.completed;
                bool matched = false;
                for (std::size_t r = 0; r < references.size(); ++r)
                    if (got == references[r]) {
                        matched = true;
                        tally.edited += r == 1;
                    }
                if (!matched) ++tally.wrong;
            }
            host.abortThisThreadAfter(-1);
            fill(out, window, marker);
        }
    }

    // Edits until `stop`: keys "strength", toggles "details", sends the actions a host sends
    // around edits, and creates and destroys another instance.
    void edit(const std::atomic<bool>& stop, int& edits) {
        int round = 0;
        while (!stop.load()) {
            keyStrength(strengths[round % 2]);
            changed(*edited, "strength");
            edited->params().at("details").ints = {round % 3 == 0 ? 1 : 0};
            changed(*edited, "details");
            changed(*edited, "refreshEncoding");
            changed(*edited, "space");
            plugin.action("OfxActionSyncPrivateData", edited->handle());
            plugin.action("OfxActionBeginInstanceEdit", edited->handle());
            plugin.action("OfxActionEndInstanceChanged", edited->handle());
            if (round % 8 == 0) {
                OfxStatus status = kOfxStatFailed;
                Effect& other = plugin.createInstance(context, status);
                EXPECT_EQ(status, kOfxStatOK);
                changed(other, "view");
                EXPECT_EQ(plugin.destroyInstance(other), kOfxStatOK);
                host.clearCalls();
            }
            ++round;
            ++edits;
            std::this_thread::yield();
        }
    }

    void changed(Effect& e, const char* name) {
        PropertySet& in = host.makePropertySet();
        in.declare("OfxPropType", "OfxTypeParameter");
        in.declare("OfxPropName", name);
        in.declare("OfxPropChangeReason", "OfxChangeUserEdited");
        in.declare("OfxPropTime", 0.0);
        plugin.action("OfxActionInstanceChanged", e.handle(), &in);
    }

    corvane::host::Keyframes keyframes{host};
    Effect* edited = nullptr;
    Effect* beside = nullptr;
    std::shared_ptr<ClipImage> editedSource, editedOutput, besideSource, besideOutput;
};

TEST_F(ConcurrencySoak, RendersOnManyThreadsMatchTheSameRenderDoneAlone) {
    const std::vector<OfxRectI> windows = tiles();
    std::vector<std::vector<std::vector<float>>> references(windows.size());
    int maxPolls = 0;
    for (std::size_t t = 0; t < windows.size(); ++t)
        for (double value : strengths) {
            keyStrength(value);
            int polls = 0;
            references[t].push_back(alone(*edited, *editedOutput, windows[t], polls));
            maxPolls = std::max(maxPolls, polls);
        }
    // The two strengths must give different pictures, or a render that read a stale value
    // would pass unnoticed.
    ASSERT_NE(references[0][0], references[0][1]);
    int besidePolls = 0;
    const std::vector<std::vector<float>> besideReference = {
        alone(*beside, *besideOutput, frame, besidePolls)};
    keyStrength(strengths[0]);

    std::vector<Tally> tallies(windows.size() + 1);
    std::atomic<bool> stop{false};
    int edits = 0;
    std::thread editor([&] { edit(stop, edits); });
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < windows.size(); ++t)
        threads.emplace_back([&, t] {
            renders(*edited, *editedOutput, windows[t], references[t], maxPolls, rendersPerTile,
                    static_cast<unsigned>(t + 1), tallies[t]);
        });
    threads.emplace_back([&] {
        renders(*beside, *besideOutput, frame, besideReference, besidePolls, rendersBeside, 99u,
                tallies.back());
    });
    for (std::thread& t : threads)
        t.join();
    stop = true;
    editor.join();

    Tally total;
    for (const Tally& t : tallies) {
        total.completed += t.completed;
        total.aborted += t.aborted;
        total.wrong += t.wrong;
        total.failed += t.failed;
        total.edited += t.edited;
    }
    for (const auto& image : {editedSource, editedOutput, besideSource, besideOutput})
        EXPECT_EQ(image->released(), image->lent());
    EXPECT_EQ(total.failed, 0);
    EXPECT_EQ(total.wrong, 0);
    EXPECT_GE(total.completed + total.aborted, 1000);
    EXPECT_GT(total.aborted, 0);
    EXPECT_GT(edits, 0);
    std::printf("concurrency soak: %d renders completed (%d with the edited strength), %d "
                "aborted, %d edit rounds\n",
                total.completed, total.edited, total.aborted, edits);
}

} // namespace
