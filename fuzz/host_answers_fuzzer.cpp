// Fuzzes what a host answers: the real bundle, loaded into the project's host, renders once on a
// host whose suites, functions, colour management, images, render arguments, parameter values,
// failing calls and abort schedule all come from the input (fuzz/host_session.h lists the checks).
#include <cstddef>
#include <cstdint>

#include "fuzz/driver.h"
#include "fuzz/host_fuzzer.h"
#include "fuzz/host_session.h"

namespace corvane::fuzz {
namespace {

void runOne(std::uint8_t const* data, std::size_t size) {
    describeSession = describing;
    runHostAnswers(fuzzBundle(), data, size);
}

} // namespace
} // namespace corvane::fuzz

CORVANE_FUZZER(corvane::fuzz::runOne, corvane::fuzz::hostAnswersSeeds)
