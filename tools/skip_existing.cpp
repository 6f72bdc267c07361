/*
 * Filters a job list by testing each output file; a check that fails or throws counts as
 * incomplete, so the frame is rendered again.
 */
#include "tools/skip_existing.h"

#include <filesystem>
#include <system_error>

#include "tools/image_io.h"
#include "tools/write_failure.h"

namespace corvane::tool {

bool outputComplete(std::string const& path) noexcept {
    try {
        std::error_code ec;
        // symlink_status does not follow links, so a link counts as incomplete even when it points
        // to a finished image.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)) || ec)
            return false;
        if (!endsComplete(path, formatForPath(path))) return false;
        readImage(path);
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<FrameJob> jobsToRender(std::vector<FrameJob> const& jobs, std::size_t& skipped) {
    std::vector<FrameJob> left;
    skipped = 0;
    for (FrameJob const& job : jobs) {
        if (outputComplete(job.output))
            ++skipped;
        else
            left.push_back(job);
    }
    return left;
}

} // namespace corvane::tool
