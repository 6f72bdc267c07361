// Checks of the places a run writes to, made before anything renders: every output folder
// exists and takes new files, and has room for a frame; and the temporary folders killed runs
// left there are cleared away.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/batch.h"
#include "tools/image_io.h"

namespace corvane::tool {

// The folders the jobs' outputs go into ("." for a bare file name), each once, in order.
std::vector<std::string> outputFolders(std::vector<FrameJob> const& jobs);

// Throws std::runtime_error, saying nothing was rendered, unless `folder` exists, is a folder,
// and a temporary folder can be made in it and removed again (the way every output is written).
void checkOutputFolder(std::string const& folder);

// The bytes of a frame of `width` x `height` with `channels` (3 or 4) samples of `type`,
// uncompressed: the most a frame of that shape is expected to take on disk. DPX's 10-bit
// samples pack three to four bytes.
std::uint64_t frameBytes(std::int64_t width, std::int64_t height, int channels, SampleType type);

// Throws std::runtime_error, saying nothing was rendered, when the file system holding `folder`
// reports less than `needed` bytes free; does nothing when it cannot tell.
void checkFreeSpace(std::string const& folder, std::uint64_t needed);

// Sweeps each folder of leftovers of this host's ended runs (see sweepLeftovers) and, unless
// `quiet`, says in one line per folder how many were removed.
void sweepOutputFolders(std::vector<std::string> const& folders, bool quiet, std::ostream& err);

} // namespace corvane::tool
