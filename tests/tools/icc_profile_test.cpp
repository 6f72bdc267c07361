// ICC profiles: the native encodings' own profiles, other profiles of the same encodings, and a
// foreign profile (Adobe RGB (1998)) converted through linear Rec.2020.
#include "tools/icc_profile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>

#include "encoding/transfer.h"

namespace corvane::tool {
namespace {

constexpr Chromaticities rec709{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
constexpr Chromaticities ap1{0.713, 0.293, 0.165, 0.830, 0.128, 0.044, 0.32168, 0.33767};
// Adobe RGB (1998): its primaries, D65 and the gamma 563/256.
constexpr Chromaticities adobe{0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.3290};
constexpr double adobeGamma = 563.0 / 256.0;

TEST(IccProfileTest, EachNativeProfileReadsBackAsItsOwnEncoding) {
    for (int code = 0; code < encodingCount; ++code) {
        IccReading const reading = readIccProfile(nativeIccProfile(code));
        ASSERT_TRUE(reading.native) << code;
        EXPECT_EQ(*reading.native, code);
        EXPECT_FALSE(reading.foreign);
    }
    // Profiles of the same encodings built apart from the tool's are recognised too.
    struct Case {
        Chromaticities c;
        double gamma;
        int code;
    };
    Case const cases[] = {{rec709, 2.4, encodingRec709Gamma24},
                          {rec709, 1.0, encodingLinearRec709},
                          {ap1, 1.0, encodingAcescg}};
    for (Case const& c : cases) {
        IccReading const reading = readIccProfile(matrixCurveProfile(c.c, c.gamma, "elsewhere"));
        EXPECT_EQ(reading.native, c.code) << c.code;
        EXPECT_EQ(reading.name, "elsewhere");
    }
}

TEST(IccProfileTest, AdobeRgbConvertsThroughRec2020AsItsPrimariesAndCurveSay) {
    IccReading const reading =
        readIccProfile(matrixCurveProfile(adobe, adobeGamma, "Adobe RGB (1998)"));
    EXPECT_FALSE(reading.native);
    ASSERT_TRUE(reading.foreign);
    EXPECT_EQ(reading.foreign->description, "the ICC profile \"Adobe RGB (1998)\"");
    // Lindbloom's Adobe RGB (1998) and ITU-R BT.2020 RGB to XYZ matrices, both D65.
    Matrix3 const adobeToXyz{0.5767309, 0.1855540, 0.1881852, 0.2973769, 0.6273491,
                             0.0752741, 0.0270343, 0.0706872, 0.9911085};
    Matrix3 const rec2020ToXyz{0.6369580, 0.1446169, 0.1688810, 0.2627002, 0.6779981,
                               0.0593017, 0.0000000, 0.0280727, 1.0609851};
    Matrix3 const m = multiply(inverse(rec2020ToXyz), adobeToXyz);
    std::vector<Pixel> pixels{{1.0f, 0.0f, 0.0f, 0.25f},
                              {0.0f, 0.5f, 0.0f, 1.0f},
                              {0.5f, 0.5f, 0.5f, 1.0f},
                              {0.2f, 0.7f, 0.9f, 0.0f}};
    std::vector<Pixel> const codes = pixels;
    reading.foreign->toRec2020(pixels.data(), pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        double const lin[3] = {std::pow(codes[i].r, adobeGamma), std::pow(codes[i].g, adobeGamma),
                               std::pow(codes[i].b, adobeGamma)};
        float const got[3] = {pixels[i].r, pixels[i].g, pixels[i].b};
        for (std::size_t row = 0; row < 3; ++row) {
            double const want =
                m[row * 3] * lin[0] + m[row * 3 + 1] * lin[1] + m[row * 3 + 2] * lin[2];
            EXPECT_NEAR(got[row], want, 1e-3) << "pixel " << i << " channel " << row;
        }
        EXPECT_EQ(pixels[i].a, codes[i].a);
    }
    // Back again: the same light within float precision (compared as light, since the curve's
    // slope near black makes a float rounding of light a large step in code).
    reading.foreign->fromRec2020(pixels.data(), pixels.size());
    auto light = [](float code) { return std::pow(static_cast<double>(code), adobeGamma); };
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        EXPECT_NEAR(light(pixels[i].r), light(codes[i].r), 1e-6) << i;
        EXPECT_NEAR(light(pixels[i].g), light(codes[i].g), 1e-6) << i;
        EXPECT_NEAR(light(pixels[i].b), light(codes[i].b), 1e-6) << i;
    }
    // The frames of a sequence share one conversion (and its tables) for the same profile.
    EXPECT_EQ(readIccProfile(matrixCurveProfile(adobe, adobeGamma, "Adobe RGB (1998)")).foreign,
              reading.foreign);
    // It holds and tags integer TIFF, PNG and JPEG with its own bytes.
    EXPECT_TRUE(reading.foreign->holds(FileFormat::jpeg, SampleType::uint8));
    EXPECT_TRUE(reading.foreign->holds(FileFormat::png, SampleType::uint16));
    EXPECT_FALSE(reading.foreign->holds(FileFormat::openexr, SampleType::float32));
    EXPECT_FALSE(reading.foreign->holds(FileFormat::dpx, SampleType::uint10));
    Metadata tags;
    reading.foreign->tag(tags, FileFormat::png);
    EXPECT_EQ(tags.getBytes("ICCProfile"),
              matrixCurveProfile(adobe, adobeGamma, "Adobe RGB (1998)"));
    EXPECT_NE(tags.getString("oiio:ColorSpace"), "sRGB");
}

TEST(IccProfileTest, BytesThatAreNoProfileAreRefusedAndProfilesOfOtherDataDoNotApply) {
    std::vector<std::uint8_t> const garbage(400, 7);
    EXPECT_THROW(readIccProfile(garbage), IccProfileError);
    EXPECT_THROW(readIccProfile({}), IccProfileError);
    // A Lab profile (as a CMYK one, it describes data the pixels are no longer in).
    cmsHPROFILE const lab = cmsCreateLab4Profile(nullptr);
    cmsUInt32Number size = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(lab, nullptr, &size));
    std::vector<std::uint8_t> bytes(size);
    ASSERT_TRUE(cmsSaveProfileToMem(lab, bytes.data(), &size));
    cmsCloseProfile(lab);
    IccReading const reading = readIccProfile(bytes);
    EXPECT_FALSE(reading.native);
    EXPECT_FALSE(reading.foreign);
    EXPECT_NE(reading.unused.find("does not apply"), std::string::npos) << reading.unused;
}

// The data colour space field (bytes 16 to 19) holds a signature no Little CMS enumerator names
// (a fuzzed file's "\xacGn "): the profile does not apply, and the value is never held as the
// enumeration (which the undefined-behaviour sanitizer reports).
TEST(IccProfileTest, AProfileOfAnUnknownColourSpaceDoesNotApply) {
    std::vector<std::uint8_t> bytes = nativeIccProfile(1);
    ASSERT_GT(bytes.size(), 20u);
    bytes[16] = 0xac;
    bytes[17] = 'G';
    bytes[18] = 'n';
    bytes[19] = ' ';
    IccReading const reading = readIccProfile(bytes);
    EXPECT_FALSE(reading.native);
    EXPECT_FALSE(reading.foreign);
    EXPECT_NE(reading.unused.find("does not apply"), std::string::npos) << reading.unused;
}

TEST(IccProfileTest, AGreyProfileGivesEqualChannelsOfItsLight) {
    IccReading const reading = readIccProfile(greyCurveProfile(2.0, "Grey gamma 2"));
    ASSERT_TRUE(reading.foreign);
    EXPECT_FALSE(reading.foreign->holds(FileFormat::png, SampleType::uint16));
    std::vector<Pixel> pixels{{0.5f, 0.5f, 0.5f, 1.0f}, {0.9f, 0.9f, 0.9f, 0.5f}};
    reading.foreign->toRec2020(pixels.data(), pixels.size());
    for (auto [p, code] : {std::pair{pixels[0], 0.5}, {pixels[1], 0.9}}) {
        // A profile stores the white adaptation as s15Fixed16 numbers: light to about 1e-4.
        EXPECT_NEAR(p.r, code * code, 3e-4);
        EXPECT_NEAR(p.g, code * code, 3e-4);
        EXPECT_NEAR(p.b, code * code, 3e-4);
    }
    EXPECT_EQ(pixels[1].a, 0.5f);
}

TEST(IccProfileTest, AMatrixCurveProfileConvertsAsLittleCmsItselfDoes) {
    std::vector<std::uint8_t> const adobeBytes =
        matrixCurveProfile(adobe, adobeGamma, "Adobe RGB (1998)");
    IccReading const reading = readIccProfile(adobeBytes);
    ASSERT_TRUE(reading.foreign);
    // Little CMS's own float transform between the same two profiles.
    std::vector<std::uint8_t> const& wideBytes = nativeIccProfile(encodingLinearRec2020);
    cmsHPROFILE const from =
        cmsOpenProfileFromMem(adobeBytes.data(), static_cast<cmsUInt32Number>(adobeBytes.size()));
    cmsHPROFILE const to =
        cmsOpenProfileFromMem(wideBytes.data(), static_cast<cmsUInt32Number>(wideBytes.size()));
    cmsHTRANSFORM const forward =
        cmsCreateTransform(from, TYPE_RGB_FLT, to, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM const backward =
        cmsCreateTransform(to, TYPE_RGB_FLT, from, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_TRUE(forward && backward);
    double worstIn = 0.0;
    double worstOut = 0.0;
    for (int r = 0; r <= 16; ++r)
        for (int g = 0; g <= 16; ++g)
            for (int b = 0; b <= 16; ++b) {
                float const code[3] = {static_cast<float>(r) / 16.0f, static_cast<float>(g) / 16.0f,
                                       static_cast<float>(b) / 16.0f};
                float light[3];
                cmsDoTransform(forward, code, light, 1);
                Pixel p{code[0], code[1], code[2], 1.0f};
                reading.foreign->toRec2020(&p, 1);
                for (int c = 0; c < 3; ++c)
                    worstIn =
                        std::max(worstIn, std::fabs(static_cast<double>((&p.r)[c] - light[c])));
                float back[3];
                cmsDoTransform(backward, light, back, 1);
                Pixel q{light[0], light[1], light[2], 1.0f};
                reading.foreign->fromRec2020(&q, 1);
                // Compared as light: near black, where the curve is steepest, a float rounding
                // of light is a large step in code.
                auto lightOf = [](float v) {
                    return std::copysign(std::pow(std::fabs(static_cast<double>(v)), adobeGamma),
                                         static_cast<double>(v));
                };
                for (int c = 0; c < 3; ++c)
                    worstOut = std::max(worstOut, std::fabs(lightOf((&q.r)[c]) - lightOf(back[c])));
            }
    cmsDeleteTransform(forward);
    cmsDeleteTransform(backward);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    // The same light within float rounding both ways.
    EXPECT_LT(worstIn, 2e-6);
    EXPECT_LT(worstOut, 2e-6);
}

} // namespace
} // namespace corvane::tool
