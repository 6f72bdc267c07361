// What the fuzzers that drive the bundle through the project's host share besides their
// sessions (fuzz/host_session.h): the bundle, opened once per process, and their
// AddressSanitizer options. Include it from the one source file of such a fuzzer program.
#pragma once

#include "host/bundle.h"

namespace corvane::fuzz {

inline host::Bundle& fuzzBundle() {
    static host::Bundle opened{CORVANE_FUZZ_BUNDLE_PATH};
    return opened;
}

} // namespace corvane::fuzz

// Each run makes thousands of small host allocations; recording a short allocation stack for
// each (the stack of a bad access itself stays whole) keeps the runs several times faster.
extern "C" char const* __asan_default_options() {
    return "malloc_context_size=3";
}
