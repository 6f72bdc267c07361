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
    char const* extension;
    double precision; // the largest difference from the float values, in code units of 0..1
};

// Half a code step for the integer formats. A JPEG is compared with the JPEG oiiotool makes of
// the same float values at the same quality: both compress alike, up to a code of rounding on
// either side of the compression.
constexpr Format formats[] = {
    {"exr", 0.0},         {"tif", 0.5 / 65535.0}, {"png", 0.5 / 65535.0},
    {"jpg", 2.0 / 255.0}, {"dpx", 0.5 / 1023.0},
};

// Test names and failure messages show a format by its extension.
void PrintTo(Format const& format, std::ostream* os) {
    *os << format.extension;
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
            ASSERT_EQ(write(e.code, "exr").exitCode, 0);
    }
    static void TearDownTestSuite() { folder.reset(); }

    static ToolResult write(int code, std::string const& extension) {
        return testing::runProgram(CORVANE_RENDER_PATH,
                                   {"--bundle", CORVANE_BUNDLE_PATH, "--quiet", "--set", "mix=0",
                                    "--output-colourspace", nativeName(code),
                                    folder->file("in.exr"), pathOf(code, extension)},
                                   folder->path().string());
    }
    static std::string pathOf(int code, std::string const& extension) {
        return folder->file(std::string(nativeName(code)) + "." + extension);
    }

    static std::unique_ptr<ScratchFolder> folder;
};

std::unique_ptr<ScratchFolder> RoundTripTest::folder;

TEST_P(RoundTripTest, EachOfTheSevenColourspacesReadsBackAsWritten) {
    Format const& f = GetParam();
    std::string const ext = f.extension;
    std::vector<std::string> paths;
    for (Expected const& e : expectations) {
        std::string const path = pathOf(e.code, ext);
        paths.push_back(path);
        if (ext != "exr") {
            ToolResult const r = write(e.code, ext);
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
    std::string row = ext;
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
        std::string reference = pathOf(e.code, "exr");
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
                double const held = ext == "exr" ? static_cast<double>(want)
                                                 : std::clamp(static_cast<double>(want), 0.0, 1.0);
                worst = std::max(worst, std::fabs(static_cast<double>(got) - held));
            }
        }
        EXPECT_LE(worst, f.precision + 1e-7) << path;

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

INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest, ::testing::ValuesIn(formats),
                         [](::testing::TestParamInfo<Format> const& param) {
                             return std::string(param.param.extension);
                         });

} // namespace
} // namespace corvane::tool
