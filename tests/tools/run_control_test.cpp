// corvane-render interrupted, and refusing a sequence with a frame missing: what is left on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "noisy_frame.h"
#include "scratch_folder.h"
#include "tool_runner.h"
#include "tools/image_io.h"

namespace corvane::tool {
namespace {

using testing::ScratchFolder;

ImageFile noisyFrame(int w, int h) {
    return testing::noisyFrame(w, h, 12345u);
}

// Whether a temporary folder holds the file being written (the run also makes and removes an
// empty one when it checks that the folder takes files).
bool hasTemporary(ScratchFolder const& folder) {
    // The run can remove its temporary folder between the listing and the look inside. The
    // error_code overload then sets `ec` instead of throwing, and returns false, which alone would
    // pass for "not empty"; hence the added test of `ec`.
    std::error_code ec;
    for (std::string const& name : folder.entries())
        if (name.rfind(".crv-", 0) == 0 && !std::filesystem::is_empty(folder.path() / name, ec) &&
            !ec)
            return true;
    return false;
}

// Starts the program, waits until its temporary output appears, then sends `signal`; returns the
// exit status, or -1 when the run ended before the temporary file was seen.
int interruptDuringTheWrite(ScratchFolder const& folder, std::vector<std::string> args,
                            int signal) {
    // `argv` points into the strings of `all`, so `all` is filled first and must stay unchanged
    // until the spawn. The program's own path is argument 0, and a null pointer ends the array.
    std::vector<std::string> all{CORVANE_RENDER_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int const spawned =
        posix_spawn(&pid, CORVANE_RENDER_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number rather than setting errno; -2 keeps a failed start apart
    // from a run that ended too soon.
    if (spawned != 0) return -2;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool seen = false;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (hasTemporary(folder)) {
            seen = true;
            ::kill(pid, signal);
            break;
        }
        // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended. In
        // that case the child is already reaped, so the function returns at once and must not
        // reach the second waitpid.
        if (waitpid(pid, &status, WNOHANG) == pid) return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Past the 60 second deadline the child may still be running; without this kill the blocking
    // waitpid below could hang the test.
    if (!seen) ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (!seen) return -1;
    // A child killed outright by the signal has no exit status and gives -3, so the test passes
    // only if the program catches the signal and exits by itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST(RunControlTest, AnInterruptDuringTheWriteLeavesNoTemporaryFileAndExitsWith128PlusTheSignal) {
    ScratchFolder folder;
    writeImage(folder.file("big.exr"), noisyFrame(2048, 2048));
    struct Case {
        int signal;
        int exitCode;
    };
    // SIGINT is 2, SIGTERM 15 and SIGHUP 1, so 128 + 2 = 130, 143 and 129. The cases share one
    // folder: the listing check at the end of each also shows that the next starts with the input
    // alone.
    for (Case const c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
        int const code =
            interruptDuringTheWrite(folder,
                                    {"--bundle", CORVANE_BUNDLE_PATH, "--quiet", "--set", "mix=0",
                                     folder.file("big.exr"), folder.file("out.exr")},
                                    c.signal);
        ASSERT_NE(code, -1) << "the run finished before its temporary file was seen";
        EXPECT_EQ(code, c.exitCode);
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"big.exr"});
    }
}

TEST(RunControlTest, ASequenceWithAMissingFrameWritesNothingAndNamesTheFrame) {
    ScratchFolder folder;
    ImageFile const frame = noisyFrame(8, 8);
    // Of frames 1 to 5, frame 3 has no file and frame 5 has one that is not a picture, which makes
    // the 2 of 5 expected below.
    for (char const* name : {"in.0001.exr", "in.0002.exr", "in.0004.exr"})
        writeImage(folder.file(name), frame);
    std::ofstream(folder.file("in.0005.exr")) << "not an image";
    testing::ToolResult const r =
        testing::runProgram(CORVANE_RENDER_PATH,
                            {"--bundle", CORVANE_BUNDLE_PATH, "--quiet", "--frames", "1-5",
                             folder.file("in.####.exr"), folder.file("out.####.exr")},
                            folder.path().string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("2 of 5 inputs are missing or unreadable; nothing was rendered"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("frame 3: cannot read '" + folder.file("in.0003.exr") + "': no such file"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("frame 5: cannot read"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("first completed render"), std::string::npos) << r.err;
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.0001.exr", "in.0002.exr",
                                                          "in.0004.exr", "in.0005.exr"}));
}

} // namespace
} // namespace corvane::tool
