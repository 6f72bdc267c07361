// Hostile pixel values through the whole render, in every encoding, view and premultiplication:
// NaNs with several payloads (negative and signalling ones too), infinities, negatives, 1e30,
// denormals, alpha 0 under colour and alpha above 1. A pixel with a non-finite channel becomes
// transparent black, one with no linear alpha comes back exactly as stored, every other pixel
// is finite with its own alpha, and nothing non-finite leaks into its neighbours. Identity
// parameters copy every pixel bit for bit, NaNs included.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/finite.h"
#include "base/image.h"
#include "engine/render.h"
#include "look/params.h"

namespace corvane {
namespace {

float bits(std::uint32_t b) {
    return std::bit_cast<float>(b);
}

constexpr float inf = std::numeric_limits<float>::infinity();

// The hostile values, each given to one pixel as its colour (all three channels or one), its
// alpha, or both.
struct Hostile {
    const char* name;
    Pixel value;
};

std::vector<Hostile> hostiles() {
    const float qnan = bits(0x7fc00000u);
    const float payload = bits(0x7fc0beefu);
    const float signalling = bits(0x7f800001u);
    const float negativeNan = bits(0xffc00000u);
    const float negativePayload = bits(0xfff12345u);
    const float denormal = bits(0x00000001u);
    const float bigDenormal = bits(0x007fffffu);
    return {
        {"quiet NaN red", {qnan, 0.3f, 0.3f, 1.0f}},
        {"NaN payload green", {0.3f, payload, 0.3f, 1.0f}},
        {"signalling NaN blue", {0.3f, 0.3f, signalling, 1.0f}},
        {"negative NaN alpha", {0.3f, 0.3f, 0.3f, negativeNan}},
        {"negative NaN payload everywhere",
         {negativePayload, negativePayload, negativePayload, negativePayload}},
        {"+inf red", {inf, 0.2f, 0.2f, 1.0f}},
        {"-inf green", {0.2f, -inf, 0.2f, 1.0f}},
        {"+inf alpha", {0.2f, 0.2f, 0.2f, inf}},
        {"-inf alpha", {0.2f, 0.2f, 0.2f, -inf}},
        {"negative colour", {-0.5f, -2.0f, -0.01f, 1.0f}},
        {"negative alpha", {0.4f, 0.4f, 0.4f, -1.0f}},
        {"1e30 colour", {1e30f, 1e30f, 1e30f, 1.0f}},
        {"-1e30 colour", {-1e30f, 0.5f, 1e30f, 1.0f}},
        {"1e30 alpha", {0.6f, 0.5f, 0.4f, 1e30f}},
        {"largest float", {std::numeric_limits<float>::max(), 0.1f, 0.1f, 1.0f}},
        {"denormal colour", {denormal, bigDenormal, -denormal, 1.0f}},
        {"denormal alpha", {0.7f, 0.7f, 0.7f, bigDenormal}},
        {"alpha 0 under colour", {5.0f, 3.0f, 1.0f, 0.0f}},
        {"alpha -0 under colour", {2.0f, 2.0f, 2.0f, -0.0f}},
        {"alpha 2", {1.2f, 0.9f, 0.5f, 2.0f}},
        {"alpha 1e-8", {0.5f, 0.5f, 0.5f, 1e-8f}},
    };
}

bool finitePixel(const Pixel& p) {
    return isFinite(p.r) && isFinite(p.g) && isFinite(p.b) && isFinite(p.a);
}

bool sameBits(const Pixel& a, const Pixel& b) {
    return std::memcmp(&a, &b, sizeof(Pixel)) == 0;
}

// A 24 x 18 frame: a dim scene with two bright tubes, and the hostile values scattered on a
// grid of cells three pixels apart, so that each sits among ordinary neighbours.
struct Frame {
    static constexpr int width = 24;
    static constexpr int height = 18;
    std::vector<Pixel> pixels;
    std::vector<int> hostileAt; // per pixel: index into hostiles(), or -1

    Frame() : pixels(width * height), hostileAt(width * height, -1) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                Pixel p{0.04f + 0.01f * static_cast<float>(x), 0.05f, 0.08f, 1.0f};
                if (y == 8 || x == 17) p = Pixel{1.3f, 0.5f, 1.1f, 1.0f};
                pixels[static_cast<std::size_t>(y * width + x)] = p;
            }
        const std::vector<Hostile> all = hostiles();
        int n = 0;
        for (int y = 1; y < height && n < static_cast<int>(all.size()); y += 3)
            for (int x = 1; x < width && n < static_cast<int>(all.size()); x += 3, ++n) {
                pixels[static_cast<std::size_t>(y * width + x)] =
                    all[static_cast<std::size_t>(n)].value;
                hostileAt[static_cast<std::size_t>(y * width + x)] = n;
            }
    }
    Image image() {
        return Image{&pixels[0].r, Rect{0, 0, width, height},
                     static_cast<std::int64_t>(width * sizeof(Pixel)), 4};
    }
};

float clampedAlpha(float a) {
    return a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
}

TEST(PixelValues, EveryEncodingViewAndPremultiplicationFollowsThePolicy) {
    const std::vector<Hostile> all = hostiles();
    Frame source;
    const Rect frame{0, 0, Frame::width, Frame::height};
    const Geometry geometry{frame, 1.0f, 1.0f, 1.0f};
    int checked = 0;
    for (int space = 0; space <= 6; ++space)
        for (int premultiplied : {0, 1})
            for (int view = 0; view <= 4; ++view)
                for (int boundary : {0, 1}) {
                    SCOPED_TRACE("space " + std::to_string(space) + " premultiplied " +
                                 std::to_string(premultiplied) + " view " + std::to_string(view) +
                                 " boundary " + std::to_string(boundary));
                    Params params;
                    params.space = space;
                    params.premultiplied = premultiplied;
                    params.view = view;
                    params.boundary = boundary;
                    params.size = 0.25f;
                    params.split = 0.3f;
                    std::vector<Pixel> result(source.pixels.size(),
                                              Pixel{-9.0f, -9.0f, -9.0f, -9.0f});
                    const Image output{&result[0].r, frame,
                                       static_cast<std::int64_t>(Frame::width * sizeof(Pixel)), 4};
                    renderCPU(source.image(), output, frame, geometry, params, {});
                    for (std::size_t i = 0; i < result.size(); ++i) {
                        const Pixel& in = source.pixels[i];
                        const Pixel& out = result[i];
                        const int h = source.hostileAt[i];
                        const std::string what = h >= 0 ? all[static_cast<std::size_t>(h)].name
                                                        : "pixel " + std::to_string(i);
                        if (!finitePixel(in)) {
                            ASSERT_TRUE(sameBits(out, Pixel{0.0f, 0.0f, 0.0f, 0.0f})) << what;
                            continue;
                        }
                        // Colour decodes straight; alpha at or below 1e-7 leaves the pixel as
                        // stored.
                        if (clampedAlpha(in.a) <= 1e-7f) {
                            ASSERT_TRUE(sameBits(out, in)) << what;
                            continue;
                        }
                        ASSERT_TRUE(finitePixel(out)) << what << " gives " << out.r << " " << out.g
                                                      << " " << out.b << " " << out.a;
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(out.a),
                                  std::bit_cast<std::uint32_t>(in.a))
                            << what;
                        ++checked;
                    }
                }
    EXPECT_GT(checked, 0);
}

TEST(PixelValues, IdentityParametersCopyEveryBitNaNsIncluded) {
    Frame source;
    const Rect frame{0, 0, Frame::width, Frame::height};
    for (int space = 0; space <= 6; ++space) {
        Params params;
        params.space = space;
        params.mix = 0.0f;
        std::vector<Pixel> result(source.pixels.size());
        const Image output{&result[0].r, frame,
                           static_cast<std::int64_t>(Frame::width * sizeof(Pixel)), 4};
        renderCPU(source.image(), output, frame, Geometry{frame, 1.0f, 1.0f, 1.0f}, params, {});
        for (std::size_t i = 0; i < result.size(); ++i)
            ASSERT_TRUE(sameBits(result[i], source.pixels[i])) << space << " " << i;
    }
}

} // namespace
} // namespace corvane
