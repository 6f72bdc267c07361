// Replays the committed inputs of the host fuzzers (seeds and every input that once failed,
// under fuzz/corpus/) through the same sessions the fuzzers run, on the bundle of this build.
// A session that finds a fault aborts, which fails the test binary.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/host_session.h"
#include "host/bundle.h"

namespace corvane::test {
namespace {

std::vector<std::vector<std::uint8_t>> corpus(const std::string& name) {
    std::vector<std::vector<std::uint8_t>> inputs;
    const std::filesystem::path folder = std::filesystem::path(CORVANE_FUZZ_CORPUS) / name;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return inputs;
}

TEST(FuzzRegressions, HostAnswersInputsReplay) {
    host::Bundle bundle(CORVANE_BUNDLE_PATH);
    const auto inputs = corpus("host_answers");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        fuzz::runHostAnswers(bundle, input.data(), input.size());
    for (const auto& seed : fuzz::hostAnswersSeeds())
        fuzz::runHostAnswers(bundle, seed.data(), seed.size());
    fuzz::endHostSessions();
}

TEST(FuzzRegressions, ParamSequenceInputsReplay) {
    host::Bundle bundle(CORVANE_BUNDLE_PATH);
    const auto inputs = corpus("param_sequence");
    EXPECT_FALSE(inputs.empty());
    for (const auto& input : inputs)
        fuzz::runParamSequence(bundle, input.data(), input.size());
    for (const auto& seed : fuzz::paramSequenceSeeds())
        fuzz::runParamSequence(bundle, seed.data(), seed.size());
}

} // namespace
} // namespace corvane::test
