/*
 * Pins down the defaults of Params, the cleaning done by sanitize and the shortcut test
 * isIdentity. Two tables of member pointers let the helpers walk over the fields by type, so whole
 * records can be filled or compared without naming each field. Most checks change one field,
 * sanitize the record and compare all of it with the expected one, which also exposes a change to
 * an unrelated field. A set of extreme records then tests the general rules: results stay in
 * range, and a second pass changes nothing.
 */
#include "look/params.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace corvane {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

using IntField = std::int32_t Params::*;
using FloatField = float Params::*;

// Pairs a member pointer with its name, because a pointer to member cannot be printed usefully
// when a comparison fails.
struct NamedInt {
    char const* name;
    IntField field;
};
struct NamedFloat {
    char const* name;
    FloatField field;
};

// expectSameRecord, allZero and hostileRecords see just the fields listed in these two tables. A
// field added to Params without a row here would go unchecked by them, and no test would fail to
// say so.
std::vector<NamedInt> const intFields = {
    {"palette", &Params::palette},
    {"emitters", &Params::emitters},
    {"view", &Params::view},
    {"boundary", &Params::boundary},
    {"bars", &Params::bars},
    {"space", &Params::space},
    {"premultiplied", &Params::premultiplied},
    {"thresholdSet", &Params::thresholdSet},
};

std::vector<NamedFloat> const floatFields = {
    {"strength", &Params::strength},
    {"atmosphere", &Params::atmosphere},
    {"size", &Params::size},
    {"range", &Params::range},
    {"cores", &Params::cores},
    {"grade", &Params::grade},
    {"mix", &Params::mix},
    {"shoulder", &Params::shoulder},
    {"shadows", &Params::shadows},
    {"lightTint", &Params::lightTint},
    {"skinProtect", &Params::skinProtect},
    {"split", &Params::split},
    {"threshold", &Params::threshold},
};

// Field-by-field equality; floats by bit pattern so that NaN and -0 are told apart.
void expectSameRecord(Params const& a, Params const& b) {
    for (auto const& f : intFields)
        EXPECT_EQ(a.*f.field, b.*f.field) << f.name;
    for (auto const& f : floatFields)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a.*f.field),
                  std::bit_cast<std::uint32_t>(b.*f.field))
            << f.name << ": " << a.*f.field << " vs " << b.*f.field;
}

// Clears every listed field, since a new Params starts from its defaults and not from zero.
Params allZero() {
    Params p;
    for (auto const& f : intFields)
        p.*f.field = 0;
    for (auto const& f : floatFields)
        p.*f.field = 0.0f;
    return p;
}

TEST(Params, DefaultsAreTheParameterDefaults) {
    Params const d;
    EXPECT_EQ(d.palette, 0);
    EXPECT_EQ(d.emitters, 2);
    EXPECT_EQ(d.view, 0);
    EXPECT_EQ(d.boundary, 0);
    EXPECT_EQ(d.bars, 0);
    EXPECT_EQ(d.space, 0);
    EXPECT_EQ(d.premultiplied, 0);
    EXPECT_EQ(d.strength, 1.0f);
    EXPECT_EQ(d.atmosphere, 0.5f);
    EXPECT_EQ(d.size, 1.0f);
    EXPECT_EQ(d.range, 0.5f);
    EXPECT_EQ(d.cores, 0.5f);
    // Widening a float to double is exact, so this long decimal is the precise value of 0.6f. It
    // pins the stored bits of the default.
    EXPECT_EQ(double{d.grade}, 0.60000002384185791015625);
    EXPECT_EQ(d.mix, 1.0f);
    EXPECT_EQ(d.shoulder, 0.8f);
    EXPECT_EQ(d.shadows, 0.3f);
    EXPECT_EQ(d.lightTint, 0.6f);
    EXPECT_EQ(d.skinProtect, 0.5f);
    EXPECT_EQ(d.split, 0.5f);
    EXPECT_EQ(d.threshold, 1.75f);
    EXPECT_EQ(d.thresholdSet, 0);
    // Defaults must pass through sanitize unchanged, bit for bit. A default outside its own range
    // would fail here.
    expectSameRecord(sanitize(d), d);
}

TEST(Sanitize, RaisesAnAllZeroRecordToItsLowerBounds) {
    Params expected = allZero();
    // Size is the one field whose range excludes zero. Threshold keeps its 0 because its range
    // runs from -8 to 12, and the others accept 0 as a code, a flag or a lower bound.
    expected.size = 0.25f;
    expectSameRecord(sanitize(allZero()), expected);
}

struct IntCase {
    IntField field;
    std::int32_t stored;
    std::int32_t sanitized;
};

TEST(Sanitize, ClampsCodesAndForcesFlags) {
    // Codes are clamped to the nearest valid value, so palette 99 becomes 14. Bars, premultiplied
    // and thresholdSet treat any nonzero value as 1, negatives included. Boundary is clamped
    // instead, so -1 gives 0 there and 5 gives 1. The INT_MIN and INT_MAX rows make sure the
    // extremes behave like any other value.
    std::vector<IntCase> const cases = {
        {&Params::palette, -3, 0},
        {&Params::palette, 99, 14},
        {&Params::palette, 14, 14},
        {&Params::palette, INT_MIN, 0},
        {&Params::emitters, 3, 2},
        {&Params::emitters, -1, 0},
        {&Params::view, 9, 4},
        {&Params::view, 3, 3},
        {&Params::space, 7, 6},
        {&Params::space, INT_MAX, 6},
        {&Params::space, -1, 0},
        {&Params::space, 4, 4},
        {&Params::boundary, -1, 0},
        {&Params::boundary, INT_MIN, 0},
        {&Params::boundary, 5, 1},
        {&Params::bars, -1, 1},
        {&Params::bars, INT_MIN, 1},
        {&Params::bars, 2, 1},
        {&Params::premultiplied, -7, 1},
        {&Params::premultiplied, 0, 0},
        {&Params::thresholdSet, INT_MAX, 1},
        {&Params::thresholdSet, -1, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored));
        Params p;
        p.*c.field = c.stored;
        // Starts from the same defaults as p and differs in one field, so the comparison also
        // fails if sanitize touches a neighbour.
        Params expected;
        expected.*c.field = c.sanitized;
        expectSameRecord(sanitize(p), expected);
    }
}

struct FloatCase {
    FloatField field;
    float stored;
    float sanitized;
};

TEST(Sanitize, ClampsFiniteFloatsAndResetsOthersToTheirDefault) {
    // Finite values go to the nearest bound, non-finite ones back to the default: strength 4.5
    // becomes 4.0, but infinite strength becomes 1.0, and threshold at minus infinity becomes 1.75
    // and not -8. The last row uses the smallest positive float, which is in range and must not be
    // flushed to zero.
    std::vector<FloatCase> const cases = {
        {&Params::size, 0.1f, 0.25f},
        {&Params::size, 9.0f, 4.0f},
        {&Params::threshold, -9.0f, -8.0f},
        {&Params::threshold, 13.0f, 12.0f},
        {&Params::threshold, -inf, 1.75f},
        {&Params::threshold, -3.5f, -3.5f},
        {&Params::strength, inf, 1.0f},
        {&Params::strength, 4.5f, 4.0f},
        {&Params::strength, -1e38f, 0.0f},
        {&Params::grade, nan, 0.6f},
        {&Params::mix, nan, 1.0f},
        {&Params::mix, -nan, 1.0f},
        {&Params::split, inf, 0.5f},
        {&Params::split, 1.0001f, 1.0f},
        {&Params::atmosphere, -inf, 0.5f},
        {&Params::range, 2.0f, 1.0f},
        {&Params::cores, -0.5f, 0.0f},
        {&Params::shoulder, nan, 0.8f},
        {&Params::shadows, inf, 0.3f},
        {&Params::lightTint, 7.0f, 1.0f},
        {&Params::skinProtect, nan, 0.5f},
        {&Params::skinProtect, 0.25f, 0.25f},
        {&Params::atmosphere, std::numeric_limits<float>::denorm_min(),
         std::numeric_limits<float>::denorm_min()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored));
        Params p;
        p.*c.field = c.stored;
        Params expected;
        expected.*c.field = c.sanitized;
        expectSameRecord(sanitize(p), expected);
    }
}

// Records that a damaged project or a careless host could deliver.
std::vector<Params> hostileRecords() {
    std::vector<std::int32_t> const ints = {INT_MIN, -99, -1, 0, 1, 7, 15, 99, INT_MAX};
    // Both signs of NaN and infinity, the largest float, a large negative, negative zero, a
    // subnormal, an ordinary value and one just above the highest bound.
    std::vector<float> const floats = {
        nan,    -nan,  inf,    -inf, std::numeric_limits<float>::max(),
        -1e30f, -0.0f, 1e-40f, 0.1f, 13.0f};
    std::vector<Params> records;
    // One record for each value, with all fields of one type set to it and the other type left at
    // its defaults. This keeps integer and float failures apart.
    for (std::int32_t v : ints) {
        Params p;
        for (auto const& f : intFields)
            p.*f.field = v;
        records.push_back(p);
    }
    for (float v : floats) {
        Params p;
        for (auto const& f : floatFields)
            p.*f.field = v;
        records.push_back(p);
    }
    // Mixed records: every field hostile, with a different value in each.
    for (std::size_t shift = 0; shift < floats.size(); ++shift) {
        // Moving the start by shift pairs the fields with new values each round. At shift 0
        // palette gets INT_MIN and emitters gets -99; at shift 1 palette gets -99. Ten rounds are
        // enough for every field to meet each value of its list, and with the uniform records
        // above this makes 29 in all.
        Params p;
        for (std::size_t i = 0; i < intFields.size(); ++i)
            p.*intFields[i].field = ints[(i + shift) % ints.size()];
        for (std::size_t i = 0; i < floatFields.size(); ++i)
            p.*floatFields[i].field = floats[(i + shift) % floats.size()];
        records.push_back(p);
    }
    return records;
}

TEST(Sanitize, IsIdempotentAndLeavesEveryFieldInRange) {
    Params const d;
    for (Params const& hostile : hostileRecords()) {
        Params const once = sanitize(hostile);
        // A second pass must change nothing. The comparison is by bit pattern, so even a zero that
        // changed its sign between passes would be reported.
        expectSameRecord(sanitize(once), once);
        EXPECT_GE(once.palette, 0);
        EXPECT_LE(once.palette, 14);
        EXPECT_GE(once.emitters, 0);
        EXPECT_LE(once.emitters, 2);
        EXPECT_GE(once.view, 0);
        EXPECT_LE(once.view, 4);
        EXPECT_GE(once.space, 0);
        EXPECT_LE(once.space, 6);
        for (IntField flag :
             {&Params::boundary, &Params::bars, &Params::premultiplied, &Params::thresholdSet})
            EXPECT_TRUE(once.*flag == 0 || once.*flag == 1);
        for (auto const& f : floatFields) {
            // Looked up in the record before cleaning, as the cleaned value no longer shows
            // whether the input was finite. NaN is the one value that differs from itself, which
            // is what the first comparison below relies on.
            float const stored = hostile.*f.field;
            float const v = once.*f.field;
            // Not finite gives exactly the default, never a bound.
            if (stored != stored || stored == inf || stored == -inf) {
                EXPECT_EQ(v, d.*f.field) << f.name;
            }
        }
        // Comparisons with NaN are false, so these range checks also fail if a NaN gets through.
        EXPECT_TRUE(once.strength >= 0.0f && once.strength <= 4.0f);
        EXPECT_TRUE(once.size >= 0.25f && once.size <= 4.0f);
        EXPECT_TRUE(once.threshold >= -8.0f && once.threshold <= 12.0f);
        for (FloatField unit : {&Params::atmosphere, &Params::range, &Params::cores, &Params::grade,
                                &Params::mix, &Params::shoulder, &Params::shadows,
                                &Params::lightTint, &Params::skinProtect, &Params::split})
            EXPECT_TRUE(once.*unit >= 0.0f && once.*unit <= 1.0f);
    }
}

struct IdentityCase {
    char const* name;
    std::int32_t view;
    float mix;
    float strength;
    float grade;
    bool identity;
};

TEST(IsIdentity, PassesTheSourceThroughOnlyWhenNothingChanges) {
    // The source passes through in views 0 and 1 when mix is zero, or when strength and grade are
    // both zero. Views 2 to 4 show something other than the finished picture, so they never
    // qualify, even with everything at zero. The test for zero is exact: -0 counts, but 1e-30 does
    // not. A NaN mix does not count as zero, yet the record still qualifies if strength and grade
    // are zero.
    std::vector<IdentityCase> const cases = {
        {"result, mix 0", 0, 0.0f, 4.0f, 1.0f, true},
        {"result, mix -0", 0, -0.0f, 4.0f, 1.0f, true},
        {"light sources, mix 0", 2, 0.0f, 1.0f, 0.6f, false},
        {"added light, nothing added", 3, 1.0f, 0.0f, 0.0f, false},
        {"scene grade only, mix 0", 4, 0.0f, 0.0f, 0.0f, false},
        {"compare, no strength, no grade", 1, 1.0f, 0.0f, 0.0f, true},
        {"compare, some grade", 1, 1.0f, 0.0f, 0.01f, false},
        {"result, some strength", 0, 1.0f, 1e-6f, 0.0f, false},
        {"result, defaults", 0, 1.0f, 1.0f, 0.6f, false},
        {"mix NaN, no strength, no grade", 0, nan, 0.0f, 0.0f, true},
        {"mix NaN, strength 1", 0, nan, 1.0f, 0.0f, false},
        {"strength NaN, mix 1", 0, 1.0f, nan, 0.0f, false},
        {"small mix", 0, 1e-30f, 1.0f, 1.0f, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The record goes to isIdentity without being sanitized first, which is how the NaN rows
        // reach it.
        Params p;
        p.view = c.view;
        p.mix = c.mix;
        p.strength = c.strength;
        p.grade = c.grade;
        EXPECT_EQ(isIdentity(p), c.identity);
    }
    // Only view, mix, strength and grade take part.
    Params p;
    // Zero mix in the default view is sufficient, so strength and grade can keep their nonzero
    // defaults. The four fields set next are far from their defaults and must not alter the
    // answer.
    p.mix = 0.0f;
    p.palette = 14;
    p.bars = 1;
    p.threshold = -8.0f;
    p.cores = 1.0f;
    EXPECT_TRUE(isIdentity(p));
}

} // namespace
} // namespace corvane
