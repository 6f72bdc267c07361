#include "engine/picture.h"

#include "encoding/transfer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

constexpr Pixel black{0.0f, 0.0f, 0.0f, 1.0f};
constexpr Pixel grey{0.4f, 0.4f, 0.4f, 1.0f};

// A packed RGBA frame filled with picture, on which bars are painted.
class Frame {
public:
    Frame(std::int32_t w, std::int32_t h, Pixel fill = grey, Rect at = {})
        : bounds_{at.x1, at.y1, at.x1 + w, at.y1 + h},
          pixels_(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

    std::int32_t width() const { return bounds_.x2 - bounds_.x1; }
    std::int32_t height() const { return bounds_.y2 - bounds_.y1; }
    Rect const& bounds() const { return bounds_; }

    Pixel& at(std::int32_t x, std::int32_t y) {
        return pixels_[static_cast<std::size_t>(y - bounds_.y1) *
                           static_cast<std::size_t>(width()) +
                       static_cast<std::size_t>(x - bounds_.x1)];
    }

    // Paints `n` rows at the bottom and `m` at the top.
    Frame& rows(std::int32_t n, std::int32_t m, Pixel p = black) {
        for (std::int32_t x = bounds_.x1; x < bounds_.x2; ++x) {
            for (std::int32_t i = 0; i < n; ++i)
                at(x, bounds_.y1 + i) = p;
            for (std::int32_t i = 0; i < m; ++i)
                at(x, bounds_.y2 - 1 - i) = p;
        }
        return *this;
    }

    // Paints `n` columns at the left and `m` at the right.
    Frame& columns(std::int32_t n, std::int32_t m, Pixel p = black) {
        for (std::int32_t y = bounds_.y1; y < bounds_.y2; ++y) {
            for (std::int32_t i = 0; i < n; ++i)
                at(bounds_.x1 + i, y) = p;
            for (std::int32_t i = 0; i < m; ++i)
                at(bounds_.x2 - 1 - i, y) = p;
        }
        return *this;
    }

    Image image() {
        return Image{reinterpret_cast<float*>(pixels_.data()), bounds_, std::int64_t{width()} * 16,
                     4};
    }

    Rect picture(int encoding = encodingLinearRec709, int premultiplied = 0) {
        return activePicture(image(), bounds_, encoding, premultiplied);
    }

private:
    Rect bounds_;
    std::vector<Pixel> pixels_;
};

void expectRect(Rect actual, Rect expected) {
    EXPECT_EQ(actual.x1, expected.x1);
    EXPECT_EQ(actual.y1, expected.y1);
    EXPECT_EQ(actual.x2, expected.x2);
    EXPECT_EQ(actual.y2, expected.y2);
}

// Row counts on a 1080-row frame: at least floor(1080 / 100) = 10 rows on both sides.
struct RowCase {
    std::int32_t bottom;
    std::int32_t top;
    std::int32_t stripped;
};

TEST(ActivePicture, StripsSymmetricLetterboxBars) {
    std::vector<RowCase> const cases = {
        {140, 140, 140}, {9, 140, 0}, {10, 140, 10}, {48, 50, 48}, {0, 300, 0}, {1, 1, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.bottom) + " / " + std::to_string(c.top));
        Frame frame(64, 1080);
        frame.rows(c.bottom, c.top);
        expectRect(frame.picture(), Rect{0, c.stripped, 64, 1080 - c.stripped});
    }
}

// Column counts on a 1920-wide frame need floor(1920 / 100) = 19; narrow frames need 2.
struct ColumnCase {
    std::int32_t width;
    std::int32_t bars;
    std::int32_t stripped;
};

TEST(ActivePicture, StripsPillarboxBarsOfTheMinimumSize) {
    std::vector<ColumnCase> const cases = {
        {1920, 18, 0}, {1920, 19, 19}, {1920, 240, 240}, {100, 1, 0}, {100, 2, 2}, {299, 2, 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " wide, " + std::to_string(c.bars));
        Frame frame(c.width, 40);
        frame.columns(c.bars, c.bars);
        expectRect(frame.picture(), Rect{c.stripped, 0, c.width - c.stripped, 40});
    }
}

TEST(ActivePicture, StripsRowsAndColumnsTogether) {
    Frame frame(400, 300, grey, Rect{-50, 100, 0, 0});
    frame.rows(20, 25).columns(30, 12);
    expectRect(frame.picture(), Rect{-50 + 12, 100 + 20, 350 - 12, 400 - 20});
}

TEST(ActivePicture, KeepsAnAllBlackFrameWhole) {
    Frame frame(300, 200, black);
    expectRect(frame.picture(), frame.bounds());
}

TEST(ActivePicture, CountsUnusablePixelsAsBar) {
    // NaN or infinite samples inside otherwise black edge rows do not end the bars.
    for (Pixel bad : {Pixel{0.0f, nan, 0.0f, 1.0f}, Pixel{inf, 0.0f, 0.0f, 1.0f},
                      Pixel{0.0f, 0.0f, 0.0f, -inf}, Pixel{5.0f, 5.0f, 5.0f, nan}}) {
        Frame frame(64, 1080);
        frame.rows(140, 140);
        frame.at(30, 5) = bad;
        frame.at(31, 1075) = bad;
        expectRect(frame.picture(), Rect{0, 140, 64, 940});
    }
    // A finite code value that decodes to infinity is unusable too.
    Frame frame(64, 1080);
    frame.rows(140, 140);
    frame.at(30, 5) = Pixel{1e30f, 1e30f, 1e30f, 1.0f};
    expectRect(frame.picture(encodingRec709Gamma24), Rect{0, 140, 64, 940});
}

TEST(ActivePicture, JudgesBlackInLinearLight) {
    // ACEScct code 0 decodes to about -0.0069: picture, not bar.
    Frame codeZero(64, 1080);
    codeZero.rows(140, 140, Pixel{0.0f, 0.0f, 0.0f, 1.0f});
    expectRect(codeZero.picture(encodingAcescct), codeZero.bounds());
    // Its black point 0.072905533 decodes to 0: bar.
    Frame blackPoint(64, 1080);
    blackPoint.rows(140, 140, Pixel{0.072905533f, 0.072905533f, 0.072905533f, 1.0f});
    expectRect(blackPoint.picture(encodingAcescct), Rect{0, 140, 64, 940});
    // A faint but real level stays picture, a level within 1e-6 of black does not.
    Frame faint(64, 1080);
    faint.rows(140, 140, Pixel{0.0f, 2e-6f, 0.0f, 1.0f});
    expectRect(faint.picture(encodingLinearRec2020), faint.bounds());
    Frame nearBlack(64, 1080);
    nearBlack.rows(140, 140, Pixel{-9e-7f, 9e-7f, 0.0f, 1.0f});
    expectRect(nearBlack.picture(encodingLinearRec2020), Rect{0, 140, 64, 940});
}

struct PremultipliedCase {
    char const* name;
    Pixel bar;
    int premultiplied;
    bool isBar;
};

TEST(ActivePicture, UnpremultipliesBeforeTheTest) {
    std::vector<PremultipliedCase> const cases = {
        {"alpha 0 with colour", {0.8f, 0.5f, 0.2f, 0.0f}, 1, true},
        {"negative alpha with colour", {0.8f, 0.5f, 0.2f, -2.0f}, 1, true},
        {"alpha below 1e-7", {0.8f, 0.5f, 0.2f, 1e-8f}, 1, true},
        {"same colour, not premultiplied", {0.8f, 0.5f, 0.2f, 0.0f}, 0, false},
        {"dim colour, small alpha", {1e-6f, 1e-6f, 1e-6f, 0.5f}, 1, false},
        {"dim colour, opaque", {1e-6f, 1e-6f, 1e-6f, 1.0f}, 1, true},
        {"alpha above 1", {1e-6f, 1e-6f, 1e-6f, 4.0f}, 1, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Frame frame(64, 1080);
        frame.rows(140, 140, c.bar);
        // Code 6 passes linear values straight to the test.
        Rect const expected = c.isBar ? Rect{0, 140, 64, 940} : frame.bounds();
        expectRect(frame.picture(encodingLinearRec2020, c.premultiplied), expected);
    }
}

TEST(ActivePicture, TreatsPixelsOutsideTheImageAsBlack) {
    // The area reaches 20 rows beyond the image at both ends; those rows read as zero.
    Frame frame(64, 1080);
    Rect const area{0, -20, 64, 1100};
    expectRect(activePicture(frame.image(), area, encodingLinearRec709, 0), Rect{0, 0, 64, 1080});
    // In ACEScct zero is not black, so the same area keeps its size.
    expectRect(activePicture(frame.image(), area, encodingAcescct, 0), area);
}

TEST(ActivePicture, ReturnsEmptyAreasUnchanged) {
    Frame frame(8, 8, black);
    for (Rect area : {Rect{3, 3, 3, 7}, Rect{3, 3, 7, 3}, Rect{5, 5, 2, 9}}) {
        expectRect(activePicture(frame.image(), area, encodingLinearRec709, 0), area);
    }
}

TEST(ActivePicture, ValidatesTheImageFirst) {
    Frame frame(8, 8);
    Image image = frame.image();
    image.rowBytes = 8 * 16 - 4;
    EXPECT_THROW(activePicture(image, Rect{3, 3, 3, 3}, encodingLinearRec709, 0),
                 std::invalid_argument);
    image = frame.image();
    image.data = nullptr;
    EXPECT_THROW(activePicture(image, frame.bounds(), encodingLinearRec709, 0),
                 std::invalid_argument);
}

} // namespace
} // namespace corvane
