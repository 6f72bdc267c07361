// Which colourspace a name or a file's tag means when an OpenColorIO configuration is named, and
// where each output goes, decided from headers with Blender's configuration.
#include "tools/colour_plan.h"

#include <gtest/gtest.h>

#include "ocio_fixture.h"
#include "tools/icc_profile.h"
#include "tools/options.h"

namespace corvane::tool {
namespace {

using testing::blenderConfigPath;

ImageHeader header(FileFormat format, SampleType type, char const* tag = nullptr) {
    ImageHeader h;
    h.format = format;
    h.sampleType = type;
    if (tag) h.metadata.setString("oiio:ColorSpace", tag);
    return h;
}

std::string const fromBlender = "of the OpenColorIO configuration '" + blenderConfigPath + "'";

class ColourPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        CORVANE_NEED_BLENDER_CONFIG();
        explicitSource.emplace(blenderConfigPath, "");
        environmentSource.emplace(std::nullopt, blenderConfigPath);
        explicitConfig = &*explicitSource;
        environmentConfig = &*environmentSource;
    }
    // As from --colorconfig, and as from the OCIO variable.
    std::optional<ConfigSource> explicitSource;
    std::optional<ConfigSource> environmentSource;
    ConfigSource* explicitConfig = nullptr;
    ConfigSource* environmentConfig = nullptr;

    JobColour plan(ImageHeader const& h, FileFormat out, SampleType written,
                   ColourRequest request) {
        return planJobColour(h, "f", out, written, request);
    }
};

// Names from --colorconfig come before the seven; names from OCIO after them.
TEST_F(ColourPlanTest, TheConfigurationsNamesComeFirstOnlyWhenGivenOnTheCommandLine) {
    ImageHeader const exr = header(FileFormat::openexr, SampleType::float32);
    JobColour const given =
        plan(exr, FileFormat::openexr, SampleType::float32, {"sRGB", {}, {}, {}, explicitConfig});
    ASSERT_TRUE(given.in.foreign);
    EXPECT_EQ(given.in.code, 6);
    EXPECT_EQ(given.in.foreign->description, "'sRGB' " + fromBlender);
    JobColour const environment = plan(exr, FileFormat::openexr, SampleType::float32,
                                       {"sRGB", {}, {}, {}, environmentConfig});
    EXPECT_FALSE(environment.in.foreign);
    EXPECT_EQ(environment.in.code, 1);
    // Roles and aliases are names too; the name is the configuration's own.
    JobColour const role = plan(exr, FileFormat::openexr, SampleType::float32,
                                {"color_timing", {}, {}, {}, environmentConfig});
    ASSERT_TRUE(role.in.foreign);
    EXPECT_EQ(role.in.foreign->description, "'Filmic Log' " + fromBlender);
}

// A file's tag goes by the seven when they express it, else by the configuration.
TEST_F(ColourPlanTest, AFilesTagIsTheConfigurationsOnlyWhenTheSevenCannotSayIt) {
    JobColour const srgb =
        plan(header(FileFormat::png, SampleType::uint16, "sRGB"), FileFormat::png,
             SampleType::uint16, {{}, {}, {}, {}, explicitConfig});
    EXPECT_FALSE(srgb.in.foreign);
    EXPECT_EQ(srgb.in.code, 1);
    JobColour const log =
        plan(header(FileFormat::png, SampleType::uint16, "Filmic Log"), FileFormat::png,
             SampleType::uint16, {{}, {}, {}, {}, environmentConfig});
    ASSERT_TRUE(log.in.foreign);
    EXPECT_EQ(
        log.in.reason.rfind("from oiio:ColorSpace \"Filmic Log\"; rendered as lin_rec2020", 0), 0u)
        << log.in.reason;
    // An ICC profile speaks for the file before its tag; a DPX's description is its tag when
    // the transfer is "User defined".
    ImageHeader profiled = header(FileFormat::png, SampleType::uint16, "Filmic Log");
    profiled.metadata.setBytes("ICCProfile", nativeIccProfile(1));
    JobColour const icc =
        plan(profiled, FileFormat::png, SampleType::uint16, {{}, {}, {}, {}, explicitConfig});
    EXPECT_FALSE(icc.in.foreign);
    EXPECT_EQ(icc.in.code, 1);
    ImageHeader dpx = header(FileFormat::dpx, SampleType::uint10);
    dpx.metadata.setString("dpx:Transfer", "User defined");
    dpx.metadata.setString("ImageDescription", "Filmic Log");
    JobColour const described =
        plan(dpx, FileFormat::dpx, SampleType::uint10, {{}, {}, {}, {}, explicitConfig});
    ASSERT_TRUE(described.in.foreign);
    EXPECT_EQ(described.in.foreign->description, "'Filmic Log' " + fromBlender);
    dpx.metadata.setString("ImageDescription", "plate 12, take 3");
    EXPECT_EQ(
        plan(dpx, FileFormat::dpx, SampleType::uint10, {{}, {}, {}, {}, explicitConfig}).in.code,
        0);
    EXPECT_THROW(plan(header(FileFormat::png, SampleType::uint16, "Filmic Log"), FileFormat::png,
                      SampleType::uint16, {}),
                 ColourspaceError);
}

// Without --output-colourspace the input's colourspace is kept where the output holds it: a
// linear one only in float files.
TEST_F(ColourPlanTest, TheOutputKeepsTheInputsColourspaceWhereItFits) {
    ImageHeader const exr = header(FileFormat::openexr, SampleType::float32);
    struct Case {
        char const* input;
        FileFormat format;
        SampleType written;
        char const* out; // the description written, or a native name
    };
    Case const cases[] = {
        {"Linear ACES", FileFormat::openexr, SampleType::half, "'Linear ACES' "},
        {"Linear ACES", FileFormat::png, SampleType::uint16, "srgb_display"},
        {"Linear ACEScg", FileFormat::tiff, SampleType::float32, "'Linear ACEScg' "},
        {"Filmic Log", FileFormat::png, SampleType::uint16, "'Filmic Log' "},
        {"Filmic Log", FileFormat::dpx, SampleType::uint10, "'Filmic Log' "},
        {"sRGB", FileFormat::jpeg, SampleType::uint8, "'sRGB' "},
    };
    for (Case const& c : cases) {
        JobColour const j = plan(exr, c.format, c.written, {c.input, {}, {}, {}, explicitConfig});
        std::string const out = choiceName(j.out);
        EXPECT_EQ(out.rfind(c.out, 0), 0u) << c.input << ": " << out;
        EXPECT_EQ(j.out.code, j.out.foreign ? 6 : 1) << c.input;
    }
    JobColour const shown = plan(exr, FileFormat::png, SampleType::uint16,
                                 {{}, {}, "sRGB", "Filmic", environmentConfig});
    EXPECT_EQ(choiceName(shown.out),
              "'Filmic sRGB' (the display 'sRGB', view 'Filmic') " + fromBlender);
    EXPECT_FALSE(shown.in.foreign);
    ASSERT_TRUE(shown.out.foreign);
    Metadata tags;
    tags.setFloats("chromaticities",
                   {0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, 0.3127f, 0.3290f});
    shown.out.foreign->tag(tags, FileFormat::openexr);
    EXPECT_EQ(tags.getString("oiio:ColorSpace"), "Filmic sRGB");
    EXPECT_EQ(tags.getString("colorInteropID"), "Filmic sRGB");
    EXPECT_FALSE(tags.contains("chromaticities"));
}

} // namespace
} // namespace corvane::tool
