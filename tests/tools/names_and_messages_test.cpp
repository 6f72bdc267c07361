// How corvane-render takes names on its command line and what it says: palettes by their words
// in any order and by the demo's file names, a --set without a value, the libraries' own lines
// under --quiet, and a "space" set against what the file says it is.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cstring>

#include "scratch_folder.h"
#include "tool_runner.h"
#include "tools/image_io.h"
#include "tools/param_values.h"

namespace corvane::tool {
namespace {

using testing::ScratchFolder;
using testing::ToolResult;

bool contains(std::string const& text, std::string const& part) {
    return text.find(part) != std::string::npos;
}

ImageFile smallFrame() {
    ImageFile file;
    file.pixels = FloatImage::filled(Rect{0, 0, 24, 16});
    for (std::size_t i = 0; i < file.pixels.pixels.size(); ++i) {
        float const v = i % 7 == 0 ? 4.0f : 0.05f * static_cast<float>(i % 5);
        file.pixels.pixels[i] = Pixel{v, 0.5f * v, 0.25f * v, 1.0f};
    }
    file.displayWindow = file.pixels.bounds;
    return file;
}

// Takes `args` by value because the bundle option is put in front of them, which leaves a caller's
// own list, such as a case table's, unchanged.
ToolResult render(ScratchFolder const& folder, std::vector<std::string> args) {
    args.insert(args.begin(), {"--bundle", CORVANE_BUNDLE_PATH});
    return testing::runProgram(CORVANE_RENDER_PATH, args, folder.path().string());
}

TEST(NamesAndMessagesTest, PalettesAreNamedByTheirWordsInAnyOrderAndByTheDemosFileNames) {
    ParamInfo palette;
    palette.name = "palette";
    palette.kind = ParamKind::choice;
    // The index a name must resolve to is its position in this list. The \xC2\xB7 is a middle dot
    // in UTF-8; no text below types it, so matching has to work without it.
    palette.options = {"Violet / Cyan",
                       "Cyan / Amber",
                       "Gas \xC2\xB7 Neon (Ne) orange-red",
                       "Gas \xC2\xB7 Neon + argon-mercury pair",
                       "Gas \xC2\xB7 Argon (Ar) violet",
                       "Gas \xC2\xB7 Argon-mercury blue",
                       "Gas \xC2\xB7 Sodium (Na) amber"};
    struct Case {
        char const* text;
        double index;
    };
    // Words may be shared between options as long as the whole set fits only one: "violet" is in
    // options 0 and 4, but "argon violet" fits 4 alone, and "mercury pair" fits 3 because option 5
    // lacks "pair".
    Case const cases[] = {
        {"argon violet", 4},
        {"Violet Argon", 4},
        {"VIOLET", 0},                 // a unique prefix still comes before a word
        {"gas-neon-ne-orange-red", 2}, // the demo's palette-02-gas-neon-ne-orange-red.exr
        {"gas-argon-ar-violet", 4},
        {"gas-argon-mercury-blue", 5},
        {"orange-red neon", 2},
        {"amber sodium", 6},
        {"amber cyan", 1},
        {"mercury pair", 3},
    };
    for (Case const& c : cases)
        EXPECT_EQ(parseValue(palette, c.text).number, c.index) << c.text;
    // "argon" and "gas argon" each fit options 3, 4 and 5, and "mercury" fits 3 and 5, so the
    // parser must refuse rather than pick the first.
    for (char const* ambiguous : {"argon", "gas argon", "mercury"}) {
        // Stays empty if parseValue accepts the text, so a wrongly accepted name fails the
        // expectation below instead of passing unnoticed.
        std::string message;
        try {
            parseValue(palette, ambiguous);
        } catch (std::invalid_argument const& e) {
            message = e.what();
        }
        EXPECT_TRUE(contains(message, "matches several options")) << ambiguous << ": " << message;
    }
}

TEST(NamesAndMessagesTest, APaletteByItsWordsRendersAsByItsIndexThroughTheBundle) {
    ScratchFolder folder;
    writeImage(folder.file("in.exr"), smallFrame());
    ToolResult const words = render(folder, {"--quiet", "--set", "palette=argon violet",
                                             folder.file("in.exr"), folder.file("words.exr")});
    ASSERT_EQ(words.exitCode, 0) << words.err;
    ToolResult const slug = render(folder, {"--quiet", "--set", "palette=gas-argon-ar-violet",
                                            folder.file("in.exr"), folder.file("slug.exr")});
    ASSERT_EQ(slug.exitCode, 0) << slug.err;
    // The index counts in the bundle's own palette list, where this palette is 8, not in the
    // seven-entry list of the test above, where it is 4.
    ToolResult const index = render(
        folder, {"--quiet", "--set", "palette=8", folder.file("in.exr"), folder.file("index.exr")});
    ASSERT_EQ(index.exitCode, 0) << index.err;
    // The control: if the palette setting were ignored, the three renders above would still match
    // each other, and only a differing fourth shows that it takes effect.
    ToolResult const other = render(
        folder, {"--quiet", "--set", "palette=0", folder.file("in.exr"), folder.file("other.exr")});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    auto pixelsOf = [&](char const* name) { return readImage(folder.file(name)).pixels.pixels; };
    // Compares bit for bit, with no tolerance, since the same palette must give the same render.
    // The sizes are compared first so that memcmp never reads past the shorter vector.
    auto same = [](std::vector<Pixel> const& a, std::vector<Pixel> const& b) {
        return a.size() == b.size() &&
               std::memcmp(a.data(), b.data(), a.size() * sizeof(Pixel)) == 0;
    };
    EXPECT_TRUE(same(pixelsOf("words.exr"), pixelsOf("index.exr")));
    EXPECT_TRUE(same(pixelsOf("slug.exr"), pixelsOf("index.exr")));
    EXPECT_FALSE(same(pixelsOf("other.exr"), pixelsOf("index.exr")));
}

TEST(NamesAndMessagesTest, ASetOrKeyWithoutAValueSaysSo) {
    ScratchFolder folder;
    struct Case {
        std::vector<std::string> args;
        char const* says;
    };
    // In the second case the file names follow the bare "palette", and in.exr must not be
    // swallowed as its value. The last case has a value but no name, which gets a message of its
    // own.
    Case const cases[] = {
        {{"--set", "palette"}, "--set palette has no value: use --set palette=VALUE"},
        {{"--set", "palette", "in.exr", "out.exr"},
         "--set palette has no value: use --set palette=VALUE"},
        {{"--key", "strength"}, "--key strength has no value: use --key strength=T:V"},
        {{"--set", "=3"}, "--set =3 names no parameter"},
    };
    for (Case const& c : cases) {
        ToolResult const r = render(folder, c.args);
        EXPECT_EQ(r.exitCode, 2) << c.says;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        // Cases without file names are also incomplete command lines, but the faulty option must
        // be what is reported, not the absent files.
        EXPECT_FALSE(contains(r.err, "give an input and an output file")) << r.err;
    }
}

TEST(NamesAndMessagesTest, QuietSilencesOpenImageIOsOwnLines) {
    ScratchFolder folder;
    // A TIFF carrying a profile that OpenEXR has no attribute for: OpenImageIO's EXR writer says
    // so on its own debug line where its debug output is on.
    std::string const input = folder.file("profiled.tif");
    {
        // The inner scope destroys the writer before the tool opens the file.
        auto out = OIIO::ImageOutput::create("tiff");
        ASSERT_TRUE(out);
        OIIO::ImageSpec spec(8, 8, 3, OIIO::TypeDesc::UINT16);
        unsigned char const profile[4] = {1, 2, 3, 4};
        spec.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, 4), profile);
        std::vector<std::uint16_t> pixels(8 * 8 * 3, 30000);
        ASSERT_TRUE(out->open(input, spec));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT16, pixels.data()));
        ASSERT_TRUE(out->close());
    }
    ToolResult const loud = render(folder, {input, folder.file("loud.exr")});
    // Without debug lines in the ordinary run, their absence under --quiet would prove nothing, so
    // the test is skipped rather than passed.
    if (!contains(loud.err, "OIIO DEBUG"))
        GTEST_SKIP() << "this OpenImageIO prints no debug lines: " << loud.err;
    ToolResult const quiet = render(folder, {"--quiet", input, folder.file("quiet.exr")});
    // Compared with the ordinary run's exit code rather than with 0: what matters here is that
    // --quiet changes only the output.
    EXPECT_EQ(quiet.exitCode, loud.exitCode) << quiet.err;
    EXPECT_FALSE(contains(quiet.err, "OIIO")) << quiet.err;
    // The tool's own failures still show.
    ToolResult const failed = render(folder, {"--quiet", input, folder.file("none/x.exr")});
    // The folder "none" is never created, so the output cannot be written. That failure exits with
    // 1, where the command-line mistakes tested above exit with 2.
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(contains(failed.err, "corvane-render: ")) << failed.err;
}

TEST(NamesAndMessagesTest, ASpaceSetAgainstTheFilesColourspaceIsWarnedOf) {
    ScratchFolder folder;
    writeImage(folder.file("linear.exr"), smallFrame()); // float EXR: linear Rec.709
    struct Case {
        char const* space;
        bool warned;
        char const* as;
    };
    // "1" selects sRGB by index, and the warning must still give the name srgb_display. "Linear /
    // Rec.709" agrees with the file and "Auto" claims nothing against it, so neither may warn.
    Case const cases[] = {
        {"sRGB", true, "srgb_display"},  {"ACEScct", true, "ACEScct"}, {"1", true, "srgb_display"},
        {"Linear / Rec.709", false, ""}, {"Auto", false, ""},
    };
    for (Case const& c : cases) {
        // Run under --quiet on purpose: this warning has to show even then.
        ToolResult const r = render(folder, {"--quiet", "--set", std::string("space=") + c.space,
                                             folder.file("linear.exr"), folder.file("out.exr")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Checks both directions, a missing warning as well as a needless one.
        EXPECT_EQ(contains(r.err, "warning: --set space="), c.warned) << c.space << ": " << r.err;
        if (!c.warned) continue;
        EXPECT_TRUE(
            contains(r.err, std::string("as ") + c.as + ", but the file is lin_rec709_srgb"))
            << r.err;
        EXPECT_TRUE(contains(r.err, "by the convention of float OpenEXR")) << r.err;
    }
}

} // namespace
} // namespace corvane::tool
