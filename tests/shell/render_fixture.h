// A created instance with Source and Output images lent from test memory, a synthetic scene,
// and what the render tests check after every render: each lent image given back exactly once,
// the Output before the Source, and the output memory untouched after a failure.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/image.h"
#include "engine/render.h"
#include "host/colour_management.h"
#include "host/image.h"
#include "host/render_args.h"
#include "instance_fixture.h"
#include "look/params.h"

namespace corvane::test {

inline constexpr OfxRectI sceneBounds{0, 0, 48, 32};

// The engine's view of a host image's memory.
inline Image viewOf(host::ClipImage& image) {
    const OfxRectI& b = image.layout().bounds;
    return Image{image.data(), Rect{b.x1, b.y1, b.x2, b.y2}, image.rowBytes(), 4};
}

// A dim graded background with a bright horizontal tube, a hot spot and a half-transparent
// corner, so that a render lights, glows and blends something everywhere.
inline void paintScene(host::ClipImage& image) {
    const OfxRectI& b = image.layout().bounds;
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) {
            float* p = image.pixel(x, y);
            const float u = static_cast<float>(x - b.x1) / 64.0f;
            const float v = static_cast<float>(y - b.y1) / 64.0f;
            p[0] = 0.05f + 0.2f * u;
            p[1] = 0.08f + 0.1f * v;
            p[2] = 0.12f;
            p[3] = (x - b.x1 < 8 && y - b.y1 < 8) ? 0.5f : 1.0f;
            if (y - b.y1 >= 14 && y - b.y1 < 17 && x - b.x1 >= 8 && x - b.x1 < 40) {
                p[0] = 3.5f;
                p[1] = 0.4f;
                p[2] = 2.2f;
            }
            if (x - b.x1 == 36 && y - b.y1 == 24) p[0] = p[1] = p[2] = 9.0f;
        }
}

// Fills every float of the image with `value`.
inline void fill(host::ClipImage& image, float value) {
    const OfxRectI& b = image.layout().bounds;
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x)
            std::fill_n(image.pixel(x, y), 4, value);
}

class RenderTest : public InstanceTest {
protected:
    void SetUp() override {
        InstanceTest::SetUp();
        if (HasFatalFailure()) return;
        host::useColourManagement(*effect, nullptr, nullptr);
        host::tagColourspace(source(), nullptr);
        source().regionOfDefinition = OfxRectD{0.0, 0.0, 48.0, 32.0};
        arguments.window = sceneBounds;
    }

    // Lends `layout` as the Source image, painted with the scene.
    host::ClipImage& lendSource(host::ImageLayout layout = sceneLayout()) {
        sourceImage = std::make_shared<host::ClipImage>(host, std::move(layout));
        everLent.push_back(sourceImage);
        paintScene(*sourceImage);
        source().image = sourceImage;
        return *sourceImage;
    }
    // Lends `layout` as the Output image, every float set to a marker value.
    host::ClipImage& lendOutput(host::ImageLayout layout = sceneLayout()) {
        outputImage = std::make_shared<host::ClipImage>(host, std::move(layout));
        everLent.push_back(outputImage);
        fill(*outputImage, marker);
        output().image = outputImage;
        return *outputImage;
    }
    void lendBoth() {
        lendSource();
        lendOutput();
    }

    static host::ImageLayout sceneLayout() {
        host::ImageLayout layout;
        layout.bounds = sceneBounds;
        return layout;
    }

    host::Clip& output() { return *effect->clip("Output"); }

    OfxStatus renderFrame() { return host::render(plugin, *effect, arguments); }
    OfxStatus renderWith(const std::function<void(host::PropertySet&)>& change) {
        host::PropertySet args(host);
        host::declareRenderArguments(args, arguments);
        change(args);
        return plugin.action("OfxImageEffectActionRender", effect->handle(), &args);
    }

    // renderCPU called directly on the lent memory, writing into a copy of the Output image.
    std::vector<std::byte> expected(const Params& params, const Geometry& geometry,
                                    std::optional<Rect> window = std::nullopt) {
        host::ClipImage copy(host, outputImage->layout());
        fill(copy, marker);
        const OfxRectI& w = arguments.window;
        renderCPU(viewOf(*sourceImage), viewOf(copy), window.value_or(Rect{w.x1, w.y1, w.x2, w.y2}),
                  geometry, params, {});
        return copy.memory();
    }
    static Geometry sceneGeometry() { return Geometry{Rect{0, 0, 48, 32}, 1.0f, 1.0f, 1.0f}; }

    // Every image lent so far was given back exactly once, nothing else was given back, and
    // the current Output image went back before the current Source image.
    void expectReturned() {
        std::vector<OfxPropertySetHandle> lentHandles;
        for (const auto& image : everLent) {
            EXPECT_EQ(image->released(), image->lent());
            const auto handles = image->handles();
            lentHandles.insert(lentHandles.end(), handles.begin(), handles.end());
        }
        std::vector<const void*> releases;
        for (const host::Call& call : host.calls())
            if (call.function == "clipReleaseImage") releases.push_back(call.handle);
        for (std::size_t i = 0; i < releases.size(); ++i) {
            EXPECT_NE(std::find(lentHandles.begin(), lentHandles.end(), releases[i]),
                      lentHandles.end());
            EXPECT_EQ(std::count(releases.begin(), releases.end(), releases[i]), 1);
        }
        if (sourceImage && outputImage && sourceImage->lent() == 1 && outputImage->lent() == 1) {
            const auto output = std::find(releases.begin(), releases.end(),
                                          static_cast<const void*>(outputImage->handles()[0]));
            const auto source = std::find(releases.begin(), releases.end(),
                                          static_cast<const void*>(sourceImage->handles()[0]));
            EXPECT_LT(output, source);
        }
    }
    bool outputUntouched() {
        host::ClipImage blank(host, outputImage->layout());
        fill(blank, marker);
        return outputImage->memory() == blank.memory();
    }
    int fetches() {
        int n = 0;
        for (const host::Call& call : host.calls())
            n += call.function == "clipGetImage";
        return n;
    }
    std::optional<host::Message> persistentMessage() { return host.persistent(effect->handle()); }
    // A persistent error as an earlier failed render would have left it.
    void postEarlierError() {
        host.setPersistent(host::Message{effect->handle(), "OfxMessageError",
                                         "talvik.corvane.render", "earlier failure"});
    }

    static constexpr float marker = -7.25f;
    host::RenderArguments arguments;
    std::shared_ptr<host::ClipImage> sourceImage;
    std::shared_ptr<host::ClipImage> outputImage;
    std::vector<std::shared_ptr<host::ClipImage>> everLent;
};

} // namespace corvane::test
