// A yardstick beside the render rows: OpenCV's Gaussian blur at sigma 6 (kernel size chosen
// by OpenCV from sigma) over the same neon frames, four floats per pixel, from the source
// buffer into the output buffer, with the same counters as every render row. The threads
// argument is handed to cv::setNumThreads; the row reports the count OpenCV then uses.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include "frame_rows.h"
#include "neon_frame.h"

namespace corvane::bench {
namespace {

void openCvGaussianBlur(benchmark::State& state) {
    int const w = static_cast<int>(state.range(0));
    int const h = static_cast<int>(state.range(1));
    NeonFrame frame(w, h);
    auto const step = static_cast<std::size_t>(w) * 16;
    cv::Mat const source(h, w, CV_32FC4, frame.pixels.data(), step);
    cv::Mat output(h, w, CV_32FC4, frame.out.data(), step);
    cv::setNumThreads(static_cast<int>(state.range(2)));
    measureFrame(state, frame, [&] { cv::GaussianBlur(source, output, cv::Size(), 6.0, 6.0); });
    state.counters["cv_threads"] = cv::getNumThreads();
    if (output.data != reinterpret_cast<uchar*>(frame.out.data()))
        state.SkipWithError("cv::GaussianBlur wrote a buffer of its own");
}

BENCHMARK(openCvGaussianBlur)
    ->ArgNames({"w", "h", "threads"})
    ->Args({3840, 2160, 8})
    ->Args({3840, 2160, 1})
    ->Args({1920, 1080, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace corvane::bench
