// corvane-render --sheet: the pictures are read in their own colourspaces and cut to the crop,
// the command line takes IMAGE LABEL pairs, and the program writes the labelled sheet.
#include "tools/picture_sheet.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scratch_folder.h"
#include "tool_runner.h"
#include "tools/colourspace.h"
#include "tools/options.h"

namespace corvane::tool {
namespace {

// Builds an in-memory image with every pixel set to one colour, and makes the display window equal
// to the pixel bounds so that no border has to be allowed for. The colourspace test depends on the
// default size: it expects bounds of 0,0,4,2 and samples the pixel at 3,1.
ImageFile constantFile(FileFormat format, SampleType type, Pixel colour, int width = 4,
                       int height = 2) {
    ImageFile file;
    file.pixels = FloatImage::filled(Rect{0, 0, width, height}, colour);
    file.displayWindow = file.pixels.bounds;
    file.format = format;
    file.sampleType = type;
    return file;
}

// One written file and the colour it must come back as. A row sets at most one of taggedAs and
// displayP3; with neither, the reader has to choose the colourspace without a tag.
struct ReadCase {
    char const* what;
    char const* name;
    SampleType type;
    Pixel stored;
    int taggedAs;   // the encoding code the file is tagged with as the tool tags
                    // outputs, or -1 for no tag
    bool displayP3; // the EXR carries Display P3 chromaticities
    float r, g, b;  // expected linear Rec.709
    // Allowed error per channel. Zero demands the exact value, for a file that needs no
    // conversion; the primaries get 1e-3 because their expected values are given to only four
    // decimals.
    float tolerance;
};

// Expected values: the sRGB curve by hand ((c + 0.055) / 1.055)^2.4; a neutral grey is the same
// in every RGB space with the D65 white; the green primary of Rec.2020 in Rec.709 from ITU-R
// BT.2087's matrix, and Display P3's from the published P3-to-sRGB matrix.
TEST(PictureSheetTest, EachFileIsReadInItsOwnColourspaceAsLinearRec709) {
    // For the PNG row, 128/255 is about 0.50196; adding 0.055 and dividing by 1.055 gives about
    // 0.5279, and the power 2.4 gives 0.21586. The two wide-gamut greens lie outside Rec.709, so
    // their red and blue must come back negative: clamping at zero while reading would fail these
    // rows.
    ReadCase const cases[] = {
        {"untagged float EXR is linear Rec.709", "lin.exr", SampleType::float32,
         Pixel{0.25f, 0.5f, 1.0f, 1.0f}, -1, false, 0.25f, 0.5f, 1.0f, 0.0f},
        {"untagged 8-bit PNG is sRGB", "srgb.png", SampleType::uint8,
         Pixel{128.0f / 255.0f, 0.0f, 1.0f, 1.0f}, -1, false, 0.2158605f, 0.0f, 1.0f, 1e-5f},
        {"linear Rec.2020 grey stays grey", "grey2020.exr", SampleType::float32,
         Pixel{0.3f, 0.3f, 0.3f, 1.0f}, 6, false, 0.3f, 0.3f, 0.3f, 1e-5f},
        {"the Rec.2020 green primary", "green2020.exr", SampleType::float32,
         Pixel{0.0f, 1.0f, 0.0f, 1.0f}, 6, false, -0.5876f, 1.1329f, -0.1006f, 1e-3f},
        {"Display P3 green, a foreign colourspace", "greenP3.exr", SampleType::float32,
         Pixel{0.0f, 1.0f, 0.0f, 1.0f}, -1, true, -0.2247f, 1.0419f, -0.0786f, 1e-3f},
    };
    testing::ScratchFolder folder;
    for (ReadCase const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const path = folder.file(c.name);
        ImageFile file = constantFile(formatForPath(path), c.type, c.stored);
        // Source and target are the same code, because the expected results assume that the stored
        // numbers stay as the row gives them and the file merely gains its tag.
        if (c.taggedAs >= 0) convertColourspace(file, c.taggedAs, c.taggedAs, file.format);
        // Eight numbers as x,y pairs in the order red, green, blue, white. The white pair is D65,
        // the same white as Rec.709.
        if (c.displayP3)
            file.metadata.setFloats("chromaticities", {0.680f, 0.320f, 0.265f, 0.690f, 0.150f,
                                                       0.060f, 0.3127f, 0.3290f});
        writeImage(path, file, c.type);
        FloatImage const picture = sheetPicture(path, std::nullopt);
        // Fatal on a mismatch, since the pixel access below needs these bounds.
        ASSERT_EQ(edges(picture.bounds), edges(Rect{0, 0, 4, 2}));
        // The right and upper edges of a Rect are exclusive, so 3,1 is the last pixel of a 4 by 2
        // picture.
        Pixel const p = picture.at(3, 1);
        EXPECT_NEAR(p.r, c.r, c.tolerance);
        EXPECT_NEAR(p.g, c.g, c.tolerance);
        EXPECT_NEAR(p.b, c.b, c.tolerance);
    }
}

TEST(PictureSheetTest, TheCropCutsTheSameRectangleFromEachPictureOrSaysWhyNot) {
    testing::ScratchFolder folder;
    ImageFile file =
        constantFile(FileFormat::openexr, SampleType::float32, Pixel{1.0f, 0.0f, 0.0f, 1.0f}, 8, 4);
    // Columns 0 to 3 stay red and columns 4 to 7 turn blue, so a crop starting at column 4 would
    // show red if it were cut one column too far left.
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 4; x < 8; ++x)
            file.pixels.at(x, y) = Pixel{0.0f, 0.0f, 1.0f, 1.0f};
    std::string const path = folder.file("halves.exr");
    writeImage(path, file);

    FloatImage const right = sheetPicture(path, Rect{4, 1, 8, 3});
    // The cropped picture keeps the coordinates of its source; it is not moved to start at 0,0.
    ASSERT_EQ(edges(right.bounds), edges(Rect{4, 1, 8, 3}));
    for (Pixel const& p : right.pixels)
        EXPECT_TRUE(sameBits(p, Pixel{0.0f, 0.0f, 1.0f, 1.0f}));

    // Each rectangle overlaps the 8 by 4 picture but crosses one edge: 10 is past the right, -1 is
    // before the left and 5 is past the last row. A partial overlap must be refused, not trimmed
    // to fit.
    for (Rect const outside : {Rect{6, 0, 10, 4}, Rect{-1, 0, 3, 4}, Rect{0, 2, 8, 5}}) {
        try {
            sheetPicture(path, outside);
            ADD_FAILURE() << "a crop outside the picture was accepted";
        } catch (std::runtime_error const& e) {
            // The message has to name the file and its real bounds, which tell the user what crop
            // would fit.
            EXPECT_NE(std::string(e.what()).find("halves.exr (0,0,8,4)"), std::string::npos)
                << e.what();
        }
    }
}

TEST(PictureSheetTest, TheCommandLineTakesPicturesWithTheirLabels) {
    // Covers both spellings of an option value, separate and joined with an equals sign. The four
    // words left over must pair up in order into two pictures.
    Options const o =
        parseOptions({"--sheet", "out.png", "--columns", "5", "--tile-width=300", "--crop",
                      "0,69,960,471", "a.exr", "Result", "b.exr", "Scene grade only"});
    EXPECT_EQ(o.command, Command::sheet);
    EXPECT_EQ(o.sheetPath, "out.png");
    EXPECT_EQ(o.sheetColumns, 5);
    EXPECT_EQ(o.sheetTileWidth, 300);
    // Must stop the test when empty, because the optional is dereferenced next.
    ASSERT_TRUE(o.sheetCrop);
    EXPECT_EQ(edges(*o.sheetCrop), edges(Rect{0, 69, 960, 471}));
    EXPECT_EQ(o.sheetPictures, (std::vector<std::array<std::string, 2>>{
                                   {"a.exr", "Result"}, {"b.exr", "Scene grade only"}}));
    Options const plain = parseOptions({"--sheet", "out.png", "a.exr", "A"});
    EXPECT_EQ(plain.sheetColumns, 4);
    EXPECT_EQ(plain.sheetTileWidth, 400);
    EXPECT_FALSE(plain.sheetCrop);

    struct Bad {
        std::vector<std::string> args;
        char const* says;
    };
    // Each row breaks one rule: no pictures, an odd word without its label, too few columns, too
    // narrow a tile, a crop whose left and right edges are both 5 and so has no width, sheet
    // options without --sheet, and two modes at once.
    Bad const bad[] = {
        {{"--sheet", "out.png"}, "needs pictures"},
        {{"--sheet", "out.png", "a.exr", "A", "b.exr"}, "'b.exr' has no label"},
        {{"--sheet", "out.png", "--columns", "0", "a.exr", "A"}, "bad --columns '0'"},
        {{"--sheet", "out.png", "--tile-width", "8", "a.exr", "A"}, "bad --tile-width '8'"},
        {{"--sheet", "out.png", "--crop", "5,0,5,4", "a.exr", "A"}, "bad --crop '5,0,5,4'"},
        {{"--columns", "3", "a.exr", "b.exr"}, "give --sheet OUT"},
        {{"--sheet", "out.png", "--demo", "d", "a.exr", "A"}, "cannot be combined"},
    };
    for (Bad const& b : bad) {
        try {
            parseOptions(b.args);
            ADD_FAILURE() << "accepted: " << b.says;
        } catch (UsageError const& e) {
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
        }
    }
}

#ifdef CORVANE_RENDER_PATH
TEST(PictureSheetTest, TheProgramWritesTheLabelledSheet) {
    testing::ScratchFolder folder;
    // Both pictures are 40 by 20, so a tile width of 20 halves them to thumbnails of 20 by 10.
    writeImage(folder.file("red.exr"), constantFile(FileFormat::openexr, SampleType::float32,
                                                    Pixel{1.0f, 0.0f, 0.0f, 1.0f}, 40, 20));
    // 8-bit sRGB codes come back as themselves: decoded on reading, encoded on the sheet.
    writeImage(folder.file("blue.png"),
               constantFile(FileFormat::png, SampleType::uint8,
                            Pixel{51.0f / 255.0f, 102.0f / 255.0f, 204.0f / 255.0f, 1.0f}, 40, 20),
               SampleType::uint8);
    std::string const out = folder.file("sheet.png");
    testing::ToolResult const run =
        testing::runProgram(CORVANE_RENDER_PATH,
                            {"--sheet", out, "--columns", "2", "--tile-width", "20",
                             folder.file("red.exr"), "Red", folder.file("blue.png"), "Blue"},
                            folder.path().string());
    // Nothing below makes sense unless the sheet was written, so a failed run ends the test and
    // shows the program's error text.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("wrote " + out), std::string::npos);

    ImageFile const sheet = readImage(out);
    EXPECT_EQ(sheet.sampleType, SampleType::uint8);
    // Two 20-pixel tiles with the default 12-pixel gaps; one row of 10-pixel thumbnails over the
    // label band of scale 2.
    EXPECT_EQ(edges(sheet.pixels.bounds),
              edges(Rect{0, 0, 2 * (20 + 12) + 12, 12 + 10 + labelBandHeight(2) + 12}));
    // Rows count upwards here: y2 - 1 is the top row, and stepping down over the 12-pixel gap
    // reaches the top row of the thumbnails.
    std::int32_t const top = sheet.pixels.bounds.y2 - 1 - 12;
    // Turns a read-back channel into its 8-bit code; rounding absorbs the float error of dividing
    // by 255.
    auto code = [](float v) { return std::lround(v * 255.0f); };
    // Five pixels in from the tile's left and top edges, well inside the 20 by 10 thumbnail, so
    // blending at its border cannot affect the colour.
    Pixel const red = sheet.pixels.at(12 + 5, top - 5);
    EXPECT_EQ(code(red.r), 255);
    EXPECT_EQ(code(red.g), 0);
    // The second tile starts one tile plus one gap further right, at column 44, so this samples
    // column 49.
    Pixel const blue = sheet.pixels.at(12 + 32 + 5, top - 5);
    EXPECT_EQ(code(blue.r), 51);
    EXPECT_EQ(code(blue.g), 102);
    EXPECT_EQ(code(blue.b), 204);

    testing::ToolResult const exr = testing::runProgram(
        CORVANE_RENDER_PATH, {"--sheet", folder.file("sheet.exr"), folder.file("red.exr"), "Red"},
        folder.path().string());
    // An EXR sheet is refused with exit code 2 and a reason, and no file may be left behind.
    EXPECT_EQ(exr.exitCode, 2);
    EXPECT_NE(exr.err.find("8-bit"), std::string::npos) << exr.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("sheet.exr")));
}
#endif

} // namespace
} // namespace corvane::tool
