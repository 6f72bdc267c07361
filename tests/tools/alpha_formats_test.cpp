// How each format with alpha stores unassociated and premultiplied colour, and that a picture
// passed from one such format to another and back keeps its colour.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "tool_runner.h"
#include "tools/image_io.h"

namespace corvane::tool {
namespace {

using testing::ScratchFolder;

// Unassociated colour with alphas whose products and quotients are exact in float (powers of
// two, and 0), six pixels so that 10-bit DPX packs the samples into whole words.
std::vector<Pixel> const straight{
    {0.8f, 0.4f, 0.2f, 0.5f}, {0.6f, 0.3f, 0.9f, 0.25f},  {1.0f, 0.5f, 0.0f, 1.0f},
    {0.7f, 0.1f, 0.5f, 0.0f}, {0.9f, 0.7f, 0.3f, 0.125f}, {0.2f, 0.6f, 1.0f, 0.5f},
};

ImageFile picture(std::vector<Pixel> const& pixels, AlphaState alpha) {
    ImageFile file;
    file.pixels = FloatImage::filled(Rect{0, 0, static_cast<std::int32_t>(pixels.size()), 1});
    file.pixels.pixels = pixels;
    file.displayWindow = file.pixels.bounds;
    file.alpha = alpha;
    return file;
}

float code(float v, double maxCode) {
    return static_cast<float>(std::floor(static_cast<double>(v) * maxCode + 0.5) / maxCode);
}

TEST(AlphaFormatsTest, EachFormatStoresColourAsItsConventionSays) {
    std::vector<Pixel> premultiplied = straight;
    for (Pixel& p : premultiplied)
        p = Pixel{p.r * p.a, p.g * p.a, p.b * p.a, p.a};
    // What reading the file gives for each sample c (unassociated) at alpha a: EXR and DPX hold
    // c * a, read as premultiplied; TIFF records either state; PNG holds c, premultiplied
    // colour divided by alpha on the way in (colour 0 stays 0 at alpha 0).
    struct Case {
        char const* name;
        SampleType type;
        AlphaState written;
        AlphaState read;
        bool multiplied; // the colour read is c * a
        double maxCode;  // 0: float
    };
    Case const cases[] = {
        {"u.exr", SampleType::float32, AlphaState::unpremultiplied, AlphaState::premultiplied, true,
         0},
        {"p.exr", SampleType::float32, AlphaState::premultiplied, AlphaState::premultiplied, true,
         0},
        {"u.dpx", SampleType::uint10, AlphaState::unpremultiplied, AlphaState::premultiplied, true,
         1023},
        {"p.dpx", SampleType::uint10, AlphaState::premultiplied, AlphaState::premultiplied, true,
         1023},
        {"u.tif", SampleType::uint16, AlphaState::unpremultiplied, AlphaState::unpremultiplied,
         false, 65535},
        {"p.tif", SampleType::uint16, AlphaState::premultiplied, AlphaState::premultiplied, true,
         65535},
        {"u.png", SampleType::uint16, AlphaState::unpremultiplied, AlphaState::unpremultiplied,
         false, 65535},
        {"p.png", SampleType::uint16, AlphaState::premultiplied, AlphaState::unpremultiplied, false,
         65535},
    };
    ScratchFolder folder;
    for (Case const& c : cases) {
        std::string const path = folder.file(c.name);
        bool const fromPremultiplied = c.written == AlphaState::premultiplied;
        writeImage(path, picture(fromPremultiplied ? premultiplied : straight, c.written), c.type);
        ImageFile const back = readImage(path);
        EXPECT_EQ(back.alpha, c.read) << c.name;
        ASSERT_EQ(back.pixels.pixels.size(), straight.size()) << c.name;
        for (std::size_t i = 0; i < straight.size(); ++i) {
            Pixel const& s = straight[i];
            // Colour lost at alpha 0 in a premultiplied source stays 0 after the division.
            bool const lost = fromPremultiplied && s.a == 0.0f;
            auto expected = [&](float v) {
                float const stored = c.multiplied || lost ? v * s.a : v;
                return c.maxCode == 0 ? stored : code(stored, c.maxCode);
            };
            Pixel const& p = back.pixels.pixels[i];
            float const tolerance = c.maxCode == 0 ? 0.0f : 1e-6f;
            EXPECT_NEAR(p.r, expected(s.r), tolerance) << c.name << " pixel " << i;
            EXPECT_NEAR(p.g, expected(s.g), tolerance) << c.name << " pixel " << i;
            EXPECT_NEAR(p.b, expected(s.b), tolerance) << c.name << " pixel " << i;
            EXPECT_NEAR(p.a, c.maxCode == 0 ? s.a : code(s.a, c.maxCode), tolerance)
                << c.name << " pixel " << i;
        }
    }
}

// 16-bit codes with their alphas, among them alpha 0 and 1, pseudo-random; 960 samples, so that
// 10-bit DPX packs them into whole words.
ImageFile sixteenBitCodes() {
    std::vector<Pixel> pixels;
    std::uint32_t state = 77u;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 16) / 65535.0f;
    };
    for (int i = 0; i < 240; ++i) {
        float const a = i % 16 == 0 ? 0.0f : i % 16 == 1 ? 1.0f : next();
        float const r = next();
        float const g = next();
        float const b = next();
        pixels.push_back(Pixel{r, g, b, a});
    }
    return picture(pixels, AlphaState::unpremultiplied);
}

TEST(AlphaFormatsTest, AnUnassociatedPictureThroughEachFormatWithAlphaComesBackToItsCodes) {
    // PNG -> X -> PNG. Through float EXR and through TIFF every code comes back: c * a / a is
    // within an ulp of c, far inside half a 16-bit step, and TIFF keeps c. Through 10-bit DPX
    // the colour is round(c * a * 1023) / 1023 over the 10-bit alpha (within a code for the
    // division in float). At alpha 0 (in the file) a premultiplied file keeps no colour: 0.
    ScratchFolder folder;
    ImageFile const source = sixteenBitCodes();
    std::string const first = folder.file("in.png");
    writeImage(first, source, SampleType::uint16);
    ImageFile const in = readImage(first);
    struct Case {
        char const* middle;
        SampleType type;
        bool premultiplied;
    };
    Case const cases[] = {{"mid.exr", SampleType::float32, true},
                          {"mid.tif", SampleType::uint16, false},
                          {"mid.dpx", SampleType::uint10, true}};
    for (Case const& c : cases) {
        writeImage(folder.file(c.middle), in, c.type);
        std::string const last = folder.file("out.png");
        writeImage(last, readImage(folder.file(c.middle)), SampleType::uint16);
        ImageFile const out = readImage(last);
        ASSERT_EQ(out.pixels.pixels.size(), source.pixels.pixels.size());
        bool const tenBit = c.type == SampleType::uint10;
        for (std::size_t i = 0; i < source.pixels.pixels.size(); ++i) {
            Pixel const& s = source.pixels.pixels[i];
            Pixel const& o = out.pixels.pixels[i];
            double const alpha = tenBit ? std::floor(double(s.a) * 1023 + 0.5) / 1023 : s.a;
            auto expected = [&](float v) -> double {
                if (!c.premultiplied) return v;
                if (alpha == 0.0) return 0.0;
                if (!tenBit) return v;
                double const stored = std::floor(double(v) * double(s.a) * 1023 + 0.5) / 1023;
                return std::min(1.0, stored / alpha);
            };
            float const sv[3] = {s.r, s.g, s.b};
            float const ov[3] = {o.r, o.g, o.b};
            for (int k = 0; k < 3; ++k)
                EXPECT_LE(std::labs(std::lround(double(ov[k]) * 65535.0) -
                                    std::lround(expected(sv[k]) * 65535.0)),
                          tenBit ? 1 : 0)
                    << c.middle << " pixel " << i << " channel " << k << ": alpha " << s.a;
            EXPECT_EQ(std::lround(double(o.a) * 65535.0), std::lround(alpha * 65535.0))
                << c.middle << " pixel " << i;
        }
    }
}

TEST(AlphaFormatsTest, TheToolWritesAnUnassociatedPngIntoExrPremultipliedAndBackAsItWas) {
    // Passed through unchanged (mix 0): in the EXR each scene-linear colour of at most 1 is
    // multiplied by its alpha, so none exceeds it (the tool before wrote them as they were); back
    // in a PNG each code is the input's, to within a code for the colour conversions there and back
    // in float, and 0 at alpha 0.
    ScratchFolder folder;
    ImageFile const source = sixteenBitCodes();
    writeImage(folder.file("in.png"), source, SampleType::uint16);
    auto render = [&](std::string const& in, std::string const& out) {
        testing::ToolResult const r =
            testing::runProgram(CORVANE_RENDER_PATH,
                                {"--bundle", CORVANE_BUNDLE_PATH, "--quiet", "--set", "mix=0",
                                 folder.file(in), folder.file(out)},
                                folder.path().string());
        ASSERT_EQ(r.exitCode, 0) << r.err;
    };
    render("in.png", "mid.exr");
    render("mid.exr", "out.png");
    ImageFile const mid = readImage(folder.file("mid.exr"));
    std::size_t above = 0;
    for (Pixel const& p : mid.pixels.pixels) {
        float const most = p.a * (1.0f + 1e-6f); // the conversions' rounding at colour 1
        above += p.r > most || p.g > most || p.b > most ? 1 : 0;
    }
    EXPECT_EQ(above, 0u) << "pixels with colour above alpha, of " << mid.pixels.pixels.size();
    ImageFile const out = readImage(folder.file("out.png"));
    ASSERT_EQ(out.pixels.pixels.size(), source.pixels.pixels.size());
    for (std::size_t i = 0; i < source.pixels.pixels.size(); ++i) {
        Pixel const& s = source.pixels.pixels[i];
        Pixel const& o = out.pixels.pixels[i];
        float const sv[3] = {s.r, s.g, s.b};
        float const ov[3] = {o.r, o.g, o.b};
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(std::labs(std::lround(double(ov[k]) * 65535.0) -
                                std::lround((s.a == 0.0f ? 0.0 : double(sv[k])) * 65535.0)),
                      1)
                << "pixel " << i << " channel " << k << ": alpha " << s.a;
        EXPECT_EQ(std::lround(double(o.a) * 65535.0), std::lround(double(s.a) * 65535.0))
            << "pixel " << i;
    }
}

} // namespace
} // namespace corvane::tool
