// Which colourspace the tool reports for a file and writes an output in, decided from headers.
#include "tools/colourspace.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvane::tool {
namespace {

// Fills in the format, the sample type and text attributes, leaving the rest of the header at its
// defaults. It takes string values only, so a test that needs a list of floats, such as
// chromaticities, adds it to the returned header afterwards.
ImageHeader header(FileFormat format, SampleType type,
                   std::vector<std::pair<char const*, char const*>> attributes = {}) {
    ImageHeader h;
    h.format = format;
    h.sampleType = type;
    for (auto const& [name, value] : attributes)
        h.metadata.setString(name, value);
    return h;
}

// The cases are chosen in near-identical groups so that a single change in the header explains the
// change in code. A half EXR tagged "Linear" gives 2, the same header with AP1 chromaticities
// gives 5, and a float one with an interop ID gives 4.
TEST(InputColourspaceTest, TagsThenChromaticitiesThenTheFormatsConvention) {
    struct Case {
        ImageHeader header;
        int code;
    };
    // The "Linear" tag stays in place here, so code 5 instead of 2 shows that the chromaticities
    // are consulted even when that tag is present.
    ImageHeader ap1 =
        header(FileFormat::openexr, SampleType::half, {{"oiio:ColorSpace", "Linear"}});
    ap1.metadata.setFloats("chromaticities",
                           {0.713f, 0.293f, 0.165f, 0.830f, 0.128f, 0.044f, 0.32168f, 0.33767f});
    // No colourspace tag at all: the chromaticities alone have to lead to code 6.
    ImageHeader rec2020 = header(FileFormat::openexr, SampleType::float32);
    rec2020.metadata.setFloats("chromaticities",
                               {0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, 0.3127f, 0.3290f});
    // Without tags the sample type can decide, as float TIFF gives 2 and 16-bit TIFF gives 1. A
    // PNG gamma of 2.4 gives 0 and one of 2.2 gives 1, while "Raw" ends at 1, the same as an
    // untagged PNG.
    Case const cases[] = {
        {header(FileFormat::openexr, SampleType::half, {{"oiio:ColorSpace", "Linear"}}), 2},
        {header(FileFormat::openexr, SampleType::float32,
                {{"oiio:ColorSpace", "Linear"}, {"colorInteropID", "acescct_ap1_scene"}}),
         4},
        {ap1, 5},
        {rec2020, 6},
        {header(FileFormat::tiff, SampleType::float32), 2},
        {header(FileFormat::tiff, SampleType::uint16), 1},
        {header(FileFormat::tiff, SampleType::uint8, {{"oiio:ColorSpace", "ACES - ACEScg"}}), 5},
        {header(FileFormat::png, SampleType::uint16), 1},
        {header(FileFormat::png, SampleType::uint8,
                {{"oiio:ColorSpace", "GammaCorrected"}, {"oiio:Gamma", "2.4"}}),
         0},
        {header(FileFormat::png, SampleType::uint8,
                {{"oiio:ColorSpace", "GammaCorrected"}, {"oiio:Gamma", "2.2"}}),
         1},
        {header(FileFormat::jpeg, SampleType::uint8, {{"oiio:ColorSpace", "sRGB"}}), 1},
        {header(FileFormat::dpx, SampleType::uint10), 0},
        {header(FileFormat::dpx, SampleType::uint10, {{"dpx:Transfer", "Linear"}}), 2},
        {header(FileFormat::dpx, SampleType::uint10, {{"oiio:ColorSpace", "Rec709"}}), 0},
        {header(FileFormat::png, SampleType::uint8, {{"oiio:ColorSpace", "Raw"}}), 1},
    };
    // The case number, counted from zero, is what identifies a failing header in the output.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(inputColourspace(cases[i].header, "f").code, cases[i].code) << "case " << i;
}

TEST(InputColourspaceTest, WhatTheSevenCannotExpressIsRefusedWithTheirNames) {
    // Red and green share the point (0.680, 0.320), so the primaries span no triangle, and the
    // white point has y = 0, which cannot be divided by. Such values must lead to an error and not
    // to a nearest match.
    ImageHeader degenerate = header(FileFormat::openexr, SampleType::half);
    degenerate.metadata.setFloats("chromaticities",
                                  {0.680f, 0.320f, 0.680f, 0.320f, 0.150f, 0.060f, 0.3127f, 0.0f});
    // The gamma of 1.8 is the counterpart of the 2.4 and 2.2 accepted in the test above: a gamma
    // is matched to a known encoding, not passed through.
    ImageHeader const refused[] = {
        degenerate,
        header(FileFormat::dpx, SampleType::uint10, {{"oiio:ColorSpace", "KodakLog"}}),
        header(FileFormat::dpx, SampleType::uint10, {{"dpx:Transfer", "Logarithmic"}}),
        header(FileFormat::png, SampleType::uint8,
               {{"oiio:ColorSpace", "GammaCorrected"}, {"oiio:Gamma", "1.8"}}),
        header(FileFormat::tiff, SampleType::float32, {{"oiio:ColorSpace", "ARRI LogC3"}}),
    };
    // A header that is accepted records a failure and the loop goes on, so one run shows which of
    // them got through. An exception of another type is not caught here and fails the test.
    for (ImageHeader const& h : refused) {
        try {
            inputColourspace(h, "shot.exr");
            ADD_FAILURE() << "accepted";
        } catch (ColourspaceError const& e) {
            // The message has to be enough to act on: the file it concerns, the names that can be
            // chosen and the option that takes one.
            std::string const text = e.what();
            EXPECT_NE(text.find("'shot.exr'"), std::string::npos) << text;
            EXPECT_NE(text.find(nativeNameList()), std::string::npos) << text;
            EXPECT_NE(text.find("--input-colourspace"), std::string::npos) << text;
        }
    }
}

TEST(OutputColourspaceTest, TheInputsWhenTheFormatHoldsItElseTheConvention) {
    struct Case {
        FileFormat format;
        SampleType written;
        int input;
        std::optional<int> requested;
        int code;
    };
    // Float EXR and float TIFF turn input 1 into 2, and 16-bit PNG turns input 2 into 1, but PNG
    // keeps input 0. An explicit request overrides this: the same PNG with input 2 gives 6 when 6
    // is requested.
    Case const cases[] = {
        {FileFormat::openexr, SampleType::float32, 2, std::nullopt, 2},
        {FileFormat::openexr, SampleType::half, 5, std::nullopt, 5},
        {FileFormat::png, SampleType::uint16, 2, std::nullopt, 1},
        {FileFormat::jpeg, SampleType::uint8, 5, std::nullopt, 1},
        {FileFormat::dpx, SampleType::uint10, 6, std::nullopt, 0},
        {FileFormat::png, SampleType::uint8, 0, std::nullopt, 0},
        {FileFormat::openexr, SampleType::float32, 1, std::nullopt, 2},
        {FileFormat::tiff, SampleType::float32, 1, std::nullopt, 2},
        {FileFormat::tiff, SampleType::uint16, 4, std::nullopt, 4},
        {FileFormat::openexr, SampleType::float32, 3, std::nullopt, 3},
        {FileFormat::png, SampleType::uint16, 2, 6, 6},
        // The log encodings into every format that records them, as the input.
        {FileFormat::jpeg, SampleType::uint8, 3, std::nullopt, 3},
        {FileFormat::dpx, SampleType::uint10, 4, std::nullopt, 4},
        {FileFormat::tiff, SampleType::uint8, 3, std::nullopt, 3},
        // A format that records no colourspace keeps its convention and says why.
        {FileFormat::hdr, SampleType::float32, 5, std::nullopt, 2},
    };
    for (Case const& c : cases)
        EXPECT_EQ(outputColourspace(c.format, c.written, {c.input, "", nullptr}, c.requested).code,
                  c.code)
            << static_cast<int>(c.format) << " " << c.input;
    // The whole sentence is compared, because it is the user's explanation for an output that
    // differs from the input: ACEScg is code 5, and the table above expects 2 for it.
    EXPECT_EQ(outputColourspace(FileFormat::hdr, SampleType::float32, {5, "", nullptr}, {}).reason,
              "Radiance HDR cannot record ACEScg, the input's; by the convention of float "
              "Radiance HDR");
    // What the tags can say, every code in every format: all but Radiance HDR say all seven.
    for (int code = 0; code < 7; ++code) {
        for (FileFormat format : {FileFormat::openexr, FileFormat::tiff, FileFormat::png,
                                  FileFormat::jpeg, FileFormat::dpx})
            EXPECT_TRUE(recordsColourspace(format, code)) << static_cast<int>(format) << code;
        EXPECT_FALSE(recordsColourspace(FileFormat::hdr, code)) << code;
    }
    // Codes run from 0 to 6, so 7 is the first past the end and must be rejected even by a format
    // that records all seven.
    EXPECT_FALSE(recordsColourspace(FileFormat::tiff, 7));
}

TEST(ConvertColourspaceTest, PremultipliedColoursAreEncodedUnpremultipliedAndPremultipliedBack) {
    ImageFile image;
    image.pixels = FloatImage::filled(Rect{0, 0, 2, 1});
    image.pixels.pixels[0] = Pixel{0.1f, 0.1f, 0.1f, 0.5f}; // linear 0.2 at half coverage
    // Zero alpha cannot be divided out. The check on this pixel's red further down would fail on a
    // NaN, since a NaN compares unequal to zero.
    image.pixels.pixels[1] = Pixel{0.0f, 0.0f, 0.0f, 0.0f};
    image.alpha = AlphaState::premultiplied;
    convertColourspace(image, 2, 1, FileFormat::png);
    // sRGB of 0.2 is 1.055 * 0.2^(1/2.4) - 0.055 = 0.48453; times the alpha 0.5.
    EXPECT_NEAR(image.pixels.pixels[0].r, 0.5 * 0.48453, 2e-5);
    // Alpha is coverage and not colour, so it is compared exactly, without the tolerance the
    // encoded red needs.
    EXPECT_EQ(image.pixels.pixels[0].a, 0.5f);
    EXPECT_EQ(image.pixels.pixels[1].r, 0.0f);
    EXPECT_EQ(image.metadata.getString("oiio:ColorSpace"), "sRGB");
    EXPECT_FALSE(image.metadata.contains("colorInteropID"));
}

} // namespace
} // namespace corvane::tool
