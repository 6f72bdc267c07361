/*
 * Checks which float image layouts `validate` accepts and what `sample` reads from them. The
 * layout tests are table-driven and need no real pixels, while the sampling tests build small
 * pictures in memory with known values and compare them channel by channel. Both memory orders are
 * covered: a negative stride means that the row of the lowest y is stored last. The sampling tests
 * that read inside the picture validate it first, so a wrongly built picture fails there and not
 * as a puzzling pixel value.
 */
#include "base/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace corvane {
namespace {

// Sampling returns the pixel by value and cannot throw.
static_assert(std::is_same_v<decltype(&sample),
                             Pixel (*)(Image const&, std::int32_t, std::int32_t) noexcept>);

// A std::string rather than a char pointer, so that EXPECT_EQ against `e.what()` compares the text
// and not two addresses.
std::string const layoutMessage = "Unsupported or invalid float image layout";

// A layout to validate; the data pointer is never read, so one float serves every size.
struct LayoutCase {
    char const* name;
    Rect bounds;
    std::int64_t rowBytes;
    std::int32_t components;
    bool valid;
};

// The table pins the limits from both sides: a side of 32768 passes and 32769 fails, and only 1 or
// 4 components are taken. The stride may have either sign, but its magnitude must be a multiple of
// 4 and cover a packed row.
TEST(Validate, AcceptsExactlyTheSupportedLayouts) {
    constexpr std::int64_t w = 640;
    // Most rejected rows break one rule at a time. A packed RGBA row of 640 pixels is 10240 bytes;
    // 10236 is still a multiple of 4 and so tests the length alone, while 10242 is long enough and
    // tests the alignment alone. Two rows probe overflow: a width of 1 - (-2^31) does not fit in
    // 32 bits, and the most negative 64-bit stride has no positive counterpart.
    std::vector<LayoutCase> const cases = {
        {"rgba, packed rows", {0, 0, 640, 480}, w * 16, 4, true},
        {"rgba, rows stored top-down", {0, 0, 640, 480}, -w * 16, 4, true},
        {"rgba, padded rows", {0, 0, 640, 480}, w * 16 + 64, 4, true},
        {"alpha only, packed rows", {0, 0, 640, 480}, w * 4, 1, true},
        {"alpha only, top-down", {0, 0, 640, 480}, -w * 4, 1, true},
        {"offset bounds", {-100, 50, 540, 530}, w * 16, 4, true},
        {"one pixel", {7, 7, 8, 8}, 16, 4, true},
        {"32768 wide", {0, 0, 32768, 1}, 32768 * 16, 4, true},
        {"32768 high", {0, 0, 1, 32768}, 16, 4, true},
        {"32768 wide, negative stride", {-16384, 0, 16384, 2}, -32768 * 16, 4, true},
        {"32769 wide", {0, 0, 32769, 1}, 32769 * 16, 4, false},
        {"32769 high", {0, 0, 1, 32769}, 16, 4, false},
        {"zero width", {5, 0, 5, 10}, 16, 4, false},
        {"negative width", {10, 0, 5, 10}, 16, 4, false},
        {"zero height", {0, 3, 640, 3}, w * 16, 4, false},
        {"negative height", {0, 10, 640, 0}, w * 16, 4, false},
        {"width beyond 32 bits", {std::numeric_limits<std::int32_t>::min(), 0, 1, 1}, 16, 4, false},
        {"three components", {0, 0, 640, 480}, w * 12, 3, false},
        {"two components", {0, 0, 640, 480}, w * 16, 2, false},
        {"no components", {0, 0, 640, 480}, w * 16, 0, false},
        {"short rows", {0, 0, 640, 480}, w * 16 - 4, 4, false},
        {"short rows, top-down", {0, 0, 640, 480}, -(w * 16 - 4), 4, false},
        {"alpha rows too short", {0, 0, 640, 480}, w * 4 - 4, 1, false},
        {"zero stride", {0, 0, 640, 480}, 0, 4, false},
        {"stride not a multiple of 4", {0, 0, 640, 480}, w * 16 + 2, 4, false},
        {"negative stride not a multiple of 4", {0, 0, 640, 480}, -(w * 16 + 1), 4, false},
        {"most negative stride",
         {0, 0, 640, 480},
         std::numeric_limits<std::int64_t>::min(),
         4,
         false},
    };
    float sample = 0.0f;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Image const image{&sample, c.bounds, c.rowBytes, c.components};
        if (c.valid) {
            EXPECT_NO_THROW(validate(image));
        } else {
            try {
                validate(image);
                // ADD_FAILURE records the failure and carries on, so the remaining cases still
                // run; FAIL would leave the test here.
                ADD_FAILURE() << "accepted";
            } catch (std::invalid_argument const& e) {
                EXPECT_EQ(e.what(), layoutMessage);
            }
        }
    }
}

TEST(Validate, RejectsMissingData) {
    // Everything but the pointer is valid (4 pixels of 16 bytes make the 64-byte stride), so the
    // rejection can only come from the null data.
    Image const image{nullptr, Rect{0, 0, 4, 4}, 64, 4};
    try {
        validate(image);
        FAIL() << "accepted";
    } catch (std::invalid_argument const& e) {
        EXPECT_EQ(e.what(), layoutMessage);
    }
}

// A 3 x 2 picture whose samples encode their own position: channel c of pixel (x, y) holds
// 100 x + 10 y + c. Stored in an exact-size buffer so any read past it is caught under asan.
class SampleTest : public ::testing::Test {
protected:
    // The lower corner is away from the origin and differs in x and y, so forgetting to subtract
    // it or swapping the axes shows up.
    static constexpr Rect bounds{10, 20, 13, 22};

    // For example, channel 2 of pixel (11, 21) is 100 + 10 + 2 + 1 = 113. Values run from 1 to 214
    // without repeats, so none can pass for the 0 returned outside the bounds or the -1 used as
    // padding.
    static float value(int x, int y, int c) {
        return static_cast<float>(100 * (x - 10) + 10 * (y - 20) + c + 1);
    }

    // Fills rows in the given memory order; returns the view for the given stride sign.
    Image build(std::vector<float>& memory, int components, int padFloats, bool topDown) {
        int const rowFloats = 3 * components + padFloats;
        // Whatever is not overwritten below, that is the padding, stays -1.
        memory.assign(static_cast<std::size_t>(2 * rowFloats), -1.0f);
        for (int y = 20; y < 22; ++y) {
            // Top-down, y = 21 goes to memory row 0 and y = 20 to row 1.
            int const memoryRow = topDown ? 21 - y : y - 20;
            for (int x = 10; x < 13; ++x)
                for (int c = 0; c < components; ++c)
                    memory[static_cast<std::size_t>(memoryRow * rowFloats + (x - 10) * components +
                                                    c)] =
                        components == 1 ? value(x, y, 3) : value(x, y, c);
        }
        std::int64_t const stride = std::int64_t{rowFloats} * 4;
        // The image pointer marks the row of the lowest y. Top-down that is the second row in
        // memory, and the negative stride steps back from it to y = 21. The image only borrows
        // `memory`, which must outlive it.
        float* first = memory.data() + (topDown ? rowFloats : 0);
        return Image{first, bounds, topDown ? -stride : stride, components};
    }
};

TEST_F(SampleTest, ReadsRgbaInEveryRowOrder) {
    for (bool topDown : {false, true})
        for (int pad : {0, 3}) {
            SCOPED_TRACE(std::string(topDown ? "top-down" : "bottom-up") + " pad " +
                         std::to_string(pad));
            std::vector<float> memory;
            Image const image = build(memory, 4, pad, topDown);
            ASSERT_NO_THROW(validate(image));
            for (int y = 20; y < 22; ++y)
                for (int x = 10; x < 13; ++x) {
                    Pixel const p = sample(image, x, y);
                    EXPECT_EQ(p.r, value(x, y, 0));
                    EXPECT_EQ(p.g, value(x, y, 1));
                    EXPECT_EQ(p.b, value(x, y, 2));
                    EXPECT_EQ(p.a, value(x, y, 3));
                }
        }
}

TEST_F(SampleTest, ReadsSingleChannelAsAlpha) {
    for (bool topDown : {false, true}) {
        std::vector<float> memory;
        Image const image = build(memory, 1, 0, topDown);
        ASSERT_NO_THROW(validate(image));
        for (int y = 20; y < 22; ++y)
            for (int x = 10; x < 13; ++x) {
                Pixel const p = sample(image, x, y);
                EXPECT_EQ(p.r, 0.0f);
                EXPECT_EQ(p.g, 0.0f);
                EXPECT_EQ(p.b, 0.0f);
                EXPECT_EQ(p.a, value(x, y, 3));
            }
    }
}

TEST_F(SampleTest, IsZeroOutsideTheBounds) {
    struct Position {
        int x;
        int y;
    };
    // The upper bounds are exclusive, so x = 13 and y = 22 are the first positions outside. With
    // unpadded bottom-up rows, (13, 20) would land on pixel (10, 21), which is valid memory, so
    // only the value gives such a read away. The extreme coordinates would overflow a 32-bit
    // subtraction made before the bounds test.
    std::vector<Position> const outside = {{9, 20},
                                           {13, 20},
                                           {10, 19},
                                           {10, 22},
                                           {9, 19},
                                           {13, 22},
                                           {std::numeric_limits<std::int32_t>::min(), 21},
                                           {12, std::numeric_limits<std::int32_t>::max()}};
    for (int components : {4, 1})
        for (bool topDown : {false, true}) {
            std::vector<float> memory;
            Image const image = build(memory, components, 0, topDown);
            for (auto const& at : outside) {
                SCOPED_TRACE(std::to_string(at.x) + ", " + std::to_string(at.y));
                Pixel const p = sample(image, at.x, at.y);
                EXPECT_EQ(p.r, 0.0f);
                EXPECT_EQ(p.g, 0.0f);
                EXPECT_EQ(p.b, 0.0f);
                EXPECT_EQ(p.a, 0.0f);
            }
        }
}

} // namespace
} // namespace corvane
