#include "tools/demo.h"

#include <gtest/gtest.h>

#include <sstream>

#include "scratch_folder.h"
#include "tools/bitmap_font.h"
#include "tools/contact_sheet.h"

namespace corvane::tool {
namespace {

TEST(SlugTest, LabelsBecomePlainFileNameParts) {
    // A run of characters other than letters and digits becomes a single hyphen, with none left at
    // either end. \xC2\xB7 is the UTF-8 middle dot: space, two bytes and space together give one
    // hyphen.
    EXPECT_EQ(slug("Gas \xC2\xB7 Neon (Ne) orange-red"), "gas-neon-ne-orange-red");
    EXPECT_EQ(slug("Violet / Cyan"), "violet-cyan");
    EXPECT_EQ(slug("  Synth Sunset!"), "synth-sunset");
    EXPECT_EQ(slug("Gas \xC2\xB7 Neon + argon-mercury pair"), "gas-neon-argon-mercury-pair");
}

TEST(DemoTest, WritesTheSourceEachPaletteAndTheContactSheet) {
    testing::ScratchFolder folder;
    // The test does not create this subfolder, so runDemo has to.
    std::string const out = (folder.path() / "demo").string();
    std::vector<int> rendered;
    // Adds 0.1 to green for each step of the index, so palette 0 equals the source and palette 1
    // can be told apart from it. It also records the order of the calls.
    RenderPalette const tint = [&](ImageFile const& source, int index) {
        rendered.push_back(index);
        ImageFile result = source;
        for (Pixel& p : result.pixels.pixels)
            p.g += 0.1f * static_cast<float>(index);
        return result;
    };
    std::ostringstream log;
    runDemo(out, 64, 36, {"Violet / Cyan", "Gas \xC2\xB7 Xenon (Xe) blue-grey"}, tint, log);
    EXPECT_EQ(rendered, (std::vector<int>{0, 1}));
    std::vector<std::string> names;
    for (auto const& e : std::filesystem::directory_iterator(out))
        names.push_back(e.path().filename().string());
    // directory_iterator returns entries in no specified order, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"contact-sheet.png", "palette-00-violet-cyan.exr",
                                        "palette-01-gas-xenon-xe-blue-grey.exr", "source.exr"}));
    ImageFile const second = readImage(out + "/palette-01-gas-xenon-xe-blue-grey.exr");
    ImageFile const source = readImage(out + "/source.exr");
    // Exact equality is intended: the same float addition is repeated here, and it holds only if
    // the EXR files keep full 32-bit floats.
    EXPECT_EQ(second.pixels.at(10, 18).g, source.pixels.at(10, 18).g + 0.1f);
    ImageFile const sheet = readImage(out + "/contact-sheet.png");
    EXPECT_EQ(sheet.sampleType, SampleType::uint8);
    EXPECT_GT(sheet.pixels.width(), 3 * 400);
    EXPECT_NE(log.str().find("contact-sheet.png"), std::string::npos);
}

TEST(DemoTest, AFailingPaletteLeavesNoContactSheet) {
    testing::ScratchFolder folder;
    RenderPalette const fail = [](ImageFile const&, int index) -> ImageFile {
        // The exception must leave runDemo, and the sheet must not already be on disk by then, so
        // it cannot be written before the palettes are done.
        if (index == 1) throw std::runtime_error("no");
        return ImageFile{};
    };
    std::ostringstream log;
    EXPECT_ANY_THROW(runDemo(folder.path().string(), 32, 18, {"A", "B"}, fail, log));
    EXPECT_FALSE(std::filesystem::exists(folder.file("contact-sheet.png")));
}

TEST(DemoIconTest, CutsTheRingSquareToAnOpaque128PixelIcon) {
    // A render whose left half is 0.18 and right half 1.0: the 240-pixel square around the ring
    // (x 91 to 331) lies in the left half, so the icon is the display value of 0.18 throughout.
    ImageFile render;
    // Starts out all white, and the loop then darkens columns 0 to 479. A crop that strayed into
    // the right half would mix in 1.0 and fail.
    render.pixels = FloatImage::filled(Rect{0, 0, 960, 540}, Pixel{1, 1, 1, 1});
    for (std::int32_t y = 0; y < 540; ++y)
        for (std::int32_t x = 0; x < 480; ++x)
            render.pixels.at(x, y) = Pixel{0.18f, 0.18f, 0.18f, 1};
    ImageFile const icon = iconFromDemoRender(render);
    EXPECT_EQ(edges(icon.pixels.bounds), edges(Rect{0, 0, 128, 128}));
    EXPECT_NE(icon.alpha, AlphaState::opaque); // written with an alpha channel
    // Shrinking 240 pixels to 128 averages neighbours, but a flat area stays flat, so the expected
    // value does not depend on the filter.
    for (Pixel const& p : icon.pixels.pixels) {
        EXPECT_FLOAT_EQ(p.r, displayEncode(0.18f));
        EXPECT_EQ(p.a, 1.0f);
    }
    ImageFile small;
    // At 100 x 100 the image cannot contain the 240-pixel square, and that must throw instead of
    // reading outside it.
    small.pixels = FloatImage::filled(Rect{0, 0, 100, 100});
    EXPECT_THROW(iconFromDemoRender(small), std::invalid_argument);
}

} // namespace
} // namespace corvane::tool
