#include "host/image.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/host.h"

namespace corvane::host {
namespace {

ImageLayout guarded(bool topDown, int padding) {
    ImageLayout layout;
    layout.bounds = OfxRectI{-3, 5, 4, 9};
    layout.canary = 2;
    layout.topDown = topDown;
    layout.padding = padding;
    return layout;
}

// Pixels start at zero inside a fence of canary bytes; writing any pixel keeps the fence, and
// one float written just outside the pixels, on any side or in the padding, breaks it.
TEST(ClipImage, CanariesFenceThePixelsOnEverySide) {
    for (bool topDown : {false, true})
        for (int padding : {0, 12}) {
            SCOPED_TRACE(std::to_string(topDown) + " " + std::to_string(padding));
            Host host;
            ClipImage image(host, guarded(topDown, padding));
            EXPECT_EQ(image.rowBytes(), (topDown ? -1 : 1) * ((7 + 4) * 16 + padding));
            for (int y = 5; y < 9; ++y)
                for (int x = -3; x < 4; ++x) {
                    for (int c = 0; c < 4; ++c)
                        EXPECT_EQ(image.pixel(x, y)[c], 0.0f);
                    image.pixel(x, y)[3] = 1.0f;
                }
            EXPECT_TRUE(image.canariesIntact());

            struct Poke {
                int x, y, channel;
            };
            // Left of the first column, right of the last (into padding or the right fence),
            // below the first row and above the last.
            for (Poke poke : {Poke{-3, 5, -1}, Poke{3, 8, 4}, Poke{0, 4, 0}, Poke{0, 9, 0}}) {
                ClipImage probe(host, guarded(topDown, padding));
                float* base = probe.pixel(poke.x, poke.y);
                const float one = 1.0f;
                std::memcpy(base + poke.channel, &one, sizeof one);
                EXPECT_FALSE(probe.canariesIntact()) << poke.x << ", " << poke.y;
            }
        }
}

TEST(ClipImage, WithoutCanariesThePaddingIsZeroAndAlwaysIntact) {
    Host host;
    ImageLayout layout;
    layout.bounds = OfxRectI{0, 0, 3, 2};
    layout.padding = 8;
    ClipImage image(host, layout);
    for (std::byte b : image.memory())
        EXPECT_EQ(b, std::byte{0});
    EXPECT_EQ(image.memory().size(), std::size_t{2 * (3 * 16 + 8)});
    EXPECT_TRUE(image.canariesIntact());
}

} // namespace
} // namespace corvane::host
