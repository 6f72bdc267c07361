// corvane-render under a limit of its address space (ulimit -v): it renders or stops with a
// message that names the limit and exits 1, and never hangs or aborts; and the pool size that
// fits a limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "noisy_frame.h"
#include "sanitized.h"
#include "scratch_folder.h"
#include "tool_runner.h"
#include "tools/address_budget.h"
#include "tools/image_io.h"

extern char** environ;

namespace corvane::tool {
namespace {

using testing::sanitized;

constexpr std::uint64_t mib = 1u << 20;

TEST(AddressBudgetTest, ThePoolThatFitsBesideTheRunOrARefusalWithTheLimitNeeded) {
    struct Case {
        std::uint64_t limit;
        std::uint64_t mapped;
        int wanted;
        int pool; // 0: refused
    };
    // Two 8 MiB stacks per pool thread beside the 256 MiB a run keeps: (limit - mapped - 256) / 16.
    Case const cases[] = {
        {2400 * mib, 435 * mib, 15, 15}, // room for 106: the 15 asked for
        {900 * mib, 436 * mib, 15, 13},  // 208 MiB: 13 threads
        {800 * mib, 432 * mib, 15, 7},   // 112 MiB: 7
        {708 * mib, 436 * mib, 15, 1},   // 16 MiB: 1
        {707 * mib, 436 * mib, 15, 0},   // 15 MiB: not even one
        {500 * mib, 435 * mib, 1, 0},    {100 * mib, 435 * mib, 1, 0}, // mapped beyond the limit
        {4000 * mib, 435 * mib, 0, 1},                                 // at least one
    };
    for (Case const& c : cases) {
        AddressBudget const b = fitAddressSpace({c.limit, c.mapped}, c.wanted, 8 * mib);
        if (c.pool == 0) {
            EXPECT_NE(b.refusal.find("ulimit -v"), std::string::npos) << c.limit / mib;
            std::string const needed =
                "a limit of at least " + std::to_string((c.mapped >> 20) + 256 + 16) + " MiB";
            EXPECT_NE(b.refusal.find(needed), std::string::npos) << b.refusal;
        } else {
            EXPECT_EQ(b.refusal, "") << c.limit / mib;
            EXPECT_EQ(b.pool, c.pool) << c.limit / mib;
        }
    }
}

struct LimitedRun {
    bool finished = false; // false: still running at the deadline, then killed
    int exitCode = -1;     // -1: ended by a signal
    int signal = 0;
    std::string err;
};

// Runs corvane-render with `args` in a child whose address space is limited to `limit` bytes;
// a child still running after `deadline` is killed.
LimitedRun runLimited(std::vector<std::string> args, std::uint64_t limit,
                      testing::ScratchFolder const& folder, std::chrono::seconds deadline) {
    std::string const errPath = folder.file(".limited-stderr");
    args.insert(args.begin(), CORVANE_RENDER_PATH);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t const pid = ::fork();
    if (pid == 0) {
        struct rlimit const cap{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        int const err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int const none = ::open("/dev/null", O_RDWR);
        if (err < 0 || none < 0 || ::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(126);
        ::dup2(none, 0);
        ::dup2(none, 1);
        ::dup2(err, 2);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    LimitedRun run;
    if (pid < 0) return run;
    auto const stop = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > stop) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            run.err = testing::slurp(errPath);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.finished = true;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.err = testing::slurp(errPath);
    return run;
}

TEST(AddressLimitTest, UnderEachLimitTheToolRendersOrStopsWithTheLimitNamed) {
    if (sanitized) GTEST_SKIP() << "the sanitizers reserve address space beyond any such limit";
    testing::ScratchFolder folder;
    writeImage(folder.file("in.exr"), testing::noisyFrame(64, 48, 7), SampleType::half);
    std::vector<std::string> const common{"--bundle", CORVANE_BUNDLE_PATH,  "--quiet", "--set",
                                          "mix=0",    folder.file("in.exr")};
    std::vector<std::string> reference = common;
    reference.push_back(folder.file("reference.exr"));
    ASSERT_EQ(testing::runProgram(CORVANE_RENDER_PATH, reference, folder.path().string()).exitCode,
              0);
    ImageFile const expected = readImage(folder.file("reference.exr"));
    // Below about 440 MiB the libraries the program loads do not fit, and the loader or their
    // own start-up code stops it before the program runs; from there up it must answer.
    int rendered = 0;
    for (std::uint64_t limit : {460u, 560u, 720u, 900u, 1200u, 1600u, 2000u, 2400u}) {
        std::string const out = folder.file("out-" + std::to_string(limit) + ".exr");
        std::vector<std::string> args = common;
        args.push_back(out);
        LimitedRun const r = runLimited(args, limit * mib, folder, std::chrono::seconds(60));
        ASSERT_TRUE(r.finished) << limit << " MiB: still running after a minute:\n" << r.err;
        EXPECT_EQ(r.signal, 0) << limit << " MiB:\n" << r.err;
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << limit << " MiB:\n" << r.err;
        if (r.exitCode == 0) {
            ++rendered;
            ImageFile const got = readImage(out);
            ASSERT_EQ(got.pixels.pixels.size(), expected.pixels.pixels.size());
            for (std::size_t i = 0; i < got.pixels.pixels.size(); ++i)
                ASSERT_EQ(got.pixels.pixels[i].r, expected.pixels.pixels[i].r) << limit << " " << i;
        } else {
            EXPECT_NE(r.err.find("ulimit -v"), std::string::npos) << limit << " MiB:\n" << r.err;
            EXPECT_FALSE(std::filesystem::exists(out)) << limit;
        }
    }
    // The range, 900 to 2400 MiB, renders a small frame.
    EXPECT_GE(rendered, 5);
}

} // namespace
} // namespace corvane::tool
