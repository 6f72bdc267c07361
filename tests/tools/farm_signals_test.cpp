// corvane-render under what a farm or a shell does to a process: a reader of its output that goes
// away, and a kill that leaves no chance to clean up; and the temporary folders such a kill
// leaves, traced to their host and process and swept by the next run.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "noisy_frame.h"
#include "scratch_folder.h"
#include "tool_runner.h"
#include "tools/image_io.h"
#include "tools/temporary_folders.h"

namespace corvane::tool {
namespace {

using testing::ScratchFolder;

ImageFile noisyFrame(int w, int h) {
    return testing::noisyFrame(w, h, 777u);
}

std::vector<char*> argvOf(std::vector<std::string>& all) {
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

std::string hostNameOfMachine() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// The id of a process that has ended and been reaped (so that no process has it, until the
// system hands the number out again).
pid_t endedProcessId() {
    std::vector<std::string> all{"/bin/true"};
    std::vector<char*> argv = argvOf(all);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv.data(), environ) != 0) return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

std::vector<std::string> temporaries(ScratchFolder const& folder) {
    std::vector<std::string> names;
    for (std::string const& name : folder.entries())
        if (name.rfind(".crv-", 0) == 0) names.push_back(name);
    return names;
}

// The temporary folders that hold a file being written (the run also makes and removes an
// empty one when it checks that the folder takes files).
std::vector<std::string> filledTemporaries(ScratchFolder const& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::string const& name : temporaries(folder))
        if (!std::filesystem::is_empty(folder.path() / name, ec) && !ec) names.push_back(name);
    return names;
}

TEST(FarmSignalsTest, AClosedOutputStreamNeverLosesAFinishedRender) {
    ScratchFolder folder;
    ImageFile const frame = noisyFrame(64, 64);
    for (char const* name : {"in.0001.exr", "in.0002.exr"})
        writeImage(folder.file(name), frame);
    // Which of standard output and error go into a pipe nobody reads any more, as `| head`
    // leaves them once head has exited.
    struct Case {
        bool out;
        bool err;
    };
    for (Case const c : {Case{false, true}, Case{true, true}}) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        ::close(pipeEnds[0]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (c.out) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        if (c.err) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
        // A render prints its colour note and a progress line a frame.
        std::vector<std::string> all{CORVANE_RENDER_PATH, "--bundle", CORVANE_BUNDLE_PATH,
                                     folder.file("in.####.exr"), folder.file("out.####.exr")};
        std::vector<char*> argv = argvOf(all);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, CORVANE_RENDER_PATH, &actions, nullptr, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        for (char const* name : {"out.0001.exr", "out.0002.exr"}) {
            ImageFile const out = readImage(folder.file(name));
            EXPECT_EQ(out.pixels.width(), 64u) << name;
        }
        EXPECT_EQ(temporaries(folder), std::vector<std::string>{});
        std::filesystem::remove(folder.file("out.0001.exr"));
        std::filesystem::remove(folder.file("out.0002.exr"));
    }
}

TEST(FarmSignalsTest, AKilledRunsTemporaryFolderNamesItsProcessAndTheNextRunSweepsIt) {
    ScratchFolder folder;
    writeImage(folder.file("big.exr"), noisyFrame(2048, 2048));
    writeImage(folder.file("small.exr"), noisyFrame(16, 16));
    std::vector<std::string> all{CORVANE_RENDER_PATH,
                                 "--bundle",
                                 CORVANE_BUNDLE_PATH,
                                 "--quiet",
                                 "--set",
                                 "mix=0",
                                 folder.file("big.exr"),
                                 folder.file("out.exr")};
    std::vector<char*> argv = argvOf(all);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, CORVANE_RENDER_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<std::string> seen;
    int status = 0;
    while (seen.empty() && std::chrono::steady_clock::now() < deadline) {
        seen = filledTemporaries(folder);
        if (seen.empty()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, SIGKILL); // as a farm ends a task that ran out of time: no handler runs
    waitpid(pid, &status, 0);
    ASSERT_EQ(seen.size(), 1u) << "the run ended before its temporary folder was seen";
    std::string const expected =
        ".crv-" + hostNameOfMachine() + "-" + std::to_string(static_cast<long>(pid)) + "-";
    EXPECT_EQ(seen.front().rfind(expected, 0), 0u) << seen.front();
    EXPECT_EQ(seen.front().size(), expected.size() + 6) << seen.front();
    ASSERT_EQ(temporaries(folder), seen) << "a killed run leaves its temporary folder";

    testing::ToolResult const next = testing::runProgram(
        CORVANE_RENDER_PATH,
        {"--bundle", CORVANE_BUNDLE_PATH, folder.file("small.exr"), folder.file("next.exr")},
        folder.path().string());
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(temporaries(folder), std::vector<std::string>{});
    EXPECT_NE(next.err.find("removed 1 temporary folder of ended runs"), std::string::npos)
        << next.err;
    EXPECT_TRUE(std::filesystem::exists(folder.file("next.exr")));
}

TEST(FarmSignalsTest, TheSweepRemovesOnlyThisHostsEndedProcessesFolders) {
    ScratchFolder folder;
    std::string const host = hostNameOfMachine();
    std::string const ended = std::to_string(static_cast<long>(endedProcessId()));
    std::string const live = std::to_string(static_cast<long>(::getppid()));
    struct Case {
        std::string name;
        bool removed;
    };
    Case const cases[] = {
        {".crv-" + host + "-" + ended + "-aB3xYz", true},
        {".crv-" + host + "-" + live + "-aB3xYz", false},
        {".crv-" + host + "-" + std::to_string(::getpid()) + "-aB3xYz", false},
        {".crv-other-node-7-" + ended + "-aB3xYz", false},
        {".crv-aB3xYz", false},
        {"crv-" + host + "-" + ended + "-aB3xYz", false},
    };
    for (Case const& c : cases) {
        std::filesystem::create_directory(folder.path() / c.name);
        std::ofstream(folder.path() / c.name / "f.exr") << "partial";
    }
    // A link and a folder holding a folder, named as the ended process's: never followed or
    // emptied.
    std::string const link = ".crv-" + host + "-" + ended + "-link00";
    std::filesystem::create_directory_symlink(folder.path() / cases[1].name, folder.path() / link);
    std::string const nested = ".crv-" + host + "-" + ended + "-nest00";
    std::filesystem::create_directories(folder.path() / nested / "inner");

    std::vector<std::string> const removed = sweepLeftovers(folder.path().string());
    EXPECT_EQ(removed, std::vector<std::string>{cases[0].name});
    for (Case const& c : cases)
        EXPECT_EQ(std::filesystem::exists(folder.path() / c.name), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / link));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / cases[1].name / "f.exr"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / nested / "inner"));
}

TEST(FarmSignalsTest, TemporaryFolderNamesGiveTheirHostAndProcess) {
    struct Case {
        char const* name;
        bool owned;
        char const* host;
        long pid;
    };
    Case const cases[] = {
        {".crv-render-node-03-4711-a1B2c3", true, "render-node-03", 4711},
        {".crv-vm-1-Zz9zz9", true, "vm", 1},
        {".crv-a.b.example-99999-XXXXXX", true, "a.b.example", 99999},
        {".crv-aB3xYz", false, "", 0},        // the older form: no owner
        {".crv--4711-a1B2c3", false, "", 0},  // no host
        {".crv-node-0-a1B2c3", false, "", 0}, // no process 0
        {".crv-node-47x1-a1B2c3", false, "", 0},
        {".crv-node-4711-a1B2c", false, "", 0}, // five random characters
        {"crv-node-4711-a1B2c3", false, "", 0},
    };
    for (Case const& c : cases) {
        std::optional<TemporaryOwner> const owner = temporaryOwner(c.name);
        ASSERT_EQ(owner.has_value(), c.owned) << c.name;
        if (!owner) continue;
        EXPECT_EQ(owner->host, c.host) << c.name;
        EXPECT_EQ(owner->pid, c.pid) << c.name;
    }
    std::string const made = temporaryFolderTemplate("shots");
    std::string const expected = "shots/.crv-" + hostNameOfMachine() + "-" +
                                 std::to_string(static_cast<long>(::getpid())) + "-XXXXXX";
    EXPECT_EQ(made, expected);
}

} // namespace
} // namespace corvane::tool
