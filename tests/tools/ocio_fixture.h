// What the OpenColorIO tests need from the machine: a real configuration from a Debian package
// (Blender's, in blender-data) and oiiotool (openimageio-tools) to compare against. Tests skip
// with a message naming the missing package when either is absent.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_runner.h"
#include "tools/image_io.h"

namespace corvane::tool::testing {

inline std::string const blenderConfigPath =
    "/usr/share/blender/datafiles/colormanagement/config.ocio";

inline bool haveBlenderConfig() {
    return std::filesystem::exists(blenderConfigPath);
}

// oiiotool from PATH's usual Debian place, or empty.
inline std::string oiiotoolPath() {
    for (char const* p : {"/usr/bin/oiiotool", "/usr/local/bin/oiiotool"})
        if (std::filesystem::exists(p)) return p;
    return {};
}

#define CORVANE_NEED_BLENDER_CONFIG()                                                              \
    if (!::corvane::tool::testing::haveBlenderConfig())                                            \
    GTEST_SKIP() << "Blender's OpenColorIO configuration is absent (Debian: apt install "          \
                    "blender-data)"

#define CORVANE_NEED_OIIOTOOL()                                                                    \
    if (::corvane::tool::testing::oiiotoolPath().empty())                                          \
    GTEST_SKIP() << "oiiotool is absent (Debian: apt install openimageio-tools)"

// A small float picture with every channel on its own geometric ramp from 1/64 to `top`, in the
// order x fastest; the top row has alpha 0.5, premultiplied, the rest alpha 1.
inline FloatImage rampPicture(float top) {
    float const stops = std::log2(top) + 6.0f;
    FloatImage image = FloatImage::filled(Rect{0, 0, 16, 4});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            float const step = static_cast<float>(x + 16 * y) / 63.0f;
            float const a = y == 3 ? 0.5f : 1.0f;
            auto ramp = [&](float offset) {
                return a * std::exp2(-6.0f + stops * std::fmod(step + offset, 1.0f));
            };
            image.at(x, y) = Pixel{ramp(0.0f), ramp(0.37f), ramp(0.71f), a};
        }
    return image;
}

// The largest difference between two pictures of the same size, relative to the larger of 1 and
// the expected value's magnitude, over the colour channels.
inline float largestDifference(FloatImage const& actual, FloatImage const& expected) {
    float worst = 0.0f;
    for (std::size_t i = 0; i < actual.pixels.size() && i < expected.pixels.size(); ++i) {
        Pixel const& a = actual.pixels[i];
        Pixel const& e = expected.pixels[i];
        for (auto [u, v] : {std::pair{a.r, e.r}, std::pair{a.g, e.g}, std::pair{a.b, e.b}}) {
            float const d = std::fabs(u - v) / std::max(1.0f, std::fabs(v));
            worst = std::max(worst, d != d ? 1e30f : d);
        }
    }
    return worst;
}

// Runs oiiotool with the Blender configuration on `input` and the `operation` arguments, and
// reads what it writes (float EXR). Empty on failure, with oiiotool's words in `said`.
inline ImageFile oiiotoolConvert(std::string const& input,
                                 std::vector<std::string> const& operation,
                                 std::string const& folder, std::string& said) {
    std::string const output = folder + "/oiiotool-out.exr";
    std::vector<std::string> args{"--colorconfig", blenderConfigPath, input};
    args.insert(args.end(), operation.begin(), operation.end());
    args.insert(args.end(), {"-d", "float", "-o", output});
    ToolResult const r = runProgram(oiiotoolPath(), args, folder);
    said = r.out + r.err;
    if (r.exitCode != 0 || !std::filesystem::exists(output)) return {};
    ImageFile read = readImage(output);
    std::filesystem::remove(output);
    return read;
}

} // namespace corvane::tool::testing
