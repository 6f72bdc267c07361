/*
 * Turns frame times and run progress into text and writes one progress line as each frame
 * finishes. A reporter stamps the clock when it is constructed; frameDone then stores the frame's
 * time, builds a ProgressState from the stored times and the clock, and passes it to one of two
 * pure formatters. The stored times double as the count of finished frames, and times() exposes
 * them in the form summarise takes, whose result formatTimings prints. finish belongs after the
 * last frame, because the terminal form leaves its line open.
 */
#include "tools/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace corvane::tool {

TimingSummary summarise(std::vector<double> milliseconds) {
    TimingSummary summary;
    if (milliseconds.empty()) return summary;
    std::sort(milliseconds.begin(), milliseconds.end());
    std::size_t const n = milliseconds.size();
    summary.count = n;
    summary.minMs = milliseconds.front();
    summary.maxMs = milliseconds.back();
    // Sorted times 10, 20, 30, 50 give 0.5 * (20 + 30) = 25, while three values take index 1. The
    // early return for an empty run keeps these indices in range.
    summary.medianMs =
        n % 2 == 1 ? milliseconds[n / 2] : 0.5 * (milliseconds[n / 2 - 1] + milliseconds[n / 2]);
    return summary;
}

std::string formatTimings(TimingSummary const& summary) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "timings: %zu frame%s, median %.1f ms, min %.1f ms, max %.1f ms", summary.count,
                  summary.count == 1 ? "" : "s", summary.medianMs, summary.minMs, summary.maxMs);
    return line;
}

std::string formatDuration(double seconds) {
    // The upper limit keeps lround's result within even a 32-bit long.
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > 1.0e9) return "--:--";
    // Rounding before the split lets the carry work: 59.6 becomes 60 and prints as "1:00", not
    // "0:60".
    long const total = std::lround(seconds);
    long const h = total / 3600;
    long const m = (total / 60) % 60;
    long const s = total % 60;
    char text[48];
    if (h > 0)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", h, m, s);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", m, s);
    return text;
}

std::string terminalProgressLine(ProgressState const& state) {
    double const fps =
        state.elapsedSeconds > 0.0 ? static_cast<double>(state.done) / state.elapsedSeconds : 0.0;
    // The counts are unsigned, so done beyond total would wrap to a huge remainder without this
    // test.
    std::size_t const left = state.total > state.done ? state.total - state.done : 0;
    // The value -1 marks an unknown rate, which formatDuration shows as dashes. With 12 of 240
    // frames done in 4 s, the rate is 3 fps and the remaining 228 frames take 76 s, shown as
    // "1:16".
    double const secondsLeft = fps > 0.0 ? static_cast<double>(left) / fps : -1.0;
    char line[200];
    std::snprintf(line, sizeof line, "\r\033[Kframe %ld (%zu/%zu)  %.1f fps  %s left", state.frame,
                  state.done, state.total, fps,
                  left == 0 ? "0:00" : formatDuration(secondsLeft).c_str());
    return line;
}

std::string plainProgressLine(ProgressState const& state) {
    char line[160];
    std::snprintf(line, sizeof line, "frame %ld (%zu/%zu) %.1f ms\n", state.frame, state.done,
                  state.total, state.frameMs);
    return line;
}

ProgressReporter::ProgressReporter(std::ostream& out, bool terminal, std::size_t total)
    : out_(out), terminal_(terminal), total_(total), start_(std::chrono::steady_clock::now()) {}

void ProgressReporter::frameDone(long frame, double frameMs) {
    times_.push_back(frameMs);
    ProgressState state;
    state.done = times_.size();
    state.total = total_;
    state.frame = frame;
    state.frameMs = frameMs;
    state.elapsedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (terminal_) {
        out_ << terminalProgressLine(state) << std::flush;
        lineOpen_ = true;
    } else {
        out_ << plainProgressLine(state) << std::flush;
    }
}

void ProgressReporter::finish() {
    if (lineOpen_) out_ << '\n' << std::flush;
    lineOpen_ = false;
}

} // namespace corvane::tool
