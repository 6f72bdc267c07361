// The bundle's instruction-set levels, read from its disassembly: only functions of the AVX2
// level use AVX instructions (VEX-encoded ones, or the wide ymm and zmm registers), so that no
// inline function or template shared between levels can bring AVX code to a processor without
// it. The SSE2 level is there beside the AVX2 one.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <regex>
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
    std::regex const function(R"(^[0-9a-f]+ <(.*)>:$)");
    // An instruction line: address, tab, mnemonic. VEX-encoded instructions start with v
    // (vmovaps, vzeroupper, ...); legacy SSE never does.
    std::regex const instruction(R"(^\s*[0-9a-f]+:\t(\S+)\s*(.*)$)");
    std::string current;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        std::smatch m;
        if (std::regex_match(line, m, function)) {
            current = m[1];
            d.avxInstructions[current] += 0;
            ++d.functions;
        } else if (!current.empty() && std::regex_match(line, m, instruction)) {
            std::string const mnemonic = m[1];
            std::string const operands = m[2];
            bool const vex = mnemonic.size() > 1 && mnemonic[0] == 'v';
            bool const wide = operands.find("%ymm") != std::string::npos ||
                              operands.find("%zmm") != std::string::npos;
            if (vex || wide) ++d.avxInstructions[current];
        }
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
