// Fuzzes sequences of parameter edits, keyframes, instance-changed and edit actions and renders
// through the real bundle in the project's host (fuzz/host_session.h lists the checks).
#include <cstddef>
#include <cstdint>

#include "fuzz/driver.h"
#include "fuzz/host_fuzzer.h"
#include "fuzz/host_session.h"

namespace corvane::fuzz {
namespace {

void runOne(std::uint8_t const* data, std::size_t size) {
    describeSession = describing;
    runParamSequence(fuzzBundle(), data, size);
}

} // namespace
} // namespace corvane::fuzz

CORVANE_FUZZER(corvane::fuzz::runOne, corvane::fuzz::paramSequenceSeeds)
