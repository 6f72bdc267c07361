// The bundle's instruction-set levels, read from its disassembly: AVX instructions (VEX-encoded
// ones, or the wide ymm registers) appear only in functions of the AVX2 and AVX-512 levels, and
// AVX-512 ones (EVEX-encoded, the zmm and opmask registers) only in the AVX-512 level, so that
// no inline function or template shared between levels can bring wider code to a processor
// without it. No level holds a fused multiply-add. Every level is there.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// What the instructions of one function need.
struct Needs {
    int vex = 0;    // VEX-encoded (AVX, AVX2, and the opmask moves of AVX-512)
    int evex = 0;   // EVEX-encoded (AVX-512)
    int ymm = 0;    // reading or writing a ymm register
    int avx512 = 0; // reading or writing a zmm or opmask register
    int fused = 0;  // a fused multiply-add of any kind
    int total = 0;
};

struct Disassembly {
    std::map<std::string, Needs> functions;
};

// The first byte of an instruction after any segment or address-size prefix, from objdump's
// raw bytes ("62 f1 7c 48 58 c1"); -1 when there is none.
int opcodeByte(std::string const& raw) {
    std::size_t at = 0;
    while (at + 2 <= raw.size()) {
        int const byte = std::stoi(raw.substr(at, 2), nullptr, 16);
        bool const prefix = byte == 0x26 || byte == 0x2e || byte == 0x36 || byte == 0x3e ||
                            byte == 0x64 || byte == 0x65 || byte == 0x67;
        if (!prefix) return byte;
        at += 3;
    }
    return -1;
}

// True when `operands` name an opmask register (%k0 to %k7).
bool namesOpmask(std::string const& operands) {
    for (std::size_t at = operands.find("%k"); at != std::string::npos;
         at = operands.find("%k", at + 2))
        if (at + 2 < operands.size() && operands[at + 2] >= '0' && operands[at + 2] <= '7')
            return true;
    return false;
}

// Every function and what its instructions need; empty when objdump cannot be run.
Disassembly disassemble(std::string const& path) {
    Disassembly d;
    std::string const command = "objdump -d -C '" + path + "' 2>/dev/null";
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
            d.functions[current];
            continue;
        }
        // An instruction: "  1234:\t62 f1 7c 48 58 c1 \tvaddps %zmm1,%zmm0,%zmm0"; the bytes of
        // a long one go on in lines without a mnemonic.
        std::size_t const colon = line.find(":\t");
        if (current.empty() || colon == std::string::npos) continue;
        std::size_t const tab = line.find('\t', colon + 2);
        if (tab == std::string::npos) continue;
        std::string const raw = line.substr(colon + 2, tab - colon - 2);
        std::string const rest = line.substr(tab + 1);
        std::size_t const space = rest.find_first_of(" \t");
        std::string const mnemonic = rest.substr(0, space);
        std::string const operands = space == std::string::npos ? "" : rest.substr(space);
        Needs& n = d.functions[current];
        int const first = opcodeByte(raw);
        n.vex += first == 0xc4 || first == 0xc5 ? 1 : 0;
        n.evex += first == 0x62 ? 1 : 0;
        n.ymm += operands.find("%ymm") != std::string::npos ? 1 : 0;
        n.avx512 += operands.find("%zmm") != std::string::npos || namesOpmask(operands) ? 1 : 0;
        for (char const* fma : {"vfmadd", "vfmsub", "vfnmadd", "vfnmsub"})
            n.fused += mnemonic.starts_with(fma) ? 1 : 0;
        ++n.total;
    }
    return d;
}

bool inLevel(std::string const& function, std::string const& level) {
    return function.find("corvane::" + level + "::") != std::string::npos;
}

TEST(BundleLevels, EachLevelUsesOnlyItsOwnInstructions) {
    Disassembly const d = disassemble(CORVANE_BUNDLE_PATH);
    if (d.functions.empty()) GTEST_SKIP() << "objdump is not available";
    int sse2Functions = 0;
    int avx2Functions = 0;
    int avx512Functions = 0;
    for (auto const& [function, n] : d.functions) {
        EXPECT_EQ(n.fused, 0) << function << " uses fused multiply-add";
        if (inLevel(function, "avx512")) {
#if defined(CORVANE_EMULATED_AVX512)
            // Worked out on AVX2 instructions, for processors without AVX-512.
            EXPECT_EQ(n.evex + n.avx512, 0) << function << " uses AVX-512 in an emulated build";
            avx512Functions += n.vex > 0 ? 1 : 0;
#else
            avx512Functions += n.evex > 0 ? 1 : 0;
#endif
            continue;
        }
        EXPECT_EQ(n.evex, 0) << function << " is outside the AVX-512 level but uses EVEX";
        EXPECT_EQ(n.avx512, 0) << function
                               << " is outside the AVX-512 level but uses zmm or opmask registers";
        if (inLevel(function, "avx2")) {
            avx2Functions += n.vex > 0 ? 1 : 0;
            continue;
        }
        sse2Functions += inLevel(function, "sse2") && n.total > 0 ? 1 : 0;
        EXPECT_EQ(n.vex, 0) << function << " is outside the AVX2 and AVX-512 levels but uses VEX";
        EXPECT_EQ(n.ymm, 0) << function
                            << " is outside the AVX2 and AVX-512 levels but uses ymm registers";
    }
    EXPECT_GT(sse2Functions, 0) << "the SSE2 level is missing";
    EXPECT_GT(avx2Functions, 0) << "the AVX2 level is missing";
    EXPECT_GT(avx512Functions, 0) << "the AVX-512 level is missing";
}

// The reading itself: the decoding of a few instructions of each kind.
TEST(BundleLevels, InstructionBytesNameTheirEncoding) {
    EXPECT_EQ(opcodeByte("62 f1 7c 48 58 c1"), 0x62);    // vaddps %zmm1,%zmm0,%zmm0
    EXPECT_EQ(opcodeByte("c5 fc 58 c1"), 0xc5);          // vaddps %ymm1,%ymm0,%ymm0
    EXPECT_EQ(opcodeByte("c4 e2 7d 18 c0"), 0xc4);       // vbroadcastss %xmm0,%ymm0
    EXPECT_EQ(opcodeByte("0f 58 c1"), 0x0f);             // addps %xmm1,%xmm0
    EXPECT_EQ(opcodeByte("64 48 8b 04 25 28 00"), 0x48); // mov %fs:0x28,%rax
    EXPECT_EQ(opcodeByte("67 62 f1 7c 48 10 00"), 0x62); // addr32 vmovups (%eax),%zmm0
    EXPECT_EQ(opcodeByte(""), -1);
    EXPECT_TRUE(namesOpmask(" %zmm1,%zmm0,%zmm0{%k1}"));
    EXPECT_TRUE(namesOpmask(" %k7,%eax"));
    EXPECT_FALSE(namesOpmask(" %xmm1,%xmm0"));
    EXPECT_FALSE(namesOpmask(" $0x1,%k"));
}

} // namespace
