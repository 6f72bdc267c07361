// The lane operations of base/simd.h at this level, each against the scalar operation its
// comment names, lane by lane, on values that reach every special case (signed zeros,
// denormals, infinities, NaN, ties, the ends of the integer range). Every pair of values meets
// in some lane, so each lane position and each register width is exercised.
#include "base/simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::CORVANE_LEVEL::simd {
namespace {

// The lane count as std::size_t, so that vector indices, strides and the padding arithmetic below
// share one unsigned type.
constexpr std::size_t width = lanes;
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Values at the edges of the operations. The halves 0.5, 1.5, 2.5 and 3.5 tell ties to even (0, 2,
// 2, 4) from rounding up; 8388607.5 is the largest float that still has a fraction; 2147483520 is
// the last float below 2^31 and -2147483904 the first below -2^31, so both ends of the integer
// range are straddled. The literal 16777217 (2^24 + 1) has no float of its own and becomes
// 16777216.
std::vector<float> specialValues() {
    return {0.0f,
            -0.0f,
            1.0f,
            -1.0f,
            0.5f,
            -0.5f,
            1.5f,
            2.5f,
            -2.5f,
            3.5f,
            0x1p-149f,
            -0x1p-149f,
            0x1p-127f,
            0x1p-126f,
            8388607.5f,
            8388608.0f,
            -8388609.0f,
            16777217.0f,
            2147483520.0f,
            2147483648.0f,
            -2147483648.0f,
            -2147483904.0f,
            3e38f,
            -3e38f,
            inf,
            -inf,
            nan,
            -nan,
            0.1f,
            -7.25f,
            1e-3f,
            123456.789f};
}

// Same bits, or both NaN (the NaN a lane gives may carry another payload).
bool same(float got, float want) {
    // Comparing bits keeps 0.0 and -0.0 apart, which == would call equal, so an operation that
    // loses the sign of a zero fails.
    return (std::isnan(got) && std::isnan(want)) ||
           std::bit_cast<std::uint32_t>(got) == std::bit_cast<std::uint32_t>(want);
}

// The hexadecimal form names the exact float; the six decimal digits are for reading and cannot
// tell neighbouring floats apart.
std::string show(float x) {
    std::ostringstream s;
    s << std::hexfloat << x << " (" << std::defaultfloat << x << ")";
    return s.str();
}

// a / b as IEEE division gives it, without dividing by zero (which the sanitizer builds trap):
// x / +-0 is NaN for x zero or NaN, otherwise the infinity of the two signs.
float quotient(float a, float b) {
    // A NaN divisor compares unequal to zero and so takes the ordinary division, which gives NaN.
    if (b != 0.0f) return a / b;
    if (a == 0.0f || std::isnan(a)) return nan;
    // 1 / -0.0 has differing signs and gives -inf; -inf / -0.0 has equal ones and gives inf.
    return std::signbit(a) != std::signbit(b) ? -inf : inf;
}

// Every ordered pair (a, b) of `values`, as two columns padded to whole registers.
struct Pairs {
    // The 32 special values make 32 * 32 = 1024 pairs. The second value changes fastest, so
    // neighbouring entries differ in b.
    explicit Pairs(std::vector<float> const& values) {
        for (float x : values)
            for (float y : values) {
                a.push_back(x);
                b.push_back(y);
            }
        // Taken before the padding, so that `count` is the number of real pairs and a loop can
        // leave the filler out.
        count = a.size();
        // Rounds up to a multiple of `width`: 10 pairs at 8 lanes give (10 + 7) / 8 * 8 = 16.
        // Without this the last load could read past the end of a column.
        std::size_t const padded = (count + width - 1) / width * width;
        // The filler goes through the operations too, and with 1.0 in both columns it never
        // divides by zero.
        a.resize(padded, 1.0f);
        b.resize(padded, 1.0f);
    }
    std::vector<float> a, b;
    std::size_t count = 0;
};

using LaneBinary = std::function<F(F, F)>;
using ScalarBinary = std::function<float(float, float)>;

// Each operation runs over all pairs a register at a time, and `same` then judges each lane
// against the scalar result. The unary rows ignore b and so meet each value in 32 consecutive
// entries.
TEST(SimdLanes, ArithmeticMinMaxAndSignsAreTheScalarOperations) {
    struct Op {
        char const* name;
        LaneBinary lane;
        ScalarBinary scalar;
    };
    // The order of the operands matters to min and max: std::min(a, b) gives a when either is NaN
    // or both are zeros, so min(0.0, -0.0) must be 0.0 and min(1, NaN) must be 1. The clamp row
    // raises its upper bound to at least -1 so that the bounds do not cross: a = 2 with b = -7.25
    // gives -1.
    Op const ops[] = {
        {"a + b", [](F a, F b) { return a + b; }, [](float a, float b) { return a + b; }},
        {"a - b", [](F a, F b) { return a - b; }, [](float a, float b) { return a - b; }},
        {"a * b", [](F a, F b) { return a * b; }, [](float a, float b) { return a * b; }},
        {"a / b", [](F a, F b) { return a / b; }, [](float a, float b) { return quotient(a, b); }},
        {"min", [](F a, F b) { return min(a, b); },
         [](float a, float b) { return std::min(a, b); }},
        {"max", [](F a, F b) { return max(a, b); },
         [](float a, float b) { return std::max(a, b); }},
        {"copysign", [](F a, F b) { return copysign(a, b); },
         [](float a, float b) { return std::copysign(a, b); }},
        {"-a", [](F a, F) { return -a; }, [](float a, float) { return -a; }},
        {"abs", [](F a, F) { return abs(a); }, [](float a, float) { return std::fabs(a); }},
        {"sqrt", [](F a, F) { return sqrt(a); }, [](float a, float) { return std::sqrt(a); }},
        {"floor", [](F a, F) { return floor(a); }, [](float a, float) { return std::floor(a); }},
        {"clamp(a, -1, b)", [](F a, F b) { return clamp(a, splat(-1.0f), max(b, splat(-1.0f))); },
         [](float a, float b) { return std::min(std::max(a, -1.0f), std::max(b, -1.0f)); }},
    };
    Pairs const p(specialValues());
    for (Op const& op : ops) {
        int failures = 0;
        for (std::size_t i = 0; i < p.a.size(); i += width) {
            alignas(64) float out[lanes];
            store(out, op.lane(load(&p.a[i]), load(&p.b[i])));
            for (std::size_t k = 0; k < width && i + k < p.count; ++k) {
                float const want = op.scalar(p.a[i + k], p.b[i + k]);
                // A match leaves before the count is touched. Mismatches are all counted, but only
                // the first five of an operation are printed; the total is reported after the
                // loops.
                if (same(out[k], want) || ++failures > 5) continue;
                ADD_FAILURE() << op.name << " of " << show(p.a[i + k]) << " and "
                              << show(p.b[i + k]) << " in lane " << k << ": got " << show(out[k])
                              << ", want " << show(want);
            }
        }
        EXPECT_EQ(failures, 0) << op.name;
    }
}

// Each mask is checked in three forms: the integer of its lane bits, what select picks with it,
// and its 32-bit words. Padding lanes take part as well, because the lane bits cover the whole
// register.
TEST(SimdLanes, ConditionsAreTheScalarComparisonsInLaneOrder) {
    using Compare = std::function<M(F, F)>;
    using ScalarCompare = std::function<bool(float, float)>;
    struct Op {
        char const* name;
        Compare lane;
        ScalarCompare scalar;
    };
    // NaN separates rows that look alike: for a = NaN and b = 1, a < b is false while
    // notGreaterEqual and != are true. The last row compares bit patterns, so 0.0 and -0.0 differ
    // and a NaN equals itself, the reverse of ==.
    Op const ops[] = {
        {"<", [](F a, F b) { return a < b; }, [](float a, float b) { return a < b; }},
        {"<=", [](F a, F b) { return a <= b; }, [](float a, float b) { return a <= b; }},
        {">", [](F a, F b) { return a > b; }, [](float a, float b) { return a > b; }},
        {">=", [](F a, F b) { return a >= b; }, [](float a, float b) { return a >= b; }},
        {"==", [](F a, F b) { return a == b; }, [](float a, float b) { return a == b; }},
        {"!=", [](F a, F b) { return a != b; }, [](float a, float b) { return a != b; }},
        {"notGreaterEqual", [](F a, F b) { return notGreaterEqual(a, b); },
         [](float a, float b) { return !(a >= b); }},
        {"a < b & b > 0", [](F a, F b) { return (a < b) & (b > zero()); },
         [](float a, float b) { return a < b && b > 0.0f; }},
        {"a < b | a == b", [](F a, F b) { return (a < b) | (a == b); },
         [](float a, float b) { return a < b || a == b; }},
        {"!(a < b)", [](F a, F b) { return !(a < b); }, [](float a, float b) { return !(a < b); }},
        {"finite(a)", [](F a, F) { return finite(a); },
         [](float a, float) { return std::isfinite(a); }},
        {"maskOf(maskBits(a <= b))", [](F a, F b) { return maskOf(maskBits(a <= b)); },
         [](float a, float b) { return a <= b; }},
        {"equal(bits(a), bits(b))", [](F a, F b) { return equal(bits(a), bits(b)); },
         [](float a, float b) {
             return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
         }},
    };
    Pairs const p(specialValues());
    for (Op const& op : ops) {
        int failures = 0;
        for (std::size_t i = 0; i < p.a.size(); i += width) {
            F const a = load(&p.a[i]);
            F const b = load(&p.b[i]);
            M const m = op.lane(a, b);
            int const bitsSet = bitsOf(m);
            alignas(64) float picked[lanes];
            // Where a and b have the same bits, select cannot reveal a wrong mask; the words and
            // the lane bits below still do.
            store(picked, select(m, a, b));
            alignas(64) float words[lanes];
            // A true lane is the word -1 (all ones) and a false one is 0. Read as a float, -1 is a
            // NaN, so the check below compares the words as integers.
            store(words, fromBits(maskBits(m)));
            int want = 0;
            for (std::size_t k = 0; k < width; ++k) {
                bool const holds = op.scalar(p.a[i + k], p.b[i + k]);
                // Lane k is bit k: a condition that holds in lanes 0 and 2 alone makes 1 | 4 = 5.
                want |= holds ? 1 << k : 0;
                bool const ok = same(picked[k], holds ? p.a[i + k] : p.b[i + k]) &&
                                std::bit_cast<std::int32_t>(words[k]) == (holds ? -1 : 0);
                if (ok || ++failures > 5) continue;
                ADD_FAILURE() << op.name << " of " << show(p.a[i + k]) << " and "
                              << show(p.b[i + k]) << " in lane " << k
                              << ": select or mask bits wrong";
            }
            // Judged once per register, after `want` has been gathered from all its lanes; this
            // message is not held to the limit of five.
            if (bitsSet == want) continue;
            ++failures;
            ADD_FAILURE() << op.name << ": lane bits " << bitsSet << ", want " << want;
        }
        EXPECT_EQ(failures, 0) << op.name;
    }
    EXPECT_TRUE(all(allLanes(true)));
    EXPECT_FALSE(any(allLanes(false)));
    // With 8 lanes this is (1 << 8) - 1 = 255: every lane's bit is set and none above the last
    // lane.
    EXPECT_EQ(bitsOf(allLanes(true)), (1 << lanes) - 1);
    // One lane alone is seen by any() and not by all(), in every position.
    for (int k = 0; k < lanes; ++k) {
        // The other lanes start at zero, so v > 0 holds in lane k alone.
        alignas(64) float v[lanes] = {};
        v[k] = 1.0f;
        M const one = load(v) > zero();
        EXPECT_EQ(bitsOf(one), 1 << k);
        EXPECT_TRUE(any(one));
        EXPECT_FALSE(all(one));
        // The complement must hold exactly the lanes that `one` leaves open: together they fill
        // the register, and they share no lane.
        EXPECT_TRUE(all((!one) | one));
        EXPECT_FALSE(any((!one) & one));
        EXPECT_EQ(lane(load(v), k), 1.0f);
    }
}

TEST(SimdLanes, IntegerLanesAreTheScalarOperations) {
    std::vector<std::int32_t> const ints = {
        0, 1, -1, 2, 7, -8, 16777217, -16777217, 0x7f800000, INT_MAX, INT_MIN, 123456789, -5};
    std::vector<float> pa, pb;
    for (std::int32_t x : ints)
        for (std::int32_t y : ints) {
            // The integers travel through the float load and store as bit patterns; no value is
            // converted on the way.
            pa.push_back(std::bit_cast<float>(x));
            pb.push_back(std::bit_cast<float>(y));
        }
    std::size_t const count = pa.size();
    // The 13 integers make 169 pairs, which 8 lanes pad to 176 entries; the filler 0.0f has the
    // bits of the integer 0.
    pa.resize((count + width - 1) / width * width, 0.0f);
    pb.resize(pa.size(), 0.0f);
    // Signed overflow is undefined in C++, so the scalar side computes in unsigned arithmetic,
    // which wraps modulo 2^32 as the lanes must: INT_MAX + 1 gives INT_MIN.
    auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    auto s = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
    using LaneOp = std::function<I(I, I)>;
    using ScalarOp = std::function<std::int32_t(std::int32_t, std::int32_t)>;
    struct Op {
        char const* name;
        LaneOp lane;
        ScalarOp scalar;
    };
    // A logical shift fills with zeros, an arithmetic one with the sign: -1 >> 7 (logical) is
    // 33554431, -5 >> 1 (arithmetic) is -3, and the arithmetic >> 31 gives -1 for a negative
    // number and 0 otherwise.
    Op const ops[] = {
        {"a + b", [](I a, I b) { return a + b; },
         [&](std::int32_t a, std::int32_t b) { return s(u(a) + u(b)); }},
        {"a - b", [](I a, I b) { return a - b; },
         [&](std::int32_t a, std::int32_t b) { return s(u(a) - u(b)); }},
        {"a & b", [](I a, I b) { return a & b; },
         [](std::int32_t a, std::int32_t b) { return a & b; }},
        {"a | b", [](I a, I b) { return a | b; },
         [](std::int32_t a, std::int32_t b) { return a | b; }},
        {"a ^ b", [](I a, I b) { return a ^ b; },
         [](std::int32_t a, std::int32_t b) { return a ^ b; }},
        {"a << 23", [](I a, I) { return shiftLeft<23>(a); },
         [&](std::int32_t a, std::int32_t) { return s(u(a) << 23); }},
        {"a >> 7 (logical)", [](I a, I) { return shiftRight<7>(a); },
         [&](std::int32_t a, std::int32_t) { return s(u(a) >> 7); }},
        {"a >> 31 (arithmetic)", [](I a, I) { return shiftRightArithmetic<31>(a); },
         [](std::int32_t a, std::int32_t) { return a >> 31; }},
        {"a >> 1 (arithmetic)", [](I a, I) { return shiftRightArithmetic<1>(a); },
         [](std::int32_t a, std::int32_t) { return a >> 1; }},
        {"splatInt(-3) + b", [](I, I b) { return splatInt(-3) + b; },
         [&](std::int32_t, std::int32_t b) { return s(u(b) - 3u); }},
    };
    for (Op const& op : ops) {
        int failures = 0;
        for (std::size_t i = 0; i < pa.size(); i += width) {
            alignas(64) float out[lanes];
            store(out, fromBits(op.lane(bits(load(&pa[i])), bits(load(&pb[i])))));
            for (std::size_t k = 0; k < width && i + k < count; ++k) {
                std::int32_t const a = std::bit_cast<std::int32_t>(pa[i + k]);
                std::int32_t const b = std::bit_cast<std::int32_t>(pb[i + k]);
                std::int32_t const got = std::bit_cast<std::int32_t>(out[k]);
                std::int32_t const want = op.scalar(a, b);
                if (got == want || ++failures > 5) continue;
                ADD_FAILURE() << op.name << " of " << a << " and " << b << " in lane " << k
                              << ": got " << got << ", want " << want;
            }
        }
        EXPECT_EQ(failures, 0) << op.name;
    }
    // static_cast<float> of each integer (rounded to nearest, ties to even).
    for (std::size_t i = 0; i < pa.size(); i += width) {
        alignas(64) float out[lanes];
        store(out, toFloat(bits(load(&pa[i]))));
        // 16777217 lies halfway between two floats and goes to the even one, 16777216; INT_MAX
        // becomes 2147483648. The padding is checked too: integer 0 must give +0.0.
        for (std::size_t k = 0; k < width; ++k)
            EXPECT_TRUE(same(out[k], static_cast<float>(std::bit_cast<std::int32_t>(pa[i + k]))))
                << std::bit_cast<std::int32_t>(pa[i + k]);
    }
}

TEST(SimdLanes, ConversionsToIntegersRoundAsStatedAndGiveIntMinOutOfRange) {
    std::vector<float> values = specialValues();
    values.resize((values.size() + width - 1) / width * width, 0.0f);
    // NaN fails both comparisons and so counts as out of range. The lower end is included because
    // -2^31 is itself an int32 value, while 2^31 is not. The test also guards the scalar casts
    // below, which are undefined outside the range.
    auto inRange = [](float x) { return x >= -2147483648.0f && x < 2147483648.0f; };
    for (std::size_t i = 0; i < values.size(); i += width) {
        alignas(64) float rounded[lanes];
        alignas(64) float truncated[lanes];
        store(rounded, fromBits(roundToInt(load(&values[i]))));
        store(truncated, fromBits(truncateToInt(load(&values[i]))));
        for (std::size_t k = 0; k < width; ++k) {
            float const x = values[i + k];
            // nearbyint follows the current rounding mode, by default nearest with ties to even:
            // 2.5 gives 2 and 3.5 gives 4, where truncation gives 2 and 3.
            std::int32_t const nearest =
                inRange(x) ? static_cast<std::int32_t>(std::nearbyint(x)) : INT_MIN;
            std::int32_t const toward = inRange(x) ? static_cast<std::int32_t>(x) : INT_MIN;
            EXPECT_EQ(std::bit_cast<std::int32_t>(rounded[k]), nearest) << show(x);
            EXPECT_EQ(std::bit_cast<std::int32_t>(truncated[k]), toward) << show(x);
        }
    }
}

TEST(SimdLanes, PixelsGoIntoChannelLanesAndBackUnchanged) {
    // Every float of the block distinct, so a lane taken from the wrong place shows.
    std::vector<float> pixels(4 * width);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<float>(i) + 0.25f;
    F r, g, b, a;
    loadPixels(pixels.data(), r, g, b, a);
    F const* channels[4] = {&r, &g, &b, &a};
    // A pixel's four channels lie side by side, so channel c of pixel k is element 4k + c: channel
    // 2 of pixel 1 is element 6, with the value 6.25.
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < lanes; ++k)
            EXPECT_EQ(lane(*channels[c], k), pixels[static_cast<std::size_t>(4 * k + c)])
                << "channel " << c << ", pixel " << k;
    // No pixel value is -1, so an element that storePixels leaves unwritten shows.
    std::vector<float> back(pixels.size(), -1.0f);
    storePixels(back.data(), r, g, b, a);
    EXPECT_EQ(back, pixels);
    // Channels made in lanes land in their pixels.
    std::vector<float> made(pixels.size());
    // The reversed order ties each argument to its place in the pixel: element 4 (pixel 1, channel
    // 0) must now hold the source's element 7, which is 7.25.
    storePixels(made.data(), a, b, g, r);
    for (int k = 0; k < lanes; ++k)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(made[static_cast<std::size_t>(4 * k + c)],
                      pixels[static_cast<std::size_t>(4 * k + 3 - c)]);
}

} // namespace
} // namespace corvane::CORVANE_LEVEL::simd
