// How corvane-render deflates its PNG outputs: fast by default, smaller on request. The level
// is read back from the zlib header of the file's first IDAT chunk, whose FLEVEL bits zlib sets
// from the level it compressed at (0: levels 0 and 1, 1: 2 to 5, 2: 6, 3: 7 to 9).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "scratch_folder.h"
#include "tool_runner.h"
#include "tools/image_io.h"

namespace corvane::tool {
namespace {

using testing::ScratchFolder;

// The FLEVEL bits of the PNG's first IDAT chunk, or -1 when the file has none.
int compressionClass(std::string const& path) {
    // A file that cannot be opened yields no bytes, so the loop is skipped and the result is -1 as
    // well.
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> const bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    std::size_t at = 8; // the signature
    // A chunk starts with a 4-byte length and a 4-byte type, so eight bytes must remain before
    // either is read.
    while (at + 8 <= bytes.size()) {
        // PNG stores the length with its highest byte first. It counts the chunk's data alone.
        std::size_t const length = (std::size_t{bytes[at]} << 24) |
                                   (std::size_t{bytes[at + 1]} << 16) |
                                   (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        std::string const type(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        // The data starts at offset 8 with the two-byte zlib header, and FLEVEL is the top two
        // bits of the second byte. For example, 0x01 gives 0, 0x9C gives 2 and 0xDA gives 3.
        if (type == "IDAT" && length >= 2 && at + 10 <= bytes.size()) return bytes[at + 9] >> 6;
        // Besides its data, a chunk has 12 bytes: length, type and a 4-byte checksum. A 13-byte
        // IHDR at offset 8 therefore leads to the next chunk at 33.
        at += 12 + length;
    }
    return -1;
}

// Red rises along x and green along y. Dividing by 63 and 31, the last column and row, makes both
// reach exactly 1.
ImageFile gradient() {
    ImageFile file;
    file.pixels = FloatImage::filled(Rect{0, 0, 64, 32});
    for (std::int32_t y = 0; y < 32; ++y)
        for (std::int32_t x = 0; x < 64; ++x)
            file.pixels.at(x, y) =
                Pixel{static_cast<float>(x) / 63.0f, static_cast<float>(y) / 31.0f, 0.25f, 1.0f};
    file.displayWindow = file.pixels.bounds;
    return file;
}

TEST(PngCompressionTest, PngIsWrittenFastByDefaultAndAtTheLevelAsked) {
    ScratchFolder folder;
    writeImage(folder.file("in.exr"), gradient());
    struct Case {
        std::vector<std::string> option;
        int flevel;
    };
    // The comparison is by class, not by exact level: the default, 0 and 1 all read back as 0.
    Case const cases[] = {
        {{}, 0},
        {{"--png-compression", "0"}, 0},
        {{"--png-compression", "1"}, 0},
        {{"--png-compression=4"}, 1},
        {{"--png-compression", "6"}, 2},
        {{"--png-compression", "9"}, 3},
    };
    for (Case const& c : cases) {
        std::vector<std::string> args{"--bundle", CORVANE_BUNDLE_PATH, "--quiet"};
        args.insert(args.end(), c.option.begin(), c.option.end());
        args.insert(args.end(), {folder.file("in.exr"), folder.file("out.png")});
        testing::ToolResult const r =
            testing::runProgram(CORVANE_RENDER_PATH, args, folder.path().string());
        // Guarded because back() on an empty vector is undefined.
        std::string const label = c.option.empty() ? "default" : c.option.back();
        // Every run writes the same out.png, so a failed run must stop here or the previous run's
        // file would be judged instead.
        ASSERT_EQ(r.exitCode, 0) << label << ": " << r.err;
        EXPECT_EQ(compressionClass(folder.file("out.png")), c.flevel) << label;
        EXPECT_EQ(readImage(folder.file("out.png")).pixels.width(), 64u) << label;
    }
    // 10 is just above the highest level. -1 must be refused too, although zlib itself accepts it
    // as its default level.
    for (char const* bad : {"10", "-1", "fast", ""}) {
        testing::ToolResult const r =
            testing::runProgram(CORVANE_RENDER_PATH,
                                {"--bundle", CORVANE_BUNDLE_PATH, "--png-compression", bad,
                                 folder.file("in.exr"), folder.file("bad.png")},
                                folder.path().string());
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.err.find("bad --png-compression"), std::string::npos) << r.err;
    }
}

TEST(PngCompressionTest, WriteImageTakesTheLevelAndKeepsThePixels) {
    ScratchFolder folder;
    ImageFile const image = gradient();
    // Calls the writer directly, without the program, at both ends of the range and at 5, the top
    // of class 1.
    for (int level : {0, 1, 5, 9}) {
        std::string name = std::to_string(level);
        name += ".png";
        std::string const path = folder.file(name);
        writeImage(path, image, SampleType::uint16, level);
        EXPECT_EQ(compressionClass(path), level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3);
        ImageFile const back = readImage(path);
        ASSERT_EQ(back.pixels.pixels.size(), image.pixels.pixels.size());
        // The file holds whole 16-bit codes, so the source is quantised the same way before
        // comparing. Equality can then be exact, and must hold at every level because deflate is
        // lossless.
        for (std::size_t i = 0; i < image.pixels.pixels.size(); ++i)
            ASSERT_EQ(back.pixels.pixels[i].r,
                      static_cast<float>(quantise(image.pixels.pixels[i].r, 65535u)) / 65535.0f)
                << level << " " << i;
    }
}

// The demo's contact sheet and --sheet are PNG outputs too: fast unless asked otherwise.
TEST(PngCompressionTest, TheDemoAndSheetPicturesTakeTheLevelToo) {
    ScratchFolder folder;
    writeImage(folder.file("in.exr"), gradient());
    // Each pass uses its own output names, so files from the fast pass cannot satisfy the checks
    // of the level 9 pass.
    for (bool small : {false, true}) {
        std::vector<std::string> level;
        if (small) level = {"--png-compression", "9"};
        int const flevel = small ? 3 : 0;
        std::string const demo = folder.file(small ? "demo-9" : "demo");
        std::vector<std::string> demoArgs{"--bundle", CORVANE_BUNDLE_PATH, "--demo",
                                          demo,       "--demo-size",       "64x36"};
        demoArgs.insert(demoArgs.end(), level.begin(), level.end());
        testing::ToolResult const d =
            testing::runProgram(CORVANE_RENDER_PATH, demoArgs, folder.path().string());
        ASSERT_EQ(d.exitCode, 0) << d.err;
        EXPECT_EQ(compressionClass(demo + "/contact-sheet.png"), flevel);

        std::string const sheet = folder.file(small ? "sheet-9.png" : "sheet.png");
        std::vector<std::string> sheetArgs{"--sheet", sheet, folder.file("in.exr"), "In"};
        // The option follows the IMAGE LABEL pair here, so the parser must still see it as an
        // option and not as another picture.
        sheetArgs.insert(sheetArgs.end(), level.begin(), level.end());
        testing::ToolResult const s =
            testing::runProgram(CORVANE_RENDER_PATH, sheetArgs, folder.path().string());
        ASSERT_EQ(s.exitCode, 0) << s.err;
        EXPECT_EQ(compressionClass(sheet), flevel);
    }
}

} // namespace
} // namespace corvane::tool
