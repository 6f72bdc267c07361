// OpenColorIO configurations: loading, names, displays and views, and conversions to and from
// linear Rec.2020 checked by hand, against published matrices and against oiiotool.
#include "tools/ocio_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

#include "ocio_fixture.h"
#include "scratch_folder.h"

namespace corvane::tool {
namespace {

using testing::blenderConfigPath;
using testing::ScratchFolder;

std::string write(ScratchFolder const& folder, std::string const& name, std::string const& text) {
    std::string const path = folder.file(name);
    std::ofstream(path) << text;
    return path;
}

std::string loadError(std::string const& path) {
    try {
        OcioConfig::load(path, "--colorconfig");
    } catch (OcioError const& e) {
        return e.what();
    }
    return "(loaded)";
}

// A configuration of two colourspaces and no way to linear Rec.2020.
constexpr char const* withoutRec2020 = R"(ocio_profile_version: 2
roles:
  default: raw
  scene_linear: lin
displays:
  screen:
    - !<View> {name: plain, colorspace: lin}
colorspaces:
  - !<ColorSpace>
    name: raw
    isdata: true
  - !<ColorSpace>
    name: lin
)";

// A configuration whose reference is linear Rec.2020, with linear Rec.709 defined from it by the
// matrix of ITU-R BT.2087 (Rec.709 to Rec.2020, to four places).
constexpr char const* withRec2020 = R"(ocio_profile_version: 2
roles:
  default: Linear Rec.2020
  scene_linear: Linear Rec.2020
displays:
  screen:
    - !<View> {name: plain, colorspace: Linear Rec.2020}
colorspaces:
  - !<ColorSpace>
    name: Linear Rec.2020
  - !<ColorSpace>
    name: lin709
    to_reference: !<MatrixTransform> {matrix: [0.6274, 0.3293, 0.0433, 0, 0.0691, 0.9195, 0.0114, 0, 0.0164, 0.0880, 0.8956, 0, 0, 0, 0, 1]}
)";

TEST(OcioConfigLoadTest, WhatCannotBeUsedIsRefusedWithTheReason) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.file("configs"));
    struct Case {
        std::string path;
        char const* says;
    };
    Case const cases[] = {
        {folder.file("absent.ocio"), "no such file"},
        {folder.file("configs"), "it is a folder"},
        {write(folder, "garbage.ocio", "this: [is not\n a configuration"), "cannot load"},
        {write(folder, "plain.ocio", withoutRec2020),
         "neither a linear Rec.2020 colourspace (lin_rec2020) nor an aces_interchange role"},
    };
    for (Case const& c : cases) {
        std::string const message = loadError(c.path);
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_NE(message.find("'" + c.path + "' (--colorconfig)"), std::string::npos) << message;
    }
}

TEST(OcioConfigLoadTest, ALinearRec2020ColourspaceIsUsedAsItIs) {
    ScratchFolder folder;
    OcioConfig const config = OcioConfig::load(write(folder, "c.ocio", withRec2020), "test");
    EXPECT_EQ(config.workingRoute(), "its colourspace 'Linear Rec.2020'");
    // Pure red of Rec.709 is the matrix's first column; white stays white.
    std::array<float, 3> const red = config.toRec2020("lin709").apply({1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(red[0], 0.6274f, 1e-6f);
    EXPECT_NEAR(red[1], 0.0691f, 1e-6f);
    EXPECT_NEAR(red[2], 0.0164f, 1e-6f);
    std::array<float, 3> const back = config.fromRec2020("lin709").apply(red);
    EXPECT_NEAR(back[0], 1.0f, 1e-5f);
    EXPECT_NEAR(back[1], 0.0f, 1e-5f);
    EXPECT_NEAR(back[2], 0.0f, 1e-5f);
    EXPECT_TRUE(config.isLinear("lin709"));
}

class BlenderConfigTest : public ::testing::Test {
protected:
    void SetUp() override { CORVANE_NEED_BLENDER_CONFIG(); }
    OcioConfig config() const { return OcioConfig::load(blenderConfigPath, "test"); }
};

TEST_F(BlenderConfigTest, NamesRolesAndKindsOfColourspace) {
    OcioConfig const c = config();
    EXPECT_EQ(c.find("Linear ACES"), "Linear ACES");
    EXPECT_EQ(c.find("filmic log"), "Filmic Log");
    EXPECT_EQ(c.find("scene_linear"), "Linear");
    EXPECT_EQ(c.find("aces_interchange"), "Linear ACES");
    EXPECT_FALSE(c.find("lin_rec2020"));
    EXPECT_FALSE(c.find(""));
    EXPECT_NE(c.colourspaceList().find("Linear, Raw, Linear ACES, Linear ACEScg"),
              std::string::npos)
        << c.colourspaceList();
    EXPECT_TRUE(c.isData("Non-Color"));
    EXPECT_FALSE(c.isData("sRGB"));
    for (char const* linear : {"Linear", "Linear ACES", "Linear ACEScg", "XYZ"})
        EXPECT_TRUE(c.isLinear(linear)) << linear;
    for (char const* curved : {"sRGB", "Filmic Log", "Filmic sRGB", "nuke_rec709"})
        EXPECT_FALSE(c.isLinear(curved)) << curved;
    EXPECT_EQ(c.workingRoute(), "its aces_interchange role 'Linear ACES' and a matrix");
}

// Blender's "Linear" is linear Rec.709: into linear Rec.2020 it takes the matrix of ITU-R BT.2087,
// to the four places that recommendation gives, within 3e-4: Blender's sRGB-to-XYZ matrix has
// the white X, Y, Z 0.95047, 1, 1.08883, about 2e-4 away from the x, y 0.3127, 0.3290 of D65 that
// Rec.2020 and ACES use (oiiotool converts Blender's white 1, 1, 1 to ACES 1.00002, 0.99997,
// 0.99979 alike).
TEST_F(BlenderConfigTest, LinearGoesToRec2020ByTheRec709ToRec2020Matrix) {
    constexpr float bt2087[3][3] = {
        {0.6274f, 0.3293f, 0.0433f}, {0.0691f, 0.9195f, 0.0114f}, {0.0164f, 0.0880f, 0.8956f}};
    OcioConversion const convert = config().toRec2020("Linear");
    for (std::size_t column = 0; column < 3; ++column) {
        std::array<float, 3> in{0.0f, 0.0f, 0.0f};
        in[column] = 1.0f;
        std::array<float, 3> const out = convert.apply(in);
        for (std::size_t row = 0; row < 3; ++row)
            EXPECT_NEAR(out[row], bt2087[row][column], 3e-4f) << row << "," << column;
    }
    std::array<float, 3> const white = convert.apply({2.0f, 2.0f, 2.0f});
    for (float v : white)
        EXPECT_NEAR(v, 2.0f, 6e-4f);
}

TEST_F(BlenderConfigTest, DisplaysAndViewsByName) {
    OcioConfig const c = config();
    EXPECT_EQ(c.displayViewColourspace("sRGB", "Filmic"), "Filmic sRGB");
    EXPECT_EQ(c.displayViewColourspace("XYZ", "Standard"), "XYZ");
    struct Case {
        char const* display;
        char const* view;
        char const* says;
    };
    Case const cases[] = {
        {"Rec.2100", "Filmic", "unknown --display 'Rec.2100': the displays of"},
        {"Rec.2100", "Filmic", "are sRGB, XYZ, None"},
        {"sRGB", "DCI", "unknown --view 'DCI' of the display 'sRGB'"},
        {"sRGB", "DCI", "its views are Standard, Filmic, Filmic Log, Raw, False Color"},
    };
    for (Case const& k : cases) {
        std::string message;
        try {
            c.displayViewColourspace(k.display, k.view);
        } catch (OcioError const& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(k.says), std::string::npos) << message;
    }
}

// Each conversion from one colourspace of the configuration to another, made as the tool makes
// it (into linear Rec.2020 and out of it), against oiiotool's direct conversion of the same
// pixels; the largest difference of each is printed.
TEST_F(BlenderConfigTest, ThroughLinearRec2020AgreesWithOiiotool) {
    CORVANE_NEED_OIIOTOOL();
    ScratchFolder folder;
    // Scene-linear pictures reach 16; encoded ones (log, display) stay within 0 to 1.
    ImageFile linear;
    linear.pixels = testing::rampPicture(16.0f);
    linear.displayWindow = linear.pixels.bounds;
    linear.alpha = AlphaState::premultiplied;
    ImageFile encoded = linear;
    encoded.pixels = testing::rampPicture(1.0f);
    std::string const linearFile = folder.file("linear.exr");
    std::string const encodedFile = folder.file("encoded.exr");
    writeImage(linearFile, linear, SampleType::float32);
    writeImage(encodedFile, encoded, SampleType::float32);
    OcioConfig const c = config();
    struct Case {
        std::string from;
        std::string to; // a colourspace, or empty for the display and view
        std::string display;
        std::string view;
    };
    Case const cases[] = {
        {"Linear", "Linear ACES", "", ""},
        {"Linear ACEScg", "sRGB", "", ""},
        {"sRGB", "Filmic Log", "", ""},
        {"Filmic Log", "Linear", "", ""},
        {"XYZ", "Linear ACEScg", "", ""},
        {"nuke_rec709", "Linear ACES", "", ""},
        {"Linear", "", "sRGB", "Filmic"},
        {"Linear ACES", "", "sRGB", "Standard"},
        {"Linear ACEScg", "", "sRGB", "False Color"},
        {"Linear", "", "XYZ", "Standard"},
    };
    for (Case const& k : cases) {
        bool const isLinear = c.isLinear(k.from);
        std::string const& input = isLinear ? linearFile : encodedFile;
        FloatImage const& source = isLinear ? linear.pixels : encoded.pixels;
        FloatImage mine = source;
        c.toRec2020(k.from).apply(mine, true);
        (k.to.empty() ? c.fromRec2020ToDisplay(k.display, k.view) : c.fromRec2020(k.to))
            .apply(mine, true);
        std::string said;
        ImageFile const theirs =
            k.to.empty()
                ? testing::oiiotoolConvert(
                      input, {"--ociodisplay:from=" + k.from + ":unpremult=1", k.display, k.view},
                      folder.path().string(), said)
                : testing::oiiotoolConvert(input, {"--colorconvert:unpremult=1", k.from, k.to},
                                           folder.path().string(), said);
        std::string const label =
            k.from + " -> " + (k.to.empty() ? k.display + " / " + k.view : k.to);
        ASSERT_EQ(theirs.pixels.pixels.size(), mine.pixels.size()) << label << ": " << said;
        float const worst = testing::largestDifference(mine, theirs.pixels);
        std::cout << "[ oiiotool ] " << label << ": largest difference " << worst << "\n";
        EXPECT_LE(worst, 2e-6f) << label;
        for (std::size_t i = 0; i < mine.pixels.size(); ++i)
            ASSERT_EQ(mine.pixels[i].a, source.pixels[i].a) << label;
    }
}

} // namespace
} // namespace corvane::tool
