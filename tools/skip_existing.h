// --skip-existing: a re-run after a failure renders only the frames whose outputs are not yet
// complete.
#pragma once

#include <string>
#include <vector>

#include "tools/batch.h"

namespace corvane::tool {

// Whether `path` holds a complete image: a regular file that reads in full without an error
// (and, for PNG and JPEG, ends as a complete file of its format does). Never throws.
bool outputComplete(std::string const& path) noexcept;

// The jobs whose outputs are not complete, in their order; `skipped` receives how many were
// left out.
std::vector<FrameJob> jobsToRender(std::vector<FrameJob> const& jobs, std::size_t& skipped);

} // namespace corvane::tool
