#include "tools/batch.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <set>

#include "tools/memory_failure.h"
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
                        failureText(e);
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
    auto fail = [&](FrameJob const& job, std::string const& why) {
        progress.finish();
        err << "corvane-render: " << frameName(job) << ": " << why << "\n";
        return 1;
    };

    // With overlap, while frame i renders on this thread, frame i + 1 is read and frame i - 1
    // written on their own threads: at most one frame ahead and one behind. A future left
    // running when the run stops is waited for by its destructor, so no thread outlives the run.
    // Without, the same futures are deferred: each read or write runs on this thread when the
    // loop waits for it, in the same order.
    std::launch const policy = settings.overlap ? std::launch::async : std::launch::deferred;
    auto read = [&settings](FrameJob const& job) {
        ImageFile source = readImage(job.input);
        if (settings.afterRead) settings.afterRead(source, job);
        return source;
    };
    std::future<ImageFile> reading;
    if (!jobs.empty()) reading = std::async(policy, read, std::cref(jobs.front()));
    std::future<void> writing;
    std::size_t writingIndex = 0;
    double writingMs = 0.0;
    // Waits for the frame being written; its failure text, or nothing when it was written.
    auto finishWrite = [&]() -> std::optional<std::string> {
        if (!writing.valid()) return std::nullopt;
        try {
            writing.get();
        } catch (std::exception const& e) {
            return failureText(e);
        } catch (...) {
            return std::string("unknown failure");
        }
        FrameJob const& job = jobs[writingIndex];
        times.push_back(writingMs);
        if (settings.progress && job.still)
            err << "wrote " << job.output << " (" << formatMilliseconds(writingMs) << " ms)\n";
        else if (settings.progress)
            progress.frameDone(job.frame, writingMs);
        return std::nullopt;
    };
    // A failure of frame i is reported after the frame before it has been written, or instead
    // of it when that write failed too.
    auto stop = [&](std::size_t i, std::string const& why) {
        if (std::optional<std::string> const earlier = finishWrite())
            return fail(jobs[writingIndex], *earlier);
        return fail(jobs[i], why);
    };

    for (std::size_t i = 0; i < jobs.size(); ++i) {
        FrameJob const& job = jobs[i];
        ImageFile result;
        double ms = 0.0;
        try {
            ImageFile source = reading.get();
            if (i + 1 < jobs.size()) reading = std::async(policy, read, std::cref(jobs[i + 1]));
            auto const start = std::chrono::steady_clock::now();
            result = render(source, job);
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
        } catch (std::exception const& e) {
            return stop(i, failureText(e));
        } catch (...) {
            return stop(i, "unknown failure");
        }
        if (std::optional<std::string> const earlier = finishWrite())
            return fail(jobs[writingIndex], *earlier);
        writingIndex = i;
        writingMs = ms;
        writing = std::async(policy, [&settings, &job, image = std::move(result)]() mutable {
            if (settings.beforeWrite) settings.beforeWrite(image, job);
            writeImage(job.output, image, settings.depth, settings.pngCompression);
        });
    }
    if (std::optional<std::string> const earlier = finishWrite())
        return fail(jobs[writingIndex], *earlier);
    progress.finish();
    if (settings.timings) err << formatTimings(summarise(times)) << "\n";
    return 0;
}

} // namespace corvane::tool
