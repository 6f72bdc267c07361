// Inputs the fuzzers in fuzz/ found to fail, kept so the faults stay fixed.
#include "look/composite.h"

#include <gtest/gtest.h>

#include "base/finite.h"
#include "base/image.h"
#include "encoding/transfer.h"
#include "look/light.h"
#include "look/look.h"
#include "look/params.h"

namespace corvane {
namespace {

bool finite(V3 v) {
    return isFinite(v.r) && isFinite(v.g) && isFinite(v.b);
}

// A linear pixel whose brightness is near the bottom of the float range (1e-40 blue) at a
// small alpha: max(alpha, 1e-7) times its brightness underflows to 0, and the own-light share
// of composite and recolorSources divided by that 0 (look_fuzzer; the sanitizer builds abort
// on it). The share now counts as 1 for any light and as 0 without light.
TEST(FuzzRegressions, OwnLightShareOfAnUnderflowingBrightness) {
    Look const look = resolveLook(Params{});
    ASSERT_GT(look.grade, 0.0f);
    ASSERT_GT(look.sourceRecolor, 0.0f);
    Pixel const lin{0.0f, 0.0f, 1e-40f, 1e-6f};
    V3 const none{};

    Pixel const out = composite(lin, lin, none, none, none, none, 0.0f, 0.5f, look);
    EXPECT_TRUE(isFinite(out.r) && isFinite(out.g) && isFinite(out.b));
    EXPECT_EQ(out.a, lin.a);

    // With all of the pixel its own light (share 1), the recolour draws the pure blue toward
    // the grey light, so red appears.
    V3 const graded{0.0f, 0.0f, 1e-40f};
    V3 const recoloured = recolorSources(graded, lin, V3{1e-3f, 1e-3f, 1e-3f}, look);
    EXPECT_TRUE(finite(recoloured));
    EXPECT_GT(recoloured.r, 0.0f);
}

// A finite source near the float limit with channels of opposite sign: its graded encoding is
// finite, but the mix blend src + (E - src) * mix overflowed to infinity (look_fuzzer). An
// output that blends to a non-finite value now keeps the source pixel, like one that encodes
// to a non-finite value.
TEST(FuzzRegressions, MixBlendThatOverflowsKeepsTheSource) {
    Params p;
    p.space = 2; // Linear / Rec.709
    Look const look = resolveLook(p);
    Pixel const src{1e38f, 0.0f, -3.4e38f, 1.0f};
    V3 const decoded = toLinear({src.r, src.g, src.b}, look.space);
    ASSERT_TRUE(finite(decoded));
    Pixel const lin{decoded.r, decoded.g, decoded.b, 1.0f};
    V3 const light = emission(lin, 1.0f, 0.0f, look);
    V3 const none{};

    Pixel const out = composite(src, lin, light, none, none, none, 1.0f, 0.75f, look);
    EXPECT_EQ(out.r, src.r);
    EXPECT_EQ(out.g, src.g);
    EXPECT_EQ(out.b, src.b);
    EXPECT_EQ(out.a, src.a);
}

} // namespace
} // namespace corvane
