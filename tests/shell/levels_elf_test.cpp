// The bundle's instruction-set levels, read from its disassembly: only functions of the AVX2
// level use AVX instructions (VEX-encoded ones, or the wide ymm and zmm registers), so that no
// inline function or template shared between levels can bring AVX code to a processor without
// it. The SSE2 level is there beside the AVX2 one.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

struct Disassembly {
    std::map<std::string, int> avxInstructions; // per function
    int functions = 0;
};

// Functions and, for each, how many of its instructions are AVX ones; empty when objdump
// cannot be run.
Disassembly disassemble(std::string const& path) {
    Disassembly d;
    std::string const command = "objdump -d -C --no-show-raw-insn '" + path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return d;
    std::string current;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        // A function: "0000000000001234 <name>:".
        std::size_t const open = line.find(" <");
        if (open != std::string::npos && line.size() > open + 4 && line.ends_with(">:") &&
            line.find_first_not_of("0123456789abcdef") == open) {
            current = line.substr(open + 2, line.size() - open - 4);
            d.avxInstructions[current] += 0;
            ++d.functions;
            continue;
        }
        // An instruction: "  1234:\tmnemonic operands". VEX-encoded instructions start with v
        // (vmovaps, vzeroupper, ...); legacy SSE never does.
        std::size_t const tab = line.find(":\t");
        if (current.empty() || tab == std::string::npos) continue;
        std::string const rest = line.substr(tab + 2);
        std::size_t const space = rest.find_first_of(" \t");
        std::string const mnemonic = rest.substr(0, space);
        std::string const operands = space == std::string::npos ? "" : rest.substr(space);
        bool const vex = mnemonic.size() > 1 && mnemonic[0] == 'v';
        bool const wide = operands.find("%ymm") != std::string::npos ||
                          operands.find("%zmm") != std::string::npos;
        if (vex || wide) ++d.avxInstructions[current];
    }
    return d;
}

bool inLevel(std::string const& function, std::string const& level) {
    return function.find("corvane::" + level + "::") != std::string::npos;
}

TEST(BundleLevels, OnlyTheAvx2LevelUsesAvxInstructions) {
    Disassembly const d = disassemble(CORVANE_BUNDLE_PATH);
    if (d.functions == 0) GTEST_SKIP() << "objdump is not available";
    int avx2Functions = 0;
    int sse2Functions = 0;
    for (auto const& [function, avx] : d.avxInstructions) {
        if (inLevel(function, "avx2")) {
            avx2Functions += avx > 0 ? 1 : 0;
            continue;
        }
        sse2Functions += inLevel(function, "sse2") ? 1 : 0;
        EXPECT_EQ(avx, 0) << function << " is outside the AVX2 level but uses AVX";
    }
    EXPECT_GT(avx2Functions, 0) << "the AVX2 level is missing";
    EXPECT_GT(sse2Functions, 0) << "the SSE2 level is missing";
}

} // namespace
