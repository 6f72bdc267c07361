// What corvane-render checks of its output folders before it renders, what a disk that fills
// during a run makes it say, the gaps it names in a sequence, and the frames --skip-existing
// leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "noisy_frame.h"
#include "scratch_folder.h"
#include "tool_runner.h"
#include "tools/image_io.h"
#include "tools/missing_frames.h"
#include "tools/output_checks.h"
#include "tools/write_failure.h"

namespace corvane::tool {
namespace {

using testing::ScratchFolder;
using testing::ToolResult;

ImageFile noisyFrame(int w, int h) {
    return testing::noisyFrame(w, h, 4242u);
}

bool contains(std::string const& text, std::string const& part) {
    return text.find(part) != std::string::npos;
}

// Runs the real program with the plug-in bundle under test, in the scratch folder. The bundle goes
// in front of the caller's arguments, and the list is taken by value so that a caller can use its
// own again, as the --skip-existing test does.
ToolResult render(ScratchFolder const& folder, std::vector<std::string> args) {
    args.insert(args.begin(), {"--bundle", CORVANE_BUNDLE_PATH});
    return testing::runProgram(CORVANE_RENDER_PATH, args, folder.path().string());
}

// Part of a line that the tool prints on its error stream once a render has completed. Its absence
// is the proof that nothing was rendered, so the runs checked for it are started without --quiet,
// which could hide the line for another reason.
char const* const firstRenderLine = "first completed render";

// Runs shell scripts in a private mount namespace, where they may mount a small tmpfs over a
// folder of the scratch folder without touching the machine's own mounts: as root with
// `unshare --mount`, else in a user namespace. Unavailable where neither is allowed.
class PrivateMounts {
public:
    // Finds out what the machine allows by trying it: each way of calling unshare has to mount a
    // real 64 KiB tmpfs over a probe folder. The first that succeeds is kept for all later
    // scripts. The scratch folder is held by reference and must outlive this object, so tests
    // declare it first.
    explicit PrivateMounts(ScratchFolder const& folder) : folder_(folder) {
        std::string const probe = folder.file("probe");
        std::filesystem::create_directory(probe);
        for (std::vector<std::string> prefix :
             {std::vector<std::string>{"--mount"},
              std::vector<std::string>{"--mount", "--map-root-user"}}) {
            if (!std::filesystem::exists(unshare)) break;
            // run() takes its arguments from this member, so the candidate has to be in place
            // before the trial mount on the next line.
            prefix_ = prefix;
            if (run("mount -t tmpfs -o size=64k none '" + probe + "'").exitCode == 0) return;
        }
        // Reached when no candidate worked. Without clearing it, the last failed prefix would
        // remain and available() would answer yes.
        prefix_.clear();
    }
    bool available() const { return !prefix_.empty(); }
    // Every call starts a new namespace, and its mounts vanish when the script ends. A script must
    // therefore mount, run the tool and copy out whatever the test wants to look at, all in one
    // call; a later call or the test itself sees only the bare folder beneath the mount.
    ToolResult run(std::string const& script) const {
        std::vector<std::string> args = prefix_;
        args.insert(args.end(), {"sh", "-c", script});
        return testing::runProgram(unshare, args, folder_.path().string());
    }

private:
    static constexpr char const* unshare = "/usr/bin/unshare";
    ScratchFolder const& folder_;
    std::vector<std::string> prefix_;
};

// The tool's command line as one shell word each.
std::string toolCommand(std::vector<std::string> const& args) {
    // Single quotes keep spaces and other shell characters literal, but a single quote within an
    // argument would end the word early, so arguments must not contain one.
    std::string text =
        std::string("'") + CORVANE_RENDER_PATH + "' --bundle '" + CORVANE_BUNDLE_PATH + "'";
    for (std::string const& a : args)
        text += " '" + a + "'";
    return text;
}

TEST(OutputChecksTest, AnOutputFolderThatCannotTakeFilesStopsTheRunBeforeRendering) {
    ScratchFolder folder;
    writeImage(folder.file("in.exr"), noisyFrame(32, 32));
    std::ofstream(folder.file("plain-file")) << "not a folder";
    struct Case {
        std::string output;
        std::string says;
    };
    // The input is a good image in both rows, which leaves the output path as the only reason to
    // stop. The second row has a plain file where the folder should be, so the path exists but
    // cannot hold anything.
    Case const cases[] = {
        {folder.file("missing/out.exr"),
         "the output folder '" + folder.file("missing") + "' does not exist; nothing was rendered"},
        {folder.file("plain-file/out.exr"),
         "the output folder '" + folder.file("plain-file") + "' is not a folder"},
    };
    for (Case const& c : cases) {
        ToolResult const r = render(folder, {folder.file("in.exr"), c.output});
        EXPECT_EQ(r.exitCode, 1) << c.output;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        EXPECT_FALSE(contains(r.err, firstRenderLine)) << r.err;
    }

    // The rows above need no mount and have already been checked when this skips. A read-only
    // mount is used instead of permission bits because root may write in spite of those bits,
    // while a read-only file system refuses root as well.
    PrivateMounts const mounts(folder);
    if (!mounts.available())
        GTEST_SKIP() << "no private mount namespace here for a read-only folder";
    std::string const readOnly = folder.file("read-only");
    std::filesystem::create_directory(readOnly);
    // The tool starts only if the mount succeeded, and exec puts it in place of the shell, so the
    // exit code seen here is the tool's own.
    ToolResult const r =
        mounts.run("mount -t tmpfs -o ro,size=64k none '" + readOnly + "' && exec " +
                   toolCommand({folder.file("in.exr"), readOnly + "/out.exr"}));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The expected text stops after the colon, where the reason for the failure follows.
    EXPECT_TRUE(contains(r.err, "cannot write into the output folder '" + readOnly + "': "))
        << r.err;
    EXPECT_TRUE(contains(r.err, "nothing was rendered")) << r.err;
    EXPECT_FALSE(contains(r.err, firstRenderLine)) << r.err;
}

TEST(OutputChecksTest, TooLittleSpaceForOneFrameStopsTheRunBeforeRendering) {
    ScratchFolder folder;
    PrivateMounts const mounts(folder);
    if (!mounts.available()) GTEST_SKIP() << "no private mount namespace here for a small disk";
    writeImage(folder.file("in.exr"), noisyFrame(256, 256));
    std::string const small = folder.file("small");
    std::filesystem::create_directory(small);
    // 256 x 256 float RGB takes 768 KiB uncompressed; the disk holds 64 KiB.
    ToolResult const r = mounts.run("mount -t tmpfs -o size=64k none '" + small + "' && exec " +
                                    toolCommand({folder.file("in.exr"), small + "/out.exr"}));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "not enough space in '" + small + "'")) << r.err;
    // 768 KiB is 0.75 MiB, shown with one decimal as 0.8.
    EXPECT_TRUE(contains(r.err, "a frame may take 0.8 MiB; nothing was rendered")) << r.err;
    EXPECT_FALSE(contains(r.err, firstRenderLine)) << r.err;
}

TEST(OutputChecksTest, ADiskThatFillsDuringTheRunSaysThereIsNoSpaceAndNamesTheOutput) {
    ScratchFolder folder;
    PrivateMounts const mounts(folder);
    if (!mounts.available()) GTEST_SKIP() << "no private mount namespace here for a small disk";
    ImageFile const frame = noisyFrame(256, 256);
    constexpr int frames = 10;
    for (int i = 0; i < frames; ++i)
        writeImage(folder.file("in.000" + std::to_string(i) + ".exr"), frame);
    // Each disk holds one and a half frames of the output's uncompressed size, so that the first
    // frame fits and the ten do not: the noise, passed through unchanged (mix 0), does not
    // compress much, and a JPEG of it to about a fifth.
    struct Case {
        char const* extension;
        std::uint64_t frameBytes; // 256 x 256 x 3 samples in the format's default sample type
    };
    // A picture has 65536 pixels. Three float samples take 12 bytes each, giving 786432 for EXR;
    // 16-bit samples take 6 bytes, giving 393216 for TIFF and PNG; DPX packs three 10-bit samples
    // into 4 bytes, giving 262144; 8-bit JPEG takes 3 bytes, giving 196608.
    Case const cases[] = {
        {"exr", 786432}, {"tif", 393216}, {"png", 393216}, {"dpx", 262144}, {"jpg", 196608},
    };
    for (Case const& c : cases) {
        std::string const ext = c.extension;
        std::string const disk = folder.file("disk-" + ext);
        std::string const saved = folder.file("saved-" + ext);
        std::filesystem::create_directory(disk);
        std::filesystem::create_directory(saved);
        // One and a half frames, rounded up to whole 4096-byte pages. For JPEG that is 294912
        // bytes, exactly 72 pages. Ten files of about a fifth of 196608 bytes need some 393000, so
        // even the format that shrinks the noise most fills its disk before the run ends.
        std::uint64_t const size = (c.frameBytes * 3 / 2 + 4095) / 4096 * 4096;
        // The shell has to outlive the tool here, so there is no exec. Exit code 99 marks a failed
        // mount, the tool's status is saved before ls and cp replace it, and the finished files
        // are copied out because the tmpfs disappears with the script. The pattern out.* stands
        // outside the quotes so that the shell expands it.
        ToolResult const r = mounts.run(
            "mount -t tmpfs -o size=" + std::to_string(size) + " none '" + disk + "' || exit 99; " +
            toolCommand({"--quiet", "--set", "mix=0", folder.file("in.####.exr"),
                         disk + "/out.####." + ext}) +
            "; status=$?; ls -a '" + disk + "'; cp '" + disk + "'/out.* '" + saved +
            "'/ 2>/dev/null; exit $status");
        ASSERT_NE(r.exitCode, 99) << r.err;
        EXPECT_EQ(r.exitCode, 1) << ext << ": " << r.err;
        // The last digit of the frame number is left open, since the frame that no longer fits
        // depends on how well the format compresses.
        EXPECT_TRUE(contains(r.err, "cannot write '" + disk + "/out.000")) << r.err;
        EXPECT_TRUE(contains(r.err, "no space left on the disk of '" + disk + "'")) << r.err;
        // Temporary files carry ".crv-" in their path. The message has to name the output the user
        // asked for instead, and the listing from ls -a, which shows hidden entries too, must
        // contain no leftover.
        EXPECT_FALSE(contains(r.err, ".crv-")) << r.err;
        EXPECT_FALSE(contains(r.out, ".crv-")) << r.out;
        std::size_t complete = 0;
        // Whatever stands under an output name must be a whole picture, however the run ended. The
        // count then has to lie between one and nine: none would mean that the first frame failed
        // already, ten that the disk never filled.
        for (auto const& entry : std::filesystem::directory_iterator(saved)) {
            EXPECT_NO_THROW(readImage(entry.path().string())) << entry.path();
            ++complete;
        }
        EXPECT_GE(complete, 1u) << ext;
        EXPECT_LT(complete, std::size_t{frames}) << ext;
    }
}

// Reads in binary mode, byte for byte. A file that cannot be opened gives an empty string, so an
// output that vanished differs from any earlier content that was not empty.
std::string fileBytes(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Looks at the folder's direct entries, hidden ones included, and does not descend into them. A
// temporary folder is found by its own name, whatever it contains.
std::vector<std::string> temporaries(std::filesystem::path const& folder) {
    std::vector<std::string> found;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        if (contains(entry.path().filename().string(), ".crv-"))
            found.push_back(entry.path().string());
    return found;
}

// The formats the tool writes, each checked for a write that fails part of the way through.
char const* const writtenFormats[] = {"exr", "tif", "png", "jpg", "dpx"};

TEST(OutputChecksTest, AFileSizeLimitPartWayThroughAWriteFailsItAndKeepsTheOldFileInEveryFormat) {
    // The limit (ulimit -f) fails every write past half of the file with EFBIG, as a full disk
    // fails it with ENOSPC, on any machine and for any user.
    std::string const prlimit = "/usr/bin/prlimit";
    if (!std::filesystem::exists(prlimit)) GTEST_SKIP() << "no prlimit (util-linux) here";
    ScratchFolder folder;
    writeImage(folder.file("in.exr"), noisyFrame(200, 200));
    for (std::string const ext : writtenFormats) {
        std::string const out = folder.file("out." + ext);
        // This run makes the good old file. It uses mix 0 and the limited run below mix 0.5, so
        // the two outputs differ and a replacement of the old file would show in its bytes.
        ASSERT_EQ(
            render(folder, {"--quiet", "--set", "mix=0", folder.file("in.exr"), out}).exitCode, 0)
            << ext;
        std::string const before = fileBytes(out);
        // Half of the old file's size, in bytes. The new file has to be larger than that for the
        // limit to be reached at all.
        std::string const limit = "--fsize=" + std::to_string(before.size() / 2);
        ToolResult const r =
            testing::runProgram(prlimit,
                                {limit, "--", CORVANE_RENDER_PATH, "--bundle", CORVANE_BUNDLE_PATH,
                                 "--quiet", "--set", "mix=0.5", folder.file("in.exr"), out},
                                folder.path().string());
        // On Linux a write past this limit also raises SIGXFSZ, which by default ends the process.
        // The exit code together with the message shows that the tool got past the signal and
        // reported the failed write itself.
        EXPECT_EQ(r.exitCode, 1) << ext << ": " << r.err;
        EXPECT_TRUE(contains(r.err, "corvane-render: ")) << ext << ": " << r.err;
        // libtiff words its own failure (by strips or by scanlines, as OpenImageIO chose to
        // write them); the others' come from the system.
        EXPECT_TRUE(contains(r.err, "cannot write '" + out +
                                        "': " + (ext == "tif" ? "TIFFWrite" : "File too large")))
            << ext << ": " << r.err;
        // Compared within EXPECT_TRUE so that a failure prints the format and not two whole binary
        // files.
        EXPECT_TRUE(fileBytes(out) == before) << ext << ": the old file was changed";
        EXPECT_EQ(temporaries(folder.path()), std::vector<std::string>{}) << ext;
        std::filesystem::remove(out);
    }
}

TEST(OutputChecksTest, AFullDiskPartWayThroughAFrameKeepsTheOldFileAndAFileThatFitsIsWritten) {
    ScratchFolder folder;
    PrivateMounts const mounts(folder);
    if (!mounts.available()) GTEST_SKIP() << "no private mount namespace here for a small disk";
    // A small first frame passes the check of free space made before rendering; the second
    // finds 120 KiB free beside the good output of an earlier run, which it replaces.
    writeImage(folder.file("in.0001.exr"), noisyFrame(8, 8));
    writeImage(folder.file("in.0002.exr"), noisyFrame(200, 200));
    // The room left for the new second frame while the old one still occupies its own pages. The
    // old file may go only when its successor is complete, so both have to fit side by side.
    std::uint64_t constexpr free = 120 * 1024;
    std::uint64_t constexpr page = 4096;
    for (std::string const ext : writtenFormats) {
        // The good old output, and the size of the new one where there is room.
        std::string const good = folder.file("good." + ext);
        std::string const roomy = folder.file("roomy." + ext);
        ASSERT_EQ(render(folder, {"--quiet", "--set", "mix=0", folder.file("in.0002.exr"), good})
                      .exitCode,
                  0);
        ASSERT_EQ(render(folder, {"--quiet", "--set", "mix=0.5", folder.file("in.0002.exr"), roomy})
                      .exitCode,
                  0);
        std::uint64_t const newSize = std::filesystem::file_size(roomy);
        // Two pages of margin on either side keep the outcome clear of the file system's own
        // needs. With 122880 bytes free, a new file of 114688 to 131072 bytes stops the test here;
        // a smaller one must fit and a larger one must fail.
        ASSERT_TRUE(newSize + 2 * page < free || newSize > free + 2 * page)
            << ext << ": " << newSize << " bytes are too near the free space for a clear answer";
        bool const fits = newSize < free;
        // A tmpfs hands out whole pages, so the old file counts rounded up: 10000 bytes take 3
        // pages, or 12288 bytes. The disk would then be 12288 + 4096 + 122880 = 139264 bytes.
        std::uint64_t const oldPages = (std::filesystem::file_size(good) + page - 1) / page;
        std::uint64_t const size = oldPages * page + page + free; // a page for frame 1
        std::string const disk = folder.file("disk-" + ext);
        std::string const saved = folder.file("saved-" + ext);
        std::filesystem::create_directory(disk);
        std::filesystem::create_directory(saved);
        // Exit codes 99 and 98 tell a failed mount and a failed copy of the old output from the
        // tool's own result. Copying '/.' takes hidden entries along, unlike a pattern such as
        // out.*, so that temporaries() can find leftovers in the saved folder.
        ToolResult const r = mounts.run(
            "mount -t tmpfs -o size=" + std::to_string(size) + " none '" + disk +
            "' || exit 99; cp '" + good + "' '" + disk + "/out.0002." + ext + "' || exit 98; " +
            toolCommand({"--quiet", "--set", "mix=0.5", folder.file("in.####.exr"),
                         disk + "/out.####." + ext}) +
            "; status=$?; cp -a '" + disk + "'/. '" + saved + "'/; exit $status");
        ASSERT_NE(r.exitCode, 99) << r.err;
        ASSERT_NE(r.exitCode, 98) << r.err;
        // The small first frame must be there in either case: a failure on the second frame does
        // not undo it.
        EXPECT_NO_THROW(readImage(saved + "/out.0001." + ext)) << ext;
        EXPECT_EQ(temporaries(saved), std::vector<std::string>{}) << ext;
        if (fits) {
            EXPECT_EQ(r.exitCode, 0) << ext << ": " << r.err;
            // The roomy copy was made with the same input and the same mix, so a file that fits
            // has to match it byte for byte, wherever it was written.
            EXPECT_TRUE(fileBytes(saved + "/out.0002." + ext) == fileBytes(roomy))
                << ext << ": not the file written where there is room";
        } else {
            EXPECT_EQ(r.exitCode, 1) << ext << ": " << r.err;
            EXPECT_TRUE(contains(r.err, "cannot write '" + disk + "/out.0002." + ext +
                                            "': no space left on the disk of '" + disk + "'"))
                << ext << ": " << r.err;
            EXPECT_TRUE(fileBytes(saved + "/out.0002." + ext) == fileBytes(good))
                << ext << ": the old file was changed";
        }
    }
}

TEST(OutputChecksTest, AWriteFailureNamesTheOutputAndSaysWhenThereIsNoSpace) {
    ScratchFolder folder; // on a disk with room: only the reason can say it is full
    std::string const shots = folder.path().string();
    std::string const temporary = shots + "/.crv-node-12-a1B2c3/f.exr";
    std::string const output = shots + "/out.0001.exr";
    struct Case {
        std::string reason;
        std::string says;
    };
    // The first row wants the temporary path replaced by the output's within the library's
    // sentence. The other two carry the system's words for a full disk, once inside a longer
    // message and once alone, and must name the folder; the last also checks that a parenthesis
    // follows.
    Case const cases[] = {
        {"Failed to write pixel data to image file \"" + temporary + "\". File output failed.",
         "Failed to write pixel data to image file \"" + output + "\". File output failed."},
        {"DPX write failed (No space left on device)", "no space left on the disk of '" + shots},
        {"No space left on device", "no space left on the disk of '" + shots + "' ("},
    };
    for (Case const& c : cases) {
        std::string const text = writeFailureReason(c.reason, temporary, output, shots);
        EXPECT_TRUE(contains(text, c.says)) << text;
        EXPECT_FALSE(contains(text, ".crv-")) << text;
    }
}

TEST(OutputChecksTest, PngAndJpegFilesCutShortAreNotComplete) {
    ScratchFolder folder;
    ImageFile const frame = noisyFrame(32, 32);
    for (char const* name : {"whole.png", "whole.jpg", "whole.exr"}) {
        std::string const path = folder.file(name);
        // Character 6 is the first letter after "whole.", so 'e' picks out the EXR, which is
        // written as float while the other two get 8-bit samples.
        writeImage(path, frame, name[6] == 'e' ? SampleType::float32 : SampleType::uint8);
        FileFormat const format = formatForPath(path);
        EXPECT_TRUE(endsComplete(path, format)) << name;
        // Three bytes are enough to damage both endings: a PNG closes with a 12-byte IEND chunk
        // and a JPEG with a 2-byte end marker.
        std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);
        // A writer that reports its own short writes needs no check.
        EXPECT_EQ(endsComplete(path, format), format == FileFormat::openexr) << name;
    }
    // A file that does not exist counts as incomplete and raises no error.
    EXPECT_FALSE(endsComplete(folder.file("absent.png"), FileFormat::png));
}

TEST(OutputChecksTest, AFrameIsEstimatedAtItsUncompressedSize) {
    struct Case {
        int width, height, channels;
        SampleType type;
        std::uint64_t bytes;
    };
    // The sizes are samples alone, with nothing added for headers: 4 x 2 x 3 samples of one byte
    // are exactly 24. The last row is 3840 x 2160 x 4 x 4 bytes.
    Case const cases[] = {
        {4, 2, 3, SampleType::uint8, 24},
        {4, 2, 4, SampleType::uint16, 64},
        {4, 2, 4, SampleType::half, 64},
        {4, 2, 3, SampleType::float32, 96},
        {3, 1, 3, SampleType::uint10, 12}, // three 10-bit samples pack into 4 bytes
        {4, 1, 3, SampleType::uint10, 16}, // twelve samples: four words
        {3840, 2160, 4, SampleType::float32, 132710400},
    };
    for (Case const& c : cases)
        EXPECT_EQ(frameBytes(c.width, c.height, c.channels, c.type), c.bytes)
            << c.width << "x" << c.height << "x" << c.channels;
}

TEST(OutputChecksTest, FramesMissingFromASequenceAreListedAsFramesTakesThem) {
    struct Case {
        std::vector<long> found;
        char const* list;
        unsigned long long count;
    };
    // The usual step between frames is worked out from the list. For 10, 20, 50 it is 10, so 30
    // and 40 are missing and are written as a range with its step. A single frame or a single gap
    // gives nothing to compare with, so nothing is missing. The last row spans more than a long
    // can hold and must not overflow.
    Case const cases[] = {
        {{1, 2, 3}, "", 0},
        {{5}, "", 0},
        {{1, 3, 5, 7}, "", 0}, // every other frame: nothing missing
        {{1, 2, 4, 7, 8}, "3,5-6", 3},
        {{10, 20, 50}, "30-40x10", 2},
        {{-3, -2, 1}, "-1-0", 2},
        {{LONG_MIN, LONG_MAX}, "", 0},
    };
    for (Case const& c : cases) {
        // Starts at a value that no row expects, so a count left unset would be noticed, also
        // where the answer is 0.
        unsigned long long count = 99;
        EXPECT_EQ(missingFrames(c.found, count), c.list) << c.list;
        EXPECT_EQ(count, c.count) << c.list;
    }
    unsigned long long count = 0;
    // The third argument limits the list to two entries and the dots mark the rest. The count
    // still covers all four missing frames: 2, 4, 6 and 8.
    EXPECT_EQ(missingFrames({0, 1, 3, 5, 7, 9}, count, 2), "2,4,...");
    EXPECT_EQ(count, 4u);
}

TEST(OutputChecksTest, ARunWithoutFramesWarnsOfTheFramesMissingFromItsSequence) {
    ScratchFolder folder;
    ImageFile const frame = noisyFrame(8, 8);
    for (char const* name : {"in.0001.exr", "in.0002.exr", "in.0004.exr", "in.0007.exr"})
        writeImage(folder.file(name), frame);
    ToolResult const r =
        render(folder, {"--quiet", folder.file("in.####.exr"), folder.file("out.####.exr")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Frames 3, 5 and 6 are the gaps between the first and the last file found. The warning
    // appears in spite of --quiet and leaves the exit code at 0.
    EXPECT_TRUE(contains(r.err, "warning: 3 frames of '" + folder.file("in.####.exr") +
                                    "' between 1 and 7 are missing and not rendered: 3,5-6"))
        << r.err;
    ToolResult const listed =
        render(folder, {"--quiet", "--frames", "1-2", folder.file("in.####.exr"),
                        folder.file("out.####.exr")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    // With --frames the user has chosen the frames, so the gaps that still exist in the folder are
    // not mentioned.
    EXPECT_FALSE(contains(listed.err, "missing")) << listed.err;
}

TEST(OutputChecksTest, SkipExistingLeavesCompleteOutputsAloneAndRendersTheRest) {
    ScratchFolder folder;
    ImageFile const frame = noisyFrame(64, 64);
    for (char const* name : {"in.0001.exr", "in.0002.exr", "in.0003.exr", "in.0004.exr"})
        writeImage(folder.file(name), frame);
    std::vector<std::string> const args{"--quiet", folder.file("in.####.exr"),
                                        folder.file("out.####.exr")};
    ASSERT_EQ(render(folder, args).exitCode, 0);
    // All four inputs are the same picture, so this one output serves as the expected result for
    // every frame rendered again below.
    ImageFile const first = readImage(folder.file("out.0001.exr"));
    // Frame 2 cut short as by a crash of some other writer, frame 3 gone, frame 4 a PNG's
    // worth of garbage; frame 1 is complete and marked by its time.
    std::filesystem::resize_file(folder.file("out.0002.exr"),
                                 std::filesystem::file_size(folder.file("out.0002.exr")) / 2);
    std::filesystem::remove(folder.file("out.0003.exr"));
    std::ofstream(folder.file("out.0004.exr"), std::ios::trunc) << "not an image";
    // A day back, so that any rewrite is certain to change the time, however coarse the file
    // system's clock. An unchanged time thus proves that frame 1 was left alone.
    auto const stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(folder.file("out.0001.exr"), stamp);

    std::vector<std::string> skipping = args;
    skipping.insert(skipping.begin(), "--skip-existing");
    // Quiet is taken out because the checks below read the skip message and look for the line of a
    // completed render.
    skipping.erase(std::find(skipping.begin(), skipping.end(), "--quiet"));
    ToolResult const r = render(folder, skipping);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "skipping 1 of 4 outputs already written in full")) << r.err;
    EXPECT_EQ(std::filesystem::last_write_time(folder.file("out.0001.exr")), stamp);
    for (char const* name : {"out.0002.exr", "out.0003.exr", "out.0004.exr"}) {
        ImageFile const again = readImage(folder.file(name));
        ASSERT_EQ(again.pixels.pixels.size(), first.pixels.pixels.size()) << name;
        // The pixels must match to the bit. The sizes are asserted first because memcmp reads as
        // many bytes from the new picture as the reference holds.
        EXPECT_EQ(std::memcmp(again.pixels.pixels.data(), first.pixels.pixels.data(),
                              first.pixels.pixels.size() * sizeof(Pixel)),
                  0)
            << name;
    }
    // Without the option every output is written again.
    ASSERT_EQ(render(folder, args).exitCode, 0);
    // This plain run also leaves all four outputs complete, which the last run relies on when it
    // expects to skip 4 of 4.
    EXPECT_NE(std::filesystem::last_write_time(folder.file("out.0001.exr")), stamp);
    // With every output complete, nothing renders at all.
    ToolResult const none = render(folder, skipping);
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_TRUE(contains(none.err, "skipping 4 of 4 outputs")) << none.err;
    EXPECT_FALSE(contains(none.err, firstRenderLine)) << none.err;
}

} // namespace
} // namespace corvane::tool
