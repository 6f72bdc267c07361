// The host's images over memory it does not own, as corvane-render lends a file's picture to the
// plug-in and has the output rendered into the picture it saves.
#include <gtest/gtest.h>

#include <cstddef>
#include <variant>
#include <vector>

#include "host/host.h"
#include "host/image.h"

namespace corvane::host {
namespace {

void* dataProperty(ClipImage& image) {
    auto const* value = image.properties().find("OfxImagePropData");
    if (!value) return nullptr;
    auto const* pointers = std::get_if<std::vector<void*>>(value);
    return pointers && !pointers->empty() ? pointers->front() : nullptr;
}

TEST(LentImageTest, TheImageIsTheCallersMemoryNeitherCopiedNorCleared) {
    Host host;
    ImageLayout layout;
    layout.bounds = OfxRectI{-2, 3, 2, 6}; // 4 x 3 pixels
    std::vector<float> memory(4 * 3 * 4);
    for (std::size_t i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<float>(i);
    ClipImage image(host, layout, memory.data());
    EXPECT_EQ(image.data(), memory.data());
    EXPECT_EQ(dataProperty(image), memory.data());
    EXPECT_EQ(image.rowBytes(), 4 * 4 * static_cast<std::ptrdiff_t>(sizeof(float)));
    // Pixel (1, 4) is row 1, column 3: float (1 * 4 + 3) * 4 of the memory.
    EXPECT_EQ(image.pixel(1, 4), memory.data() + 28);
    EXPECT_EQ(*image.pixel(1, 4), 28.0f);
    image.pixel(-2, 5)[2] = -1.0f;
    EXPECT_EQ(memory[(2 * 4 + 0) * 4 + 2], -1.0f);
    EXPECT_EQ(image.memory().size(), memory.size() * sizeof(float));
}

TEST(LentImageTest, ATopDownLayoutStartsAtTheLastRowOfTheMemory) {
    Host host;
    ImageLayout layout;
    layout.bounds = OfxRectI{0, 0, 2, 3};
    layout.topDown = true;
    std::vector<float> memory(2 * 3 * 4, 0.0f);
    // The caller's pointer is pixel (0, 0), the bottom row, which is last in memory.
    float* bottom = memory.data() + 2 * 2 * 4;
    ClipImage image(host, layout, bottom);
    EXPECT_EQ(image.data(), bottom);
    EXPECT_LT(image.rowBytes(), 0);
    EXPECT_EQ(image.pixel(0, 2), memory.data());
    EXPECT_EQ(image.memory().size(), memory.size() * sizeof(float));
}

} // namespace
} // namespace corvane::host
