// Replays the committed inputs of the image file fuzzer (fuzz/corpus/image_file: seeds and every
// input that once failed) and its own seeds through the fuzzer's run, with the tool's library
// and the bundle of this build. A run that finds a fault aborts, which fails the test binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/image_file.h"

namespace corvane::tool {
namespace {

TEST(FuzzRegressions, ImageFileInputsReplay) {
    std::vector<std::filesystem::path> files;
    for (auto const& entry : std::filesystem::directory_iterator(
             std::filesystem::path(CORVANE_FUZZ_CORPUS) / "image_file"))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    EXPECT_GE(files.size(), 10u);
    for (auto const& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> const input((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        fuzz::runImageFile(input.data(), input.size());
    }
    for (auto const& seed : fuzz::imageFileSeeds())
        fuzz::runImageFile(seed.data(), seed.size());
}

} // namespace
} // namespace corvane::tool
