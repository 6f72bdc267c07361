// Fuzzes the encoding conversions toLinear and fromLinear with raw codes and raw-bit colours.
//
// Checks (besides the sanitizers' own): a colour with a non-finite channel never converts to an
// all-finite one; a colour whose channels lie in [0, 1] decodes to a finite colour and encodes
// back to itself within float rounding, compared in linear light (near 0 the inverse power of
// the gamma codes magnifies the matrices' rounding); every finite working-space colour of magnitude
// up to 1e30 encodes to a finite colour.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/image.h"
#include "encoding/transfer.h"
#include "fuzz/driver.h"
#include "fuzz/fuzz_input.h"

namespace corvane::fuzz {
namespace {

struct TransferWords {
    std::uint32_t code; // raw code
    std::uint32_t codeMode;
    std::uint32_t colour[3];
    std::uint32_t rawMask; // bit i set: channel i is raw bits, else on a grid of 1/128
};

bool anyNonFinite(V3 c) {
    return !finiteV3(c);
}

bool near(V3 a, V3 b) {
    auto const close = [](float x, float y) {
        return std::fabs(x - y) <= 1e-5f * std::max(1.0f, std::fabs(y));
    };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

void runOne(std::uint8_t const* data, std::size_t size) {
    std::size_t used = 0;
    TransferWords const w = readRecord<TransferWords>(data, size, used);
    int const code = niceInt(w.code, w.codeMode);
    auto const channel = [&](int i) {
        return niceFloat(w.colour[i], ((w.rawMask >> i) & 1u) != 0 ? 0xffu : 0u);
    };
    V3 const c{channel(0), channel(1), channel(2)};
    describeInt("code", code);
    describeV3("colour", c);

    V3 const decoded = toLinear(c, code);
    V3 const encoded = fromLinear(c, code);
    if (anyNonFinite(c)) {
        check(anyNonFinite(decoded), "toLinear made a non-finite colour finite");
        check(anyNonFinite(encoded), "fromLinear made a non-finite colour finite");
        return;
    }

    auto const within = [](V3 v, float lo, float hi) {
        return v.r >= lo && v.r <= hi && v.g >= lo && v.g <= hi && v.b >= lo && v.b <= hi;
    };
    if (within(c, -1e30f, 1e30f)) check(finiteV3(encoded), "fromLinear overflowed");
    if (within(c, 0.0f, 1.0f)) {
        check(finiteV3(decoded), "toLinear of a colour in [0, 1] is not finite");
        V3 const back = fromLinear(decoded, code);
        describeV3("toLinear", decoded);
        describeV3("fromLinear(toLinear)", back);
        check(near(toLinear(back, code), decoded), "fromLinear(toLinear(c)) differs from c");
    }
}

std::vector<Seed> makeSeeds() {
    std::vector<Seed> seeds;
    for (std::uint32_t code = 0; code <= 8; ++code) {
        TransferWords w{};
        w.code = code + 1; // the small-code grid starts at -1
        w.colour[0] = 512 + 96;
        w.colour[1] = 512 + 16;
        w.colour[2] = 512 - 8;
        seeds.push_back(seedOf(w));
    }
    return seeds;
}

} // namespace
} // namespace corvane::fuzz

CORVANE_FUZZER(corvane::fuzz::runOne, corvane::fuzz::makeSeeds)
