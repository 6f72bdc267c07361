#include "tools/batch.h"

#include <chrono>
#include <cstdio>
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

// How a failure names its frame: by the input file for a still, by number in a sequence.
std::string frameName(FrameJob const& job) {
    return job.still ? "'" + job.input + "'" : "frame " + std::to_string(job.frame);
}

std::string formatMilliseconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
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
    bool const still = !in.hasField && !frames;
    for (long frame : list) {
        FrameJob job{frame, framePath(in, frame), framePath(out, frame), still};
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

std::vector<ImageHeader> checkInputs(std::vector<FrameJob> const& jobs) {
    std::vector<ImageHeader> headers;
    std::string failures;
    std::size_t failed = 0;
    for (FrameJob const& job : jobs) {
        try {
            headers.push_back(readHeader(job.input));
        } catch (std::exception const& e) {
            ++failed;
            failures += "\n  " +
                        (job.still ? std::string() : "frame " + std::to_string(job.frame) + ": ") +
                        e.what();
        }
    }
    if (failed)
        throw std::runtime_error(std::to_string(failed) + " of " + std::to_string(jobs.size()) +
                                 (jobs.size() == 1 ? " input is" : " inputs are") +
                                 " missing or unreadable; nothing was rendered:" + failures);
    return headers;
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
            ImageFile const result = render(source, job);
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
            writeImage(job.output, result, settings.depth);
        } catch (std::exception const& e) {
            progress.finish();
            err << "corvane-render: " << frameName(job) << ": " << e.what() << "\n";
            return 1;
        } catch (...) {
            progress.finish();
            err << "corvane-render: " << frameName(job) << ": unknown failure\n";
            return 1;
        }
        times.push_back(ms);
        if (settings.progress && job.still)
            err << "wrote " << job.output << " (" << formatMilliseconds(ms) << " ms)\n";
        else if (settings.progress)
            progress.frameDone(job.frame, ms);
    }
    progress.finish();
    if (settings.timings) err << formatTimings(summarise(times)) << "\n";
    return 0;
}

} // namespace corvane::tool
