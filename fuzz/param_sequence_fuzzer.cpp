// Fuzzes sequences of parameter edits, keyframes, instance-changed and edit actions and renders
// through the real bundle in the project's host (fuzz/host_session.h lists the checks).
#include <cstddef>
#include <cstdint>

#include "fuzz/driver.h"
#include "fuzz/host_session.h"

namespace corvane::fuzz {
namespace {

host::Bundle& bundle() {
    static host::Bundle opened{CORVANE_FUZZ_BUNDLE_PATH};
    return opened;
}

void runOne(std::uint8_t const* data, std::size_t size) {
    describeSession = describing;
    runParamSequence(bundle(), data, size);
}

} // namespace
} // namespace corvane::fuzz

// Each run makes thousands of small host allocations; recording a short allocation stack for
// each (the stack of a bad access itself stays whole) keeps the runs several times faster.
extern "C" char const* __asan_default_options() {
    return "malloc_context_size=3";
}

CORVANE_FUZZER(corvane::fuzz::runOne, corvane::fuzz::paramSequenceSeeds)
