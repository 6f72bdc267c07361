// Reporting a render run: the per-frame progress line on the standard error stream and the
// timings summary printed at the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace corvane::tool {

// Milliseconds per frame over a run. `count` is 0 for an empty run (the other fields are then 0).
struct TimingSummary {
    std::size_t count = 0;
    double medianMs = 0.0; // the middle value, or the mean of the two middle values
    double minMs = 0.0;
    double maxMs = 0.0;
};

// Summarises the per-frame times (any order). Pure.
TimingSummary summarise(std::vector<double> milliseconds);

// "timings: 3 frames, median 12.3 ms, min 11.0 ms, max 15.2 ms" (one decimal). Pure.
std::string formatTimings(TimingSummary const& summary);

// Seconds as "m:ss", or "h:mm:ss" from one hour on; negative or non-finite values give "--:--".
std::string formatDuration(double seconds);

// Where a run stands after a frame has finished.
struct ProgressState {
    std::size_t done = 0;      // frames finished, this one included
    std::size_t total = 0;     // frames in the run
    long frame = 0;            // the frame number just finished
    double elapsedSeconds = 0; // since the run started
    double frameMs = 0;        // time of the frame just finished
};

// The line for a terminal: carriage return, clear-line escape, then
// "frame 12 (12/240)  3.4 fps  1:05 left", with no newline. The rate is done / elapsed; the time
// left assumes that rate for the frames still to do. Pure.
std::string terminalProgressLine(ProgressState const& state);

// The line for a log: "frame 12 (12/240) 293.0 ms\n" with the frame's own time. Pure.
std::string plainProgressLine(ProgressState const& state);

// Writes one progress line per finished frame to `out`: the terminal form, rewritten in place,
// when `terminal` is set (ended by `finish`), the plain form otherwise; and collects the frame
// times for the summary. Not thread-safe: one reporter per run, called from one thread.
class ProgressReporter {
public:
    ProgressReporter(std::ostream& out, bool terminal, std::size_t total);

    void frameDone(long frame, double frameMs);
    // Ends the terminal line, if one was written.
    void finish();
    std::vector<double> const& times() const { return times_; }

private:
    std::ostream& out_;
    bool terminal_;
    bool lineOpen_ = false;
    std::size_t total_;
    std::vector<double> times_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace corvane::tool
