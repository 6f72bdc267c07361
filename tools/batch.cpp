#include "tools/batch.h"

#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>

#include "tools/options.h"
#include "tools/progress.h"
#include "tools/sequence.h"

namespace corvane::tool {

namespace {

// A spelling-independent name for a path that may not exist yet.
std::string canonicalName(std::string const& path) {
    std::error_code ec;
    std::filesystem::path const p = std::filesystem::weakly_canonical(path, ec);
    return ec ? std::filesystem::absolute(path).lexically_normal().string() : p.string();
}

bool sameFile(std::string const& a, std::string const& b) {
    std::error_code ec;
    if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec))
        return std::filesystem::equivalent(a, b, ec);
    return canonicalName(a) == canonicalName(b);
}

} // namespace

std::vector<FrameJob> planJobs(std::string const& input, std::string const& output,
                               std::optional<std::string> const& frames) {
    FramePattern in;
    FramePattern out;
    std::vector<long> list;
    try {
        in = parsePattern(input);
        out = parsePattern(output);
        if (frames) list = parseFrames(*frames);
    } catch (std::invalid_argument const& e) {
        throw UsageError(e.what());
    }
    if (!frames) {
        if (in.hasField) {
            list = framesOnDisk(in);
            if (list.empty())
                throw UsageError("no frames of '" + input + "' found; give --frames to name them");
        } else {
            list = {0};
        }
    }
    if (!out.hasField && std::set<long>(list.begin(), list.end()).size() > 1)
        throw UsageError("several frames would all write '" + output +
                         "'; put a frame field (####) in the output name");
    std::vector<FrameJob> jobs;
    for (long frame : list) {
        FrameJob job{frame, framePath(in, frame), framePath(out, frame)};
        if (sameFile(job.input, job.output))
            throw UsageError("the output '" + job.output +
                             "' is the input file; choose another "
                             "output name");
        jobs.push_back(std::move(job));
    }
    // An output of one frame must not be the input of another frame of the same run.
    std::set<std::string> inputs;
    for (FrameJob const& job : jobs)
        inputs.insert(canonicalName(job.input));
    for (FrameJob const& job : jobs)
        if (inputs.count(canonicalName(job.output)))
            throw UsageError("the output '" + job.output +
                             "' is an input of this run; choose "
                             "another output name");
    return jobs;
}

int runBatch(std::vector<FrameJob> const& jobs, RenderFrame const& render,
             BatchSettings const& settings, std::ostream& err) {
    ProgressReporter progress(err, settings.terminal, jobs.size());
    std::vector<double> times;
    for (FrameJob const& job : jobs) {
        double ms = 0.0;
        try {
            ImageFile const source = readImage(job.input);
            auto const start = std::chrono::steady_clock::now();
            ImageFile const result = render(source, job.frame);
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
            writeImage(job.output, result, settings.depth);
        } catch (std::exception const& e) {
            progress.finish();
            err << "corvane-render: frame " << job.frame << ": " << e.what() << "\n";
            return 1;
        } catch (...) {
            progress.finish();
            err << "corvane-render: frame " << job.frame << ": unknown failure\n";
            return 1;
        }
        times.push_back(ms);
        if (settings.progress) progress.frameDone(job.frame, ms);
    }
    progress.finish();
    if (settings.timings) err << formatTimings(summarise(times)) << "\n";
    return 0;
}

} // namespace corvane::tool
