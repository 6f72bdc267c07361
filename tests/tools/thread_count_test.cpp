// corvane-render's threads on a slot of a few processors: counted in /proc while the program
// renders a short sequence, under taskset and under --threads.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine_reference.h"
#include "mask_processors.h"
#include "scratch_folder.h"
#include "tools/image_io.h"

extern char** environ;

namespace corvane::tool {
namespace {

using testing::ScratchFolder;

// The thread ids of a process ("self" for this one).
std::set<std::string> threadsOf(std::string const& pid) {
    std::set<std::string> ids;
    DIR* tasks = ::opendir(("/proc/" + pid + "/task").c_str());
    if (tasks == nullptr) return ids;
    while (dirent const* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.') ids.insert(entry->d_name);
    ::closedir(tasks);
    return ids;
}

struct SampledRun {
    int exitCode = -1;
    int peakThreads = 0;
};

// Runs `args` (a program and its arguments) with its output thrown away, and samples its
// threads every millisecond until it ends. A thread counts when it is there in two samples in a
// row, so that one seen only as it exits (the kernel lists it a little after it was joined)
// does not.
SampledRun sampleThreads(std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    SampledRun run;
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        std::string const name = std::to_string(pid);
        std::set<std::string> before;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            std::set<std::string> const now = threadsOf(name);
            int held = 0;
            for (std::string const& id : now)
                held += before.count(id) != 0 ? 1 : 0;
            run.peakThreads = std::max(run.peakThreads, held);
            before = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

using testing::maskProcessors;

bool onPath(std::string const& program) {
    for (char const* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (::access((folder + program).c_str(), X_OK) == 0) return true;
    return false;
}

// The threads a run may have beyond those its libraries start as they load: the reading and
// the writing thread (with two processors or more), OpenImageIO's and OpenEXR's pools of at
// most `processors` each, and the plug-in's workers: at most seven besides the calling thread,
// counted from the machine's processors whatever the mask, twice over for the moment when one
// pass's workers are still exiting as the next pass's start (on a busy slot an exiting thread
// may wait a few milliseconds for a processor).
int budgetFor(int processors) {
    unsigned const machine = std::thread::hardware_concurrency();
    int const pluginWorkers = machine >= 2 ? static_cast<int>(std::min(machine, 8u)) - 1 : 0;
    int const overlap = processors >= 2 ? 2 : 0;
    return overlap + 2 * processors + 2 * pluginWorkers;
}

// Sized from every processor of the machine, the tool ran 43 threads on this 15-processor
// machine under taskset -c 0,1, above the bound from 7 processors up; on a machine of two the
// test cannot tell the two sizings apart.
TEST(ThreadCountTest, TheToolsThreadsFitTheProcessorsItMayUse) {
    // Threads this process had before it did anything: the main thread and those the shared
    // libraries it has in common with the tool (OpenImageIO's, and theirs) start as they load.
    int const atLoad = static_cast<int>(threadsOf("self").size());
    ASSERT_GE(atLoad, 1);
    std::vector<int> const cpus = maskProcessors();
    if (cpus.size() < 2 || !onPath("taskset"))
        GTEST_SKIP() << "needs taskset and two processors in the test's own mask";
    ScratchFolder folder;
    ImageFile const frame = testing::demoSceneFile(640, 360);
    for (int f = 1; f <= 4; ++f)
        writeImage(folder.file("in." + std::to_string(f) + ".exr"), frame);
    std::string const pair = std::to_string(cpus[0]) + "," + std::to_string(cpus[1]);
    struct Case {
        std::string what;
        std::vector<std::string> prefix;
        std::vector<std::string> options;
        int processors;
    };
    Case const cases[] = {
        {"taskset -c " + pair, {"taskset", "-c", pair}, {}, 2},
        {"--threads 2", {}, {"--threads", "2"}, 2},
        {"--threads 1", {}, {"--threads", "1"}, 1},
        {"taskset and --threads 8", {"taskset", "-c", pair}, {"--threads", "8"}, 2},
    };
    for (Case const& c : cases) {
        std::vector<std::string> args = c.prefix;
        args.insert(args.end(), {CORVANE_RENDER_PATH, "--bundle", CORVANE_BUNDLE_PATH, "--quiet"});
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(),
                    {"--frames", "1-4", folder.file("in.#.exr"), folder.file("out.#.exr")});
        SampledRun const run = sampleThreads(args);
        ASSERT_EQ(run.exitCode, 0) << c.what;
        int const bound = atLoad + budgetFor(c.processors);
        EXPECT_LE(run.peakThreads, bound) << c.what;
        // The sampler saw the render: the plug-in's workers were there.
        EXPECT_GT(run.peakThreads, atLoad) << c.what;
        std::printf("%s: peak %d threads (%d at load, at most %d)\n", c.what.c_str(),
                    run.peakThreads, atLoad, bound);
    }
}

} // namespace
} // namespace corvane::tool
