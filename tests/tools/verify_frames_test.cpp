// Reading rendered frames back after a run: what --verify names and what it returns.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "engine_reference.h"
#include "scratch_folder.h"
#include "tools/image_io.h"
#include "tools/options.h"
#include "tools/verify_frames.h"

namespace corvane::tool {
namespace {

using testing::ScratchFolder;

// What one call returned and printed. The two streams are kept apart so that a test can check that
// a success leaves err empty and a failure leaves out empty.
struct Verified {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs verifyFrames against string streams. Nothing is caught here, so a UsageError passes through
// to the EXPECT_THROW checks.
Verified verify(std::string const& pattern, std::optional<std::string> const& frames,
                bool quiet = false) {
    std::ostringstream out;
    std::ostringstream err;
    Verified v;
    v.status = verifyFrames(pattern, frames, quiet, out, err);
    v.out = out.str();
    v.err = err.str();
    return v;
}

TEST(VerifyFramesTest, EveryFrameReadsInFullOrIsNamed) {
    ScratchFolder folder;
    ImageFile const frame = testing::demoSceneFile(64, 36);
    for (int f = 1; f <= 4; ++f)
        writeImage(folder.file("o." + std::to_string(f) + ".exr"), frame);
    std::string const pattern = folder.file("o.#.exr");

    Verified const all = verify(pattern, "1-4");
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "verified 4 frames of '" + pattern + "'\n");
    EXPECT_EQ(all.err, "");
    // Without --frames: the frames on disk.
    EXPECT_EQ(verify(pattern, std::nullopt).out, "verified 4 frames of '" + pattern + "'\n");
    // quiet drops the summary line of a successful run.
    EXPECT_EQ(verify(pattern, "1-4", true).out, "");

    // A frame beyond those written, a truncated one (its header intact, its pixels not), and a
    // file of another kind under a frame's name.
    std::filesystem::resize_file(folder.file("o.2.exr"),
                                 std::filesystem::file_size(folder.file("o.2.exr")) / 2);
    // At zero bytes not even the header is left, unlike frame 2, which keeps its first half.
    std::filesystem::resize_file(folder.file("o.3.exr"), 0);
    // Frame 5 was never written, so 2, 3 and 5 fail while 1 and 4 pass, which gives the "3 of 5"
    // below.
    Verified const bad = verify(pattern, "1-5");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    for (std::string const& needed : {"frame 2: '" + folder.file("o.2.exr") + "' does not read",
                                      "frame 3: '" + folder.file("o.3.exr") + "' does not read",
                                      "frame 5: '" + folder.file("o.5.exr") + "' is missing",
                                      "3 of 5 frames of '" + pattern + "' missing or unreadable"})
        EXPECT_NE(bad.err.find(needed), std::string::npos) << bad.err;
    // Intact frames must not be named. Frame 4 follows two bad ones, and frame 5 is still reported
    // after it, so a failure does not end the check.
    EXPECT_EQ(bad.err.find("frame 1:"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.err.find("frame 4:"), std::string::npos) << bad.err;
}

TEST(VerifyFramesTest, AStillAndASequenceWithNothingOnDisk) {
    ScratchFolder folder;
    writeImage(folder.file("still.exr"), testing::demoSceneFile(32, 18));
    // A name without a frame field counts as one frame, and the summary then uses the singular.
    EXPECT_EQ(verify(folder.file("still.exr"), std::nullopt).out,
              "verified 1 frame of '" + folder.file("still.exr") + "'\n");
    // A well-formed pattern that matches nothing is reported through the status and err, not
    // thrown.
    Verified const none = verify(folder.file("none.####.exr"), std::nullopt);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no frames of"), std::string::npos) << none.err;
    // Two separate frame fields, or a range whose end is no number, are errors of usage and throw,
    // although no such files exist either.
    EXPECT_THROW(verify(folder.file("a.#.#.exr"), std::nullopt), UsageError);
    EXPECT_THROW(verify(folder.file("a.#.exr"), "1-x"), UsageError);
}

} // namespace
} // namespace corvane::tool
