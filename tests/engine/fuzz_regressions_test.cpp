// Inputs the fuzzers in fuzz/ found to fail, kept so the faults stay fixed.
#include "engine/plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "base/finite.h"
#include "fuzz/render_small.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace corvane {
namespace {

// A sigma far wider than the reach (a truncation near 0) made every erfc difference cancel to
// 0, and normalising then divided 0 by 0 (plan_fuzzer). Over a reach that small the Gaussian is
// flat, so the normalised kernel is a box: 2n + 1 taps of 1 / (2n + 1).
TEST(FuzzRegressions, GaussianTapsOfAHugeSigmaOverATinyReachAreFlat) {
    struct Case {
        float sigma;
        float truncation;
        std::size_t perSide; // n + 1 = ceil(truncation * sigma + 0.5) + 1
    };
    Case const cases[] = {
        {0x1p+117f, 0x1p-147f, 2}, // the fuzzer's input: reach ceil(2^-30 + 0.5) = 1
        {1e30f, 1e-30f, 3},        // reach ceil(1 + 0.5) = 2
    };
    for (Case const& c : cases) {
        std::vector<float> const taps = gaussianTaps(c.sigma, c.truncation);
        ASSERT_EQ(taps.size(), c.perSide) << c.sigma;
        double const box = 1.0 / static_cast<double>(2 * c.perSide - 1);
        for (float tap : taps) {
            EXPECT_TRUE(isFinite(tap));
            EXPECT_NEAR(tap, box, 1e-6) << c.sigma;
        }
    }
}

// The committed inputs of the small render fuzzer (its seeds and every input that once failed,
// under fuzz/corpus/render_small) replayed with its checks; a failed check aborts the binary.
TEST(FuzzRegressions, RenderSmallInputsReplay) {
    std::vector<std::filesystem::path> files;
    for (auto const& entry : std::filesystem::directory_iterator(
             std::filesystem::path(CORVANE_FUZZ_CORPUS) / "render_small"))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    EXPECT_FALSE(files.empty());
    for (auto const& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> const input((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        fuzz::runRenderSmall(input.data(), input.size());
    }
    for (auto const& seed : fuzz::renderSmallSeeds())
        fuzz::runRenderSmall(seed.data(), seed.size());
}

} // namespace
} // namespace corvane
