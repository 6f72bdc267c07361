/*
 * Tests the planning and running of a batch of image frames in a scratch folder. planJobs turns an
 * input pattern, an output pattern and an optional frame list into FrameJob entries, or throws
 * UsageError before anything is rendered. runBatch then takes those jobs through reading, the
 * afterRead hook, the render callback, the beforeWrite hook and writing, and returns 0 or 1 with
 * its messages in the given stream. The callbacks here record frame numbers, pixel values or
 * thread ids in local vectors, which the tests examine once runBatch has returned.
 */
#include "tools/batch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "scratch_folder.h"
#include "tools/options.h"

namespace corvane::tool {
namespace {

using testing::ScratchFolder;

// A 4 x 2 picture of one grey. Alpha is 1, so multiplying or dividing by alpha leaves the colour
// alone, and the small whole numbers passed in survive the file exactly; the tests can therefore
// compare pixels with ==.
ImageFile flat(float value) {
    ImageFile file;
    file.pixels = FloatImage::filled(Rect{0, 0, 4, 2}, Pixel{value, value, value, 1.0f});
    file.displayWindow = file.pixels.bounds;
    return file;
}

// Gives the message of the UsageError that the call throws, or "(no error)" if it returns
// normally, so comparing with that text asks only whether the call was refused. Another exception
// type is not caught and fails the test.
std::string usageError(auto&& call) {
    try {
        call();
    } catch (UsageError const& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(PlanJobsTest, SequencesStillsAndFrameLists) {
    ScratchFolder folder;
    // Created out of order, so that the checks below show the jobs sorted by frame. The content is
    // no image: planning works from the names.
    for (char const* name : {"in.0003.exr", "in.0001.exr", "in.0002.exr"})
        std::ofstream(folder.file(name)) << "x";
    std::vector<FrameJob> const found =
        planJobs(folder.file("in.####.exr"), folder.file("out.####.png"), std::nullopt);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].frame, 1);
    EXPECT_EQ(found[2].input, folder.file("in.0003.exr"));
    EXPECT_EQ(found[2].output, folder.file("out.0003.png"));

    // With an explicit list the frames come from the list and not from the folder: frame 9 has no
    // file, yet it gets a job. A single # pads to one digit, giving o.9.exr, where #### gives
    // 0009.
    std::vector<FrameJob> const listed =
        planJobs(folder.file("in.####.exr"), folder.file("o.#.exr"), std::string("2,9"));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].input, folder.file("in.0009.exr"));
    EXPECT_EQ(listed[1].output, folder.file("o.9.exr"));

    std::vector<FrameJob> const still = planJobs("a.exr", "b.exr", std::nullopt);
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(still[0].frame, 0);
    // A still rendered at several times needs a field in the output only.
    EXPECT_EQ(planJobs("a.exr", "b.####.exr", std::string("1-3")).size(), 3u);
    // One frame cannot overwrite another's output, so no field is needed, and the job still
    // carries the number 5 rather than a still's 0.
    EXPECT_EQ(planJobs("a.exr", "b.exr", std::string("5")).front().frame, 5);
}

TEST(PlanJobsTest, RefusesRunsThatWouldLoseFiles) {
    ScratchFolder folder;
    std::string const in = folder.file("plate.exr");
    std::ofstream(in) << "x";
    EXPECT_NE(usageError([&] { planJobs(in, in, std::nullopt); }).find("is the input file"),
              std::string::npos);
    // The same file spelled with an extra "/./": comparing the path strings alone would let the
    // run overwrite its own input.
    std::string const dotted = (folder.path() / "." / "plate.exr").string();
    EXPECT_NE(usageError([&] { planJobs(in, dotted, std::nullopt); }), "(no error)");
    // Here the output is the target of the link that is read, so the paths differ by name and
    // still meet in one file.
    std::filesystem::create_symlink(in, folder.file("link.exr"));
    EXPECT_NE(usageError([&] { planJobs(folder.file("link.exr"), in, std::nullopt); }),
              "(no error)");
    // Both frames would go to b.exr, the second replacing the first.
    EXPECT_NE(usageError([&] {
                  planJobs("a.####.exr", "b.exr", std::string("1-2"));
              }).find("put a frame field"),
              std::string::npos);
    EXPECT_NE(usageError([&] {
                  planJobs(folder.file("none.####.exr"), "b.####.exr", std::nullopt);
              }).find("no frames"),
              std::string::npos);
    // Frame 1 would write s/11.exr, which frame 11 of the same run reads.
    EXPECT_NE(usageError([&] {
                  planJobs(folder.file("#.exr"), folder.file("1#.exr"), std::string("1,11"));
              }).find("is an input of this run"),
              std::string::npos);
    EXPECT_NE(usageError([&] { planJobs("a.exr", "b.exr", std::string("1-x")); }), "(no error)");
}

TEST(RunBatchTest, RendersEveryFrameAndReportsTimings) {
    ScratchFolder folder;
    for (long f = 1; f <= 3; ++f)
        writeImage(folder.file("in." + std::to_string(f) + ".exr"), flat(static_cast<float>(f)));
    std::vector<FrameJob> const jobs =
        planJobs(folder.file("in.#.exr"), folder.file("out.#.exr"), std::string("1-3"));
    std::vector<long> seen;
    RenderFrame const twice = [&](ImageFile const& source, FrameJob const& job) {
        seen.push_back(job.frame);
        ImageFile out = source;
        for (Pixel& p : out.pixels.pixels)
            p.r *= 2.0f;
        return out;
    };
    std::ostringstream err;
    BatchSettings settings;
    settings.timings = true;
    EXPECT_EQ(runBatch(jobs, twice, settings, err), 0);
    EXPECT_EQ(seen, (std::vector<long>{1, 2, 3}));
    // Frame 3 holds 3, doubled to 6; frames 1 and 2 would give 2 and 4, so a mix-up of frames
    // shows.
    EXPECT_EQ(readImage(folder.file("out.3.exr")).pixels.at(0, 0).r, 6.0f);
    std::string const log = err.str();
    // The frame's number comes first, then its position in the run and the number of jobs.
    EXPECT_NE(log.find("frame 3 (3/3)"), std::string::npos) << log;
    EXPECT_NE(log.find("timings: 3 frames, median"), std::string::npos) << log;
}

TEST(RunBatchTest, AFailingFrameStopsTheRunAndWritesNothingForIt) {
    ScratchFolder folder;
    for (long f = 1; f <= 3; ++f)
        writeImage(folder.file("in." + std::to_string(f) + ".exr"), flat(1.0f));
    std::vector<FrameJob> const jobs =
        planJobs(folder.file("in.#.exr"), folder.file("out.#.exr"), std::string("1-3"));
    RenderFrame const failSecond = [](ImageFile const& source, FrameJob const& job) {
        if (job.frame == 2) throw std::runtime_error("the plug-in said no");
        return source;
    };
    std::ostringstream err;
    BatchSettings settings;
    // Without progress lines the stream holds just the error, which allows the exact comparison
    // below.
    settings.progress = false;
    EXPECT_EQ(runBatch(jobs, failSecond, settings, err), 1);
    EXPECT_EQ(err.str(), "corvane-render: frame 2: the plug-in said no\n");
    // The whole folder is compared, so a partial or temporary file left by frame 2 would fail this
    // as well as an out.2.exr or out.3.exr.
    std::vector<std::string> const expected{"in.1.exr", "in.2.exr", "in.3.exr", "out.1.exr"};
    EXPECT_EQ(folder.entries(), expected);

    // A missing input fails its frame the same way.
    std::filesystem::remove(folder.file("in.1.exr"));
    // The jobs were planned while in.1.exr existed, so its absence is found only on reading. The
    // run ends at frame 1, before the callback could throw for frame 2.
    std::ostringstream missing;
    EXPECT_EQ(runBatch(jobs, failSecond, settings, missing), 1);
    EXPECT_NE(missing.str().find("frame 1: cannot read"), std::string::npos) << missing.str();
}

TEST(RunBatchTest, AFailedWriteStopsThePipelineAfterTheFramesBeforeIt) {
    // Frame 2's output cannot be written (a folder stands in its place) while frame 3 is already
    // read and rendered: the run reports frame 2, frame 1 stays, frame 3 is never written.
    ScratchFolder folder;
    for (long f = 1; f <= 4; ++f)
        writeImage(folder.file("in." + std::to_string(f) + ".exr"), flat(static_cast<float>(f)));
    std::filesystem::create_directory(folder.file("out.2.exr"));
    std::vector<FrameJob> const jobs =
        planJobs(folder.file("in.#.exr"), folder.file("out.#.exr"), std::string("1-4"));
    std::vector<long> rendered;
    RenderFrame const copy = [&](ImageFile const& source, FrameJob const& job) {
        rendered.push_back(job.frame);
        return source;
    };
    std::vector<long> converted;
    BatchSettings settings;
    settings.progress = false;
    settings.beforeWrite = [&](ImageFile& output, FrameJob const& job) {
        converted.push_back(job.frame);
        for (Pixel& p : output.pixels.pixels)
            p.g = 10.0f * p.r;
    };
    std::ostringstream err;
    EXPECT_EQ(runBatch(jobs, copy, settings, err), 1);
    EXPECT_NE(err.str().find("corvane-render: frame 2: cannot write"), std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("frame 3"), std::string::npos) << err.str();
    // Rendering runs one frame ahead of the failing write and no further: 3 is rendered, 4 is not.
    // The conversion belongs to the write stage, so it sees frame 2 but not 3.
    EXPECT_EQ(rendered, (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(converted, (std::vector<long>{1, 2}));
    // The frame written went through the conversion before its write.
    EXPECT_EQ(readImage(folder.file("out.1.exr")).pixels.at(0, 0).g, 10.0f);
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.3.exr")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.4.exr")));
}

TEST(RunBatchTest, AfterReadChangesEachSourceBeforeItRenders) {
    ScratchFolder folder;
    for (long f = 1; f <= 3; ++f)
        writeImage(folder.file("in." + std::to_string(f) + ".exr"), flat(static_cast<float>(f)));
    std::vector<FrameJob> const jobs =
        planJobs(folder.file("in.#.exr"), folder.file("out.#.exr"), std::string("1-3"));
    std::vector<float> seen;
    RenderFrame const copy = [&](ImageFile const& source, FrameJob const&) {
        seen.push_back(source.pixels.at(0, 0).b);
        return source;
    };
    BatchSettings settings;
    settings.progress = false;
    // Joins the job's number with the pixel read, so each value proves that the hook got the right
    // picture for its job: frame 2 gives 100 * 2 + 2 = 202. Were the hook run after the render,
    // the callback would see the plain 1, 2, 3.
    settings.afterRead = [](ImageFile& source, FrameJob const& job) {
        for (Pixel& p : source.pixels.pixels)
            p.b = 100.0f * static_cast<float>(job.frame) + p.r;
    };
    std::ostringstream err;
    ASSERT_EQ(runBatch(jobs, copy, settings, err), 0) << err.str();
    EXPECT_EQ(seen, (std::vector<float>{101.0f, 202.0f, 303.0f}));
}

TEST(RunBatchTest, WritesOnTheCallingThreadOnlyWithoutOverlap) {
    // The conversion before a write runs where the write does: on a thread of its own with
    // overlap, on the calling thread without; either way every frame is written alike.
    ScratchFolder folder;
    for (long f = 1; f <= 3; ++f)
        writeImage(folder.file("in." + std::to_string(f) + ".exr"), flat(static_cast<float>(f)));
    std::vector<FrameJob> const jobs =
        planJobs(folder.file("in.#.exr"), folder.file("out.#.exr"), std::string("1-3"));
    RenderFrame const copy = [](ImageFile const& source, FrameJob const&) { return source; };
    for (bool const overlap : {true, false}) {
        std::vector<std::thread::id> writers;
        BatchSettings settings;
        settings.progress = false;
        settings.overlap = overlap;
        // The hook runs on the thread that writes, so its thread id stands for the writer's.
        settings.beforeWrite = [&](ImageFile&, FrameJob const&) {
            writers.push_back(std::this_thread::get_id());
        };
        std::ostringstream err;
        ASSERT_EQ(runBatch(jobs, copy, settings, err), 0) << err.str();
        ASSERT_EQ(writers.size(), 3u);
        // With overlap each id must differ from the test's own thread, without it each must equal
        // it.
        for (std::thread::id const writer : writers)
            EXPECT_EQ(writer == std::this_thread::get_id(), !overlap) << "overlap " << overlap;
        EXPECT_EQ(readImage(folder.file("out.3.exr")).pixels.at(0, 0).r, 3.0f);
    }
}

} // namespace
} // namespace corvane::tool
