// Outputs read back as written: each of the seven colourspaces written by corvane-render into
// each format, then read by the tool's own colourspace rule and by `oiiotool --info -v`, as
// another application would; the stored pixels are those of the same colourspace in float EXR
// within the format's precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "encoding/transfer.h"
#include "scratch_folder.h"
#include "tool_runner.h"
#include "tools/colourspace.h"
#include "tools/image_io.h"

namespace corvane::tool {
namespace {

using testing::ScratchFolder;
using testing::ToolResult;

// oiiotool on the PATH, or nothing.
std::string findOiiotool() {
    char const* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::filesystem::path const candidate = std::filesystem::path(folder) / "oiiotool";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// A smooth linear Rec.709 picture inside the Rec.709 gamut, away from black (where curves are
// steepest) and below 1, so that every colourspace holds it in every format without clipping.
ImageFile source() {
    ImageFile image;
    image.pixels = FloatImage::filled(Rect{0, 0, 64, 32});
    image.displayWindow = image.pixels.bounds;
    for (std::int32_t y = 0; y < 32; ++y)
        for (std::int32_t x = 0; x < 64; ++x) {
            float const u = static_cast<float>(x) / 63.0f;
            float const v = static_cast<float>(y) / 31.0f;
            image.pixels.at(x, y) =
                Pixel{0.05f + 0.85f * u, 0.05f + 0.85f * v, 0.5f - 0.45f * u, 1.0f};
        }
    return image;
}

// What each colourspace is called where readers look for it.
struct Expected {
    int code;
    char const* interop;      // an EXR's colorInteropID
    char const* primary;      // the first of an EXR's chromaticities, when they are written
    char const* profile;      // the ICC profile's description in TIFF, PNG and JPEG
    char const* transfer;     // DPX
    char const* colorimetric; // DPX
};

constexpr Expected expectations[] = {
    {0, "g24_rec709_display", nullptr, "Rec.709, Rec.1886 gamma 2.4", "ITU-R 709-4", "ITU-R 709-4"},
    {1, "srgb_rec709_display", nullptr, "sRGB IEC61966-2.1", "User defined", "ITU-R 709-4"},
    {2, "lin_rec709_scene", nullptr, "Linear Rec.709 (sRGB primaries)", "Linear", "ITU-R 709-4"},
    {3, "davinci_intermediate_widegamut", "0.8,", "DaVinci Intermediate, DaVinci Wide Gamut",
     "Logarithmic", "User defined"},
    {4, "ACEScct", "0.713,", "ACEScct (AP1)", "Logarithmic", "User defined"},
    {5, "lin_ap1_scene", "0.713,", "ACEScg (linear AP1)", "Linear", "User defined"},
    {6, "lin_rec2020_scene", "0.708,", "Linear Rec.2020", "Linear", "User defined"},
};

struct Format {
    char const* name; // in test names and the table
    char const* extension;
    char const* depth; // --depth, or nullptr for the format's default
    double precision;  // the largest difference from the float values, in code units of 0..1
    bool clamps;       // whether it holds only 0 to 1
};

// Half a code step for the integer formats. A JPEG is compared with the JPEG oiiotool makes of
// the same float values at the same quality: both compress alike, up to a code of rounding on
// either side of the compression.
constexpr Format formats[] = {
    {"exr", "exr", nullptr, 0.0, false},         {"tif16", "tif", nullptr, 0.5 / 65535.0, true},
    {"tiffloat", "tif", "float", 0.0, false},    {"png16", "png", nullptr, 0.5 / 65535.0, true},
    {"jpg8", "jpg", nullptr, 2.0 / 255.0, true}, {"dpx10", "dpx", nullptr, 0.5 / 1023.0, true},
};
constexpr Format const& floatExr = formats[0];

// Test names and failure messages show a format by its name.
void PrintTo(Format const& format, std::ostream* os) {
    *os << format.name;
}

std::vector<std::string> tagsSaid(std::string const& extension, Expected const& e) {
    std::string const ext = extension;
    if (ext == "exr") {
        std::vector<std::string> tags{std::string("colorInteropID: \"") + e.interop + "\""};
        if (e.primary) tags.push_back(std::string("chromaticities: ") + e.primary);
        return tags;
    }
    if (ext == "dpx")
        return {std::string("dpx:Transfer: \"") + e.transfer + "\"",
                std::string("dpx:Colorimetric: \"") + e.colorimetric + "\""};
    return {std::string("ICCProfile:profile_description: \"") + e.profile + "\""};
}

class RoundTripTest : public ::testing::TestWithParam<Format> {
protected:
    static void SetUpTestSuite() {
        folder = std::make_unique<ScratchFolder>();
        writeImage(folder->file("in.exr"), source());
        // The float EXR of each colourspace, which the other formats are compared with.
        for (Expected const& e : expectations)
            ASSERT_EQ(write(e.code, floatExr).exitCode, 0);
    }
    static void TearDownTestSuite() { folder.reset(); }

    static ToolResult write(int code, Format const& format) {
        std::vector<std::string> args{"--bundle", CORVANE_BUNDLE_PATH,    "--quiet",       "--set",
                                      "mix=0",    "--output-colourspace", nativeName(code)};
        if (format.depth) args.insert(args.end(), {"--depth", format.depth});
        args.insert(args.end(), {folder->file("in.exr"), pathOf(code, format)});
        return testing::runProgram(CORVANE_RENDER_PATH, args, folder->path().string());
    }
    static std::string pathOf(int code, Format const& format) {
        return folder->file(std::string(nativeName(code)) + "." + format.name + "." +
                            format.extension);
    }

    static std::unique_ptr<ScratchFolder> folder;
};

std::unique_ptr<ScratchFolder> RoundTripTest::folder;

TEST_P(RoundTripTest, EachOfTheSevenColourspacesReadsBackAsWritten) {
    Format const& f = GetParam();
    std::string const ext = f.extension;
    std::vector<std::string> paths;
    for (Expected const& e : expectations) {
        std::string const path = pathOf(e.code, f);
        paths.push_back(path);
        if (std::string(f.name) != floatExr.name) {
            ToolResult const r = write(e.code, f);
            ASSERT_EQ(r.exitCode, 0) << path << ": " << r.err;
        }
    }
    // What another application reads, one section of oiiotool's listing per file.
    std::string const oiiotool = findOiiotool();
    std::string listing;
    if (!oiiotool.empty()) {
        std::vector<std::string> args{"--info", "-v"};
        args.insert(args.end(), paths.begin(), paths.end());
        ToolResult const info = testing::runProgram(oiiotool, args, folder->path().string());
        ASSERT_EQ(info.exitCode, 0) << info.err;
        listing = info.out;
    }
    std::string row = f.name;
    for (std::size_t k = 0; k < std::size(expectations); ++k) {
        Expected const& e = expectations[k];
        std::string const& path = paths[k];

        // The tool's own reading.
        ColourspaceChoice const read = inputColourspace(readHeader(path), path);
        EXPECT_EQ(read.code, e.code)
            << path << " reads as " << nativeName(read.code) << " (" << read.reason << ")";
        EXPECT_FALSE(read.foreign) << path;

        // The same pixels as the float EXR of the same colourspace (or oiiotool's JPEG of it),
        // within precision; the integer formats hold 0 to 1.
        ImageFile const written = readImage(path);
        std::string reference = pathOf(e.code, floatExr);
        if (ext == "jpg") {
            if (oiiotool.empty()) continue;
            std::string const made =
                folder->file(std::string("oiiotool-") + nativeName(e.code) + ".jpg");
            ToolResult const r = testing::runProgram(
                oiiotool, {reference, "-d", "uint8", "--compression", "jpeg:95", "-o", made},
                folder->path().string());
            ASSERT_EQ(r.exitCode, 0) << r.err;
            reference = made;
        }
        ImageFile const exact = readImage(reference);
        ASSERT_EQ(written.pixels.pixels.size(), exact.pixels.pixels.size()) << path;
        double worst = 0.0;
        for (std::size_t i = 0; i < exact.pixels.pixels.size(); ++i) {
            Pixel const& a = written.pixels.pixels[i];
            Pixel const& b = exact.pixels.pixels[i];
            for (auto [got, want] : {std::pair{a.r, b.r}, {a.g, b.g}, {a.b, b.b}}) {
                double const held = f.clamps ? std::clamp(static_cast<double>(want), 0.0, 1.0)
                                             : static_cast<double>(want);
                worst = std::max(worst, std::fabs(static_cast<double>(got) - held));
            }
        }
        EXPECT_LE(worst, f.precision + 1e-7) << path;
        if (std::string(f.name) == floatExr.name) {
            // The float EXR itself decodes back to the light it was written from.
            ImageFile light = readImage(path);
            convertColourspace(light, e.code, encodingLinearRec709, FileFormat::openexr);
            ImageFile const original = source();
            double drift = 0.0;
            for (std::size_t i = 0; i < original.pixels.pixels.size(); ++i) {
                Pixel const& a = light.pixels.pixels[i];
                Pixel const& b = original.pixels.pixels[i];
                for (auto [got, want] : {std::pair{a.r, b.r}, {a.g, b.g}, {a.b, b.b}})
                    drift = std::max(drift, std::fabs(static_cast<double>(got - want)));
            }
            EXPECT_LT(drift, 2e-5) << path;
        }

        std::string said = "(no oiiotool)";
        if (!oiiotool.empty()) {
            std::size_t const start = listing.find("Reading " + path + "\n");
            ASSERT_NE(start, std::string::npos) << listing;
            std::size_t const end = listing.find("Reading ", start + 1);
            std::string const section = listing.substr(start, end - start);
            said.clear();
            for (std::string const& tag : tagsSaid(ext, e)) {
                EXPECT_NE(section.find(tag), std::string::npos) << path << " lacks " << tag << ":\n"
                                                                << section;
                said += (said.empty() ? "" : " ") + tag;
            }
        }
        char worstText[32];
        std::snprintf(worstText, sizeof worstText, "%.2g", worst);
        row += " | " + std::string(nativeName(read.code)) + "; " + said + "; " + worstText;
    }
    std::cout << "format | the tool's reading; oiiotool's tags; largest difference\n"
              << row << "\n";
    if (oiiotool.empty()) GTEST_SKIP() << "oiiotool is not installed: its readings were skipped";
}

// Without --output-colourspace an output keeps the input's encoding where the format records
// it, and reads back as it: a DPX read by its convention (Rec.1886) into TIFF and JPEG, and
// TIFF, JPEG and DPX in each log encoding into another of the three. Before the outputs carried
// their encoding's tags these read back as sRGB or as their format's convention.
TEST(AsTheInputTest, AnOutputInTheInputsEncodingReadsBackAsIt) {
    ScratchFolder folder;
    writeImage(folder.file("in.exr"), source());
    auto tool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--bundle", CORVANE_BUNDLE_PATH, "--set", "mix=0"});
        return testing::runProgram(CORVANE_RENDER_PATH, args, folder.path().string());
    };
    // The inputs: a DPX with no colour fields at all, and the log encodings as given.
    ImageFile plain = readImage(folder.file("in.exr"));
    convertColourspace(plain, encodingLinearRec709, encodingRec709Gamma24, FileFormat::dpx);
    for (char const* tag : {"dpx:Transfer", "dpx:Colorimetric", "ImageDescription"})
        plain.metadata.remove(tag);
    writeImage(folder.file("plain.dpx"), plain, SampleType::uint10);
    struct Case {
        std::string input;
        int code;
        std::string output;
    };
    std::vector<Case> cases{{"plain.dpx", encodingRec709Gamma24, "tif"},
                            {"plain.dpx", encodingRec709Gamma24, "jpg"}};
    for (int code : {encodingAcescct, encodingDavinciIntermediate}) {
        for (auto [in, out] : {std::pair{"tif", "jpg"}, {"jpg", "dpx"}, {"dpx", "tif"}}) {
            std::string const name = std::string(nativeName(code)) + "." + in;
            ToolResult const made = tool({"--quiet", "--output-colourspace", nativeName(code),
                                          folder.file("in.exr"), folder.file(name)});
            ASSERT_EQ(made.exitCode, 0) << made.err;
            cases.push_back({name, code, out});
        }
    }
    for (Case const& c : cases) {
        std::string const input = folder.file(c.input);
        std::string const output = folder.file(c.input + "." + c.output);
        ToolResult const r = tool({input, output});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string const said =
            std::string("writing '") + output + "' as " + nativeName(c.code) + " (as the input)";
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        ColourspaceChoice const read = inputColourspace(readHeader(output), output);
        EXPECT_EQ(read.code, c.code) << output << " reads back " << read.reason;
        // The codes are the input's: within half a code of the coarser of the two formats; with
        // a JPEG, whose chroma subsampling moves single codes of a colour ramp by up to a few
        // percent, on average over each channel within a code of 255 (another encoding's curve
        // moves them by several).
        ImageFile const a = readImage(input);
        ImageFile const b = readImage(output);
        ASSERT_EQ(a.pixels.pixels.size(), b.pixels.pixels.size());
        bool const jpeg = c.output == "jpg" || c.input.ends_with("jpg");
        double worst = 0.0;
        double sum[3] = {0.0, 0.0, 0.0};
        for (std::size_t i = 0; i < a.pixels.pixels.size(); ++i) {
            Pixel const& p = a.pixels.pixels[i];
            Pixel const& q = b.pixels.pixels[i];
            double const d[3] = {static_cast<double>(q.r) - p.r, static_cast<double>(q.g) - p.g,
                                 static_cast<double>(q.b) - p.b};
            for (int k = 0; k < 3; ++k) {
                worst = std::max(worst, std::fabs(d[k]));
                sum[k] += d[k];
            }
        }
        if (jpeg) {
            for (double total : sum)
                EXPECT_LE(std::fabs(total) / static_cast<double>(a.pixels.pixels.size()),
                          1.0 / 255.0)
                    << output;
        } else {
            EXPECT_LE(worst, 0.5 / 1023.0 + 0.5 / 65535.0) << output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest, ::testing::ValuesIn(formats),
                         [](::testing::TestParamInfo<Format> const& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace corvane::tool
