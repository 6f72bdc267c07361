// Fuzz sessions that drive the real bundle in the project's host, shared by the libFuzzer
// programs and by the ordinary test run, which replays the committed inputs.
//
// A host-answers session takes from its input which suites and suite functions the host has,
// the colour management it reports, the geometry of the Source and Output images (bounds,
// region of definition, row order and padding, pixel bits), the properties those images
// answer, the render window, scale and pixel aspect, the parameter values, the host calls that
// fail and with which status, and when the host asks to abort; then it renders once.
//
// A parameter-sequence session loads the bundle on an honest host and runs a sequence of edits,
// keyframes, instance-changed and edit actions and renders taken from its input.
//
// Both check after every render: each lent image was given back exactly once, the canary fence
// around every image is intact, the source memory is unchanged, the reply is never the one for
// an unknown exception (2), a failed render left the output untouched, a render writes nothing
// outside its window clipped to the output, and on a host without faults or aborts a successful
// render with a non-empty window wrote every pixel of it. A parameter-sequence render repeated
// with nothing changed in between gives the same bits. A failed check aborts the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/bundle.h"

namespace corvane::fuzz {

void runHostAnswers(host::Bundle& bundle, std::uint8_t const* data, std::size_t size);
void runParamSequence(host::Bundle& bundle, std::uint8_t const* data, std::size_t size);

// Host-answers runs on a host with every suite reuse one loaded and described plug-in per
// bundle (renewed every 256 runs). Drops it; call before closing the bundle.
void endHostSessions();

// Starting inputs: plain renders of several shapes, a few faults, aborts and edit sequences.
std::vector<std::vector<std::uint8_t>> hostAnswersSeeds();
std::vector<std::vector<std::uint8_t>> paramSequenceSeeds();

// Set to print what a session decodes (the fuzzers' --describe).
inline bool describeSession = false;

} // namespace corvane::fuzz
