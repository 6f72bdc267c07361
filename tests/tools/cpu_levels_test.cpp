// The bundle on processors without the wider levels: corvane-render run under an emulated
// Westmere processor (no AVX) and an emulated Haswell processor (AVX2, no AVX-512), in qemu's
// user-mode emulator when it is installed, renders the same bits as the native processor,
// whatever level each of them chooses, and a pinned level the processor lacks falls back
// instead of failing. An instruction of a level the emulated processor lacks stops the program
// (qemu runs no AVX-512 at all), so a finished render shows the level was left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine_reference.h"
#include "sanitized.h"
#include "scratch_folder.h"
#include "tool_runner.h"
#include "tools/image_io.h"

namespace corvane::tool {
namespace {

using testing::sanitized;
using testing::ScratchFolder;
using testing::ToolResult;

char const* const emulator = "/usr/bin/qemu-x86_64";

class CpuLevelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (sanitized) GTEST_SKIP() << "a sanitized build does not run under the emulator";
        if (!std::filesystem::exists(emulator)) GTEST_SKIP() << "qemu-x86_64 is not installed";
        writeImage(folder.file("in.exr"), testing::demoSceneFile(67, 38));
    }

    std::vector<std::string> arguments(std::string const& output) const {
        return {CORVANE_RENDER_PATH,
                "--bundle",
                CORVANE_BUNDLE_PATH,
                "--quiet",
                "--set",
                "space=2",
                folder.file("in.exr"),
                folder.file(output)};
    }
    ToolResult native(std::string const& output) {
        std::vector<std::string> args = arguments(output);
        std::string const program = args.front();
        args.erase(args.begin());
        return testing::runProgram(program, args, folder.path().string());
    }
    // Under an emulated processor of 2010 (SSE4.2, no AVX), with `environment` set for the tool.
    ToolResult westmere(std::string const& output, std::vector<std::string> environment = {}) {
        return emulated("Westmere", output, std::move(environment));
    }
    // Under the emulated processor `cpu` (a qemu -cpu model), with `environment` set for the
    // tool.
    ToolResult emulated(std::string const& cpu, std::string const& output,
                        std::vector<std::string> environment = {}) {
        std::vector<std::string> args{"-cpu", cpu};
        for (std::string const& e : environment) {
            args.push_back("-E");
            args.push_back(e);
        }
        for (std::string const& a : arguments(output))
            args.push_back(a);
        return testing::runProgram(emulator, args, folder.path().string());
    }

    void expectSameBits(std::string const& a, std::string const& b) {
        FloatImage const x = readImage(folder.file(a)).pixels;
        FloatImage const y = readImage(folder.file(b)).pixels;
        ASSERT_EQ(x.pixels.size(), y.pixels.size());
        ASSERT_FALSE(x.pixels.empty());
        EXPECT_EQ(
            std::memcmp(x.pixels.data(), y.pixels.data(), x.pixels.size() * sizeof x.pixels[0]), 0)
            << a << " and " << b << " differ";
    }

    ScratchFolder folder;
};

TEST_F(CpuLevelsTest, AnEmulatedProcessorWithoutAvxRendersTheNativeBits) {
    ToolResult const here = native("native.exr");
    ASSERT_EQ(here.exitCode, 0) << here.err;
    ToolResult const old = westmere("westmere.exr");
    ASSERT_EQ(old.exitCode, 0) << old.err;
    expectSameBits("native.exr", "westmere.exr");
}

TEST_F(CpuLevelsTest, AnEmulatedProcessorWithoutAvx512RendersTheNativeBits) {
    ToolResult const here = native("native.exr");
    ASSERT_EQ(here.exitCode, 0) << here.err;
    ToolResult const haswell = emulated("Haswell", "haswell.exr");
    ASSERT_EQ(haswell.exitCode, 0) << haswell.err;
    expectSameBits("native.exr", "haswell.exr");
}

TEST_F(CpuLevelsTest, APinnedLevelTheProcessorLacksFallsBack) {
    ToolResult const old = westmere("pinned.exr", {"CORVANE_SIMD=avx2"});
    ASSERT_EQ(old.exitCode, 0) << old.err;
    ToolResult const here = native("native.exr");
    ASSERT_EQ(here.exitCode, 0) << here.err;
    expectSameBits("native.exr", "pinned.exr");
    struct Pin {
        char const* cpu;
        char const* level;
    };
    for (Pin const pin : {Pin{"Westmere", "avx512"}, Pin{"Haswell", "avx512"}}) {
        std::string const output = std::string(pin.cpu) + "-" + pin.level + ".exr";
        ToolResult const r = emulated(pin.cpu, output, {std::string("CORVANE_SIMD=") + pin.level});
        ASSERT_EQ(r.exitCode, 0) << pin.cpu << " pinned to " << pin.level << ": " << r.err;
        expectSameBits("native.exr", output);
    }
}

} // namespace
} // namespace corvane::tool
