/*
 * Checks the timing summary and the progress text shown while frames render. ProgressReporter is
 * told of each finished frame, writes a line to its stream and keeps the time, and summarise
 * reduces such times to a median, minimum and maximum. The same progress has two forms, plain
 * lines for a log and one line rewritten in place for a terminal.
 */
#include "tools/progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace corvane::tool {
namespace {

TEST(TimingSummaryTest, MedianMinAndMaxOfUnsortedTimes) {
    TimingSummary const odd = summarise({30.0, 10.0, 20.0, 50.0, 40.0});
    EXPECT_EQ(odd.count, 5u);
    EXPECT_EQ(odd.medianMs, 30.0);
    EXPECT_EQ(odd.minMs, 10.0);
    EXPECT_EQ(odd.maxMs, 50.0);
    // An even count has no middle value, so the median is the mean of 2 and 3.
    TimingSummary const even = summarise({4.0, 1.0, 3.0, 2.0});
    EXPECT_EQ(even.medianMs, 2.5);
    TimingSummary const one = summarise({7.25});
    EXPECT_EQ(one.medianMs, 7.25);
    // An empty list must be handled before a middle element is looked up.
    EXPECT_EQ(summarise({}).count, 0u);
    EXPECT_EQ(formatTimings(summarise({12.34, 11.0, 15.25})),
              "timings: 3 frames, median 12.3 ms, min 11.0 ms, max 15.2 ms");
    EXPECT_EQ(formatTimings(summarise({5.0})),
              "timings: 1 frame, median 5.0 ms, min 5.0 ms, max 5.0 ms");
}

TEST(ProgressLineTest, DurationsAndLines) {
    EXPECT_EQ(formatDuration(0.0), "0:00");
    EXPECT_EQ(formatDuration(65.4), "1:05");
    EXPECT_EQ(formatDuration(3725.0), "1:02:05");
    // A negative duration stands for one that is not known.
    EXPECT_EQ(formatDuration(-1.0), "--:--");

    ProgressState state;
    state.done = 12;
    state.total = 240;
    state.frame = 112;
    state.elapsedSeconds = 4.0; // 3 fps; 228 frames left take 76 s
    state.frameMs = 293.04;
    EXPECT_EQ(terminalProgressLine(state), "\r\033[Kframe 112 (12/240)  3.0 fps  1:16 left");
    EXPECT_EQ(plainProgressLine(state), "frame 112 (12/240) 293.0 ms\n");
    state.done = 240;
    // The rate is frames done over elapsed time, 240 / 4 = 60, and nothing is left to wait for.
    EXPECT_EQ(terminalProgressLine(state), "\r\033[Kframe 112 (240/240)  60.0 fps  0:00 left");
}

TEST(ProgressReporterTest, PlainOutputIsOneLinePerFrameAndTerminalOutputEndsOnce) {
    std::ostringstream plain;
    ProgressReporter log(plain, false, 2);
    log.frameDone(1, 10.0);
    log.frameDone(2, 30.0);
    log.finish();
    EXPECT_EQ(plain.str(), "frame 1 (1/2) 10.0 ms\nframe 2 (2/2) 30.0 ms\n");
    EXPECT_EQ(log.times(), (std::vector<double>{10.0, 30.0}));

    std::ostringstream tty;
    ProgressReporter live(tty, true, 2);
    live.frameDone(1, 10.0);
    live.frameDone(2, 10.0);
    live.finish();
    // A repeated finish must not add a second line break, which the count of one below confirms.
    live.finish();
    std::string const text = tty.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2);
    EXPECT_EQ(text.back(), '\n');
}

} // namespace
} // namespace corvane::tool
