// Colourspaces outside the seven native encodings: the matrices from an EXR's chromaticities to
// linear Rec.2020, and the conversion of an image's pixels through them.
#include "tools/foreign_colourspace.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "tools/colourspace.h"
#include "tools/image_io.h"

namespace corvane::tool {
namespace {

constexpr Chromaticities rec709{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
// Blender's studio light city.exr: Rec.709 primaries adapted to a D50 white.
constexpr Chromaticities city{0.648447, 0.330877,  0.321187, 0.597894,
                              0.155901, 0.0660563, 0.345708, 0.358541};

void expectNear(Matrix3 const& got, Matrix3 const& want, double tolerance) {
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "element " << i;
}

TEST(ForeignColourspaceTest, MatricesMatchPublishedValues) {
    // sRGB's RGB to XYZ matrix as Lindbloom publishes it, from a D65 of XYZ (0.95047, 1, 1.08883),
    // which is xy (0.31271, 0.32902) rather than the four-digit (0.3127, 0.3290).
    expectNear(rgbToXyz(rec709),
               {0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522, 0.0721750, 0.0193339,
                0.1191920, 0.9503041},
               3e-4);
    // Lindbloom's Bradford matrix from D50 to D65.
    expectNear(bradford({0.3457, 0.3585}, {0.3127, 0.3290}),
               {0.9555766, -0.0230393, 0.0631636, -0.0282895, 1.0099416, 0.0210077, 0.0122982,
                -0.0204830, 1.3299098},
               5e-4);
    // BT.2087: Rec.709 to Rec.2020.
    expectNear(toRec2020Matrix(rec709),
               {0.6274, 0.3293, 0.0433, 0.0691, 0.9195, 0.0114, 0.0164, 0.0880, 0.8956}, 1e-4);
}

// Chromaticities whose primaries do not span a colour space have no matrix: the matrix comes
// back not finite without a division by zero (the floating-point status says whether one
// happened), and a float EXR carrying them is refused as no colourspace the tool can express.
TEST(ForeignColourspaceTest, DegenerateChromaticitiesAreRefusedWithoutDividingByZero) {
    struct Case {
        char const* what;
        Chromaticities c;
    };
    Case const cases[] = {
        {"red and green alike", {0.64, 0.33, 0.64, 0.33, 0.15, 0.06, 0.3127, 0.3290}},
        {"three primaries alike", {0.3, 0.6, 0.3, 0.6, 0.3, 0.6, 0.3127, 0.3290}},
        // A fuzzed file's chromaticities, as its floats: green, blue and white alike.
        {"green, blue and white alike",
         {0.7129999995231628, 1.5341512585904128e16, 1.5365221879119872e16, 1.5365221879119872e16,
          1.5365221879119872e16, 1.5365221879119872e16, 1.5365221879119872e16,
          1.5365221879119872e16}},
    };
    for (Case const& t : cases) {
        SCOPED_TRACE(t.what);
        std::feclearexcept(FE_ALL_EXCEPT);
        Matrix3 const m = toRec2020Matrix(t.c);
        EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
        bool finite = true;
        for (double v : m)
            finite = finite && std::isfinite(v);
        EXPECT_FALSE(finite);

        ImageHeader header;
        header.format = FileFormat::openexr;
        header.sampleType = SampleType::float32;
        header.width = header.height = 1;
        header.channels = 3;
        std::vector<float> stored;
        for (double v : t.c)
            stored.push_back(static_cast<float>(v));
        header.metadata.setFloats("chromaticities", stored);
        EXPECT_THROW(inputColourspace(header, "degenerate.exr"), ColourspaceError);
    }
}

TEST(ForeignColourspaceTest, WhiteStaysWhiteWhateverTheWhitePoint) {
    // Any white point is adapted to D65: RGB (1, 1, 1) is white in both spaces.
    for (Chromaticities const& c : {rec709, city}) {
        Matrix3 const m = toRec2020Matrix(c);
        for (std::size_t row = 0; row < 3; ++row)
            EXPECT_NEAR(m[row * 3] + m[row * 3 + 1] + m[row * 3 + 2], 1.0, 1e-9);
    }
    // Without adaptation the D50 white would come out yellowish in D65 terms.
    Matrix3 const unadapted =
        multiply(inverse(rgbToXyz({0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290})),
                 rgbToXyz(city));
    EXPECT_GT(std::fabs(unadapted[6] + unadapted[7] + unadapted[8] - 1.0), 0.1);
}

TEST(ForeignColourspaceTest, PixelsGoIntoRec2020AndBackAlphaUntouched) {
    SharedForeign const space = foreignFromChromaticities(city);
    ImageFile image;
    image.pixels = FloatImage::filled(Rect{0, 0, 3, 1});
    image.pixels.pixels = {Pixel{1.0f, 0.0f, 0.0f, 0.5f}, Pixel{0.2f, 0.2f, 0.2f, 1.0f},
                           Pixel{4.0f, 2.0f, 0.25f, 0.0f}};
    image.alpha = AlphaState::premultiplied;
    std::vector<Pixel> const before = image.pixels.pixels;
    convertToRec2020(image, *space);
    Matrix3 const m = toRec2020Matrix(city);
    EXPECT_NEAR(image.pixels.pixels[0].r, m[0], 1e-6);
    EXPECT_NEAR(image.pixels.pixels[0].g, m[3], 1e-6);
    EXPECT_NEAR(image.pixels.pixels[0].b, m[6], 1e-6);
    EXPECT_NEAR(image.pixels.pixels[1].r, 0.2f, 1e-6);
    convertFromRec2020(image, *space);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(image.pixels.pixels[i].r, before[i].r, 1e-5);
        EXPECT_NEAR(image.pixels.pixels[i].g, before[i].g, 1e-5);
        EXPECT_NEAR(image.pixels.pixels[i].b, before[i].b, 1e-5);
        EXPECT_EQ(image.pixels.pixels[i].a, before[i].a);
    }
    // Held and tagged as an EXR with the same chromaticities.
    EXPECT_TRUE(space->holds(FileFormat::openexr, SampleType::half));
    EXPECT_FALSE(space->holds(FileFormat::png, SampleType::uint16));
    Metadata tags;
    tags.setString("colorInteropID", "lin_rec2020_scene");
    space->tag(tags, FileFormat::openexr);
    EXPECT_FALSE(tags.contains("colorInteropID"));
    std::optional<std::vector<float>> const stored = tags.getFloats("chromaticities");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ((*stored)[i], static_cast<float>(city[i]));
}

} // namespace
} // namespace corvane::tool
