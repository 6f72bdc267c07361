// What a failed write tells the user: the output's name, never the temporary file's, and that
// the disk is full when it is.
#pragma once

#include <cstdint>
#include <string>

#include "tools/image_io.h"

namespace corvane::tool {

// The reason a write of `output` failed, from the writer's own `reason`: every mention of the
// `temporary` path reads as `output`, and when the reason or the file system holding `folder`
// says there is no space left (less than 1 MiB free), the text says so first.
std::string writeFailureReason(std::string reason, std::string const& temporary,
                               std::string const& output, std::string const& folder);

// Whether a file that its writer reported as written ends as a complete file of its format
// must: a PNG with its IEND chunk, a JPEG with its end-of-image marker. Other formats, whose
// writers report short writes themselves, always pass.
bool endsComplete(std::string const& path, FileFormat format);

} // namespace corvane::tool
