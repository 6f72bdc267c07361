// A fuzz run of renderCPU on frames of at most 8 x 8 pixels, whose passes all run on the calling
// thread, so that it runs thousands of times a second, and holds every window pixel to the
// pixel policy: on the glow path a source pixel with a non-finite channel gives (0, 0, 0, 0),
// one whose alpha clamped to [0, 1] is at most 1e-7 comes back exactly as stored, and every
// other one is finite and keeps its source alpha bit for bit; window pixels outside the frame
// are (0, 0, 0, 0), and with black bars protected those outside the active picture come back
// as stored; identity parameters copy the source bit for bit (pixels outside the source
// become (0, 0, 0, 0)). Nothing outside the window is written, a render that throws writes
// nothing, and images are exactly sized heap blocks, so AddressSanitizer sees any access
// beyond them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::fuzz {

// Decodes one input, renders it and checks the result; a failed check aborts the process.
void runRenderSmall(std::uint8_t const* data, std::size_t size);

// Starting inputs: a glow render, hostile pixels, an identity copy with an incomplete source,
// and a premultiplied light-sources view.
std::vector<std::vector<std::uint8_t>> renderSmallSeeds();

} // namespace corvane::fuzz
