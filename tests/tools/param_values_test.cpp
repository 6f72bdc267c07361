/*
 * Checks how text from the command line is turned into parameter values, using the plug-in's
 * description of each parameter. findParam and splitAssignment pick out the parameter and its
 * text, parseValue converts that text according to the parameter's kind, and parseKeys does so for
 * a list of timed values that valueAt then samples. Bad input is reported by
 * std::invalid_argument, whose message is part of what is tested. describeParams goes the other
 * way and prints the descriptions for the user.
 */
#include "tools/param_values.h"

#include <gtest/gtest.h>

namespace corvane::tool {
namespace {

// Builds a ranged double. Label, parent and hint stay empty, which the describeParams test relies
// on to see those parts left out.
ParamInfo number(std::string name, double lo, double hi, double def) {
    ParamInfo p;
    p.name = std::move(name);
    p.type = "OfxParamTypeDouble";
    p.kind = ParamKind::number;
    p.hasRange = true;
    p.min = lo;
    p.max = hi;
    p.defaultNumber = def;
    return p;
}

// Builds a choice that does not animate, so parseKeys refuses it and describeParams says so.
ParamInfo choice(std::string name, std::vector<std::string> options) {
    ParamInfo p;
    p.name = std::move(name);
    p.type = "OfxParamTypeChoice";
    p.kind = ParamKind::choice;
    p.options = std::move(options);
    p.animates = false;
    return p;
}

// Runs the call and returns the refusal's text, or a marker when nothing was thrown. Tests that
// only compare against the marker check that the input is refused, not how. Other exception types
// pass through and fail the test.
std::string messageOf(auto&& call) {
    try {
        call();
    } catch (std::invalid_argument const& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(ParamValueTest, ChoicesByLabelOrIndex) {
    ParamInfo const palette = choice("palette", {"Violet / Cyan", "Magenta / Amber", "Cyan / Amber",
                                                 "Ultraviolet", "Synth Sunset"});
    // A choice's value is its option index held as a double, so the fifth label gives 4.
    EXPECT_EQ(parseValue(palette, "Synth Sunset").number, 4.0);
    EXPECT_EQ(parseValue(palette, "synth sunset").number, 4.0);
    EXPECT_EQ(parseValue(palette, "4").number, 4.0);
    EXPECT_EQ(parseValue(palette, "0").number, 0.0);
    // The refusal names the parameter and lists the options with their indices, so the user can
    // correct the command from the message alone.
    std::string const message = messageOf([&] { parseValue(palette, "Sunrise"); });
    EXPECT_NE(message.find("palette"), std::string::npos) << message;
    EXPECT_NE(message.find("4 \"Synth Sunset\""), std::string::npos) << message;
    // Five options have indices 0 to 4, so 5 is the first one past the end.
    EXPECT_NE(messageOf([&] { parseValue(palette, "5"); }), "(no error)");
    EXPECT_NE(messageOf([&] { parseValue(palette, "-1"); }), "(no error)");
}

TEST(ParamValueTest, LooseChoicesMatchByCasePrefixWordAndDotSpelling) {
    // The bytes C2 B7 are the UTF-8 middle dot, which is hard to type, so a dash or a full stop
    // may stand in for it. The space after the escape also ends it: a hex escape takes in as many
    // hex digits as follow.
    ParamInfo const palette =
        choice("palette",
               {"Violet / Cyan", "Magenta / Amber", "Cyan / Amber", "Ultraviolet", "Synth Sunset",
                "Gas \xC2\xB7 Neon (Ne) orange-red", "Gas \xC2\xB7 Sodium (Na) amber"});
    struct Case {
        char const* text;
        double index;
    };
    // A label's start outranks a word inside it: cyan occurs in options 0 and 2 but begins only
    // option 2, so it gives 2. When no label begins with the text, a single word match decides, as
    // sunset gives 4 and na finds the bracketed word in 6.
    Case const cases[] = {
        {"sodium", 6},
        {"Gas-Sodium (Na) amber", 6},
        {"gas.sodium (na) AMBER", 6},
        {"gas.neon", 5},
        {"ultra", 3},
        {"SYNTH", 4},
        {"sunset", 4},
        {"na", 6},
        {"cyan", 2},
    };
    for (Case const& c : cases)
        EXPECT_EQ(parseValue(palette, c.text).number, c.index) << c.text;
    struct Ambiguous {
        char const* text;
        std::vector<char const*> candidates;
    };
    // Equal matches are not settled by taking the first. Both gas labels begin with gas, and amber
    // begins none but is a word in 1, 2 and 6, so the message must list the tied candidates.
    Ambiguous const ambiguous[] = {
        {"gas", {"5 \"Gas \xC2\xB7 Neon", "6 \"Gas \xC2\xB7 Sodium"}},
        {"amber", {"1 \"Magenta / Amber\"", "2 \"Cyan / Amber\"", "6 \"Gas"}},
    };
    for (Ambiguous const& a : ambiguous) {
        std::string const message = messageOf([&] { parseValue(palette, a.text); });
        EXPECT_NE(message.find("matches several options"), std::string::npos) << message;
        for (char const* candidate : a.candidates)
            EXPECT_NE(message.find(candidate), std::string::npos) << message;
        // Option 0 matches neither text and must stay out of the candidates, or the list would be
        // no help.
        EXPECT_EQ(message.find("0 \"Violet / Cyan\""), std::string::npos) << message;
    }
}

TEST(ParamValueTest, NumbersMustBeFiniteAndInsideTheDescribedRange) {
    ParamInfo const threshold = number("threshold", -8.0, 12.0, 1.75);
    // Both ends of the range are allowed values.
    EXPECT_EQ(parseValue(threshold, "-8").number, -8.0);
    EXPECT_EQ(parseValue(threshold, "12").number, 12.0);
    EXPECT_EQ(parseValue(threshold, "+2.5").number, 2.5);
    EXPECT_EQ(parseValue(threshold, "1e1").number, 10.0);
    // Parsing must use up the whole text, so a trailing x or a leading space is refused. A nan
    // needs its own check, because it compares false with both limits and would slip past a test
    // for being below or above them.
    for (char const* bad : {"", "abc", "1.5x", "nan", "inf", "12.001", "-8.5", " 1"})
        EXPECT_NE(messageOf([&] { parseValue(threshold, bad); }), "(no error)") << bad;
    std::string const message = messageOf([&] { parseValue(threshold, "13"); });
    EXPECT_NE(message.find("out of range, use -8 to 12"), std::string::npos) << message;
}

TEST(ParamValueTest, BooleansIntegersAndStrings) {
    ParamInfo bars;
    bars.name = "bars";
    bars.kind = ParamKind::boolean;
    EXPECT_EQ(parseValue(bars, "on").number, 1.0);
    EXPECT_EQ(parseValue(bars, "OFF").number, 0.0);
    EXPECT_EQ(parseValue(bars, "true").number, 1.0);
    EXPECT_NE(messageOf([&] { parseValue(bars, "maybe"); }).find("use on or off"),
              std::string::npos);

    ParamInfo count;
    count.name = "count";
    count.kind = ParamKind::integer;
    count.hasRange = true;
    count.min = 0;
    count.max = 10;
    EXPECT_EQ(parseValue(count, "10").number, 10.0);
    // A fraction is refused for an integer, not rounded or cut off.
    EXPECT_NE(messageOf([&] { parseValue(count, "2.5"); }), "(no error)");
    EXPECT_NE(messageOf([&] { parseValue(count, "11"); }), "(no error)");

    ParamInfo text;
    text.name = "note";
    text.kind = ParamKind::string;
    // String text is kept as it is, with its spaces and '='.
    EXPECT_EQ(parseValue(text, "a = b").text, "a = b");

    // A push button holds no value, so even well-formed text is refused.
    ParamInfo button;
    button.name = "refreshEncoding";
    button.kind = ParamKind::pushButton;
    EXPECT_NE(messageOf([&] { parseValue(button, "1"); }).find("takes no value"),
              std::string::npos);
}

TEST(ParamValueTest, UnknownNamesListTheSettableParameters) {
    ParamInfo group;
    group.name = "look";
    group.kind = ParamKind::group;
    std::vector<ParamInfo> const params{group, number("strength", 0, 4, 1),
                                        choice("view", {"Result", "Compare"})};
    // Compares addresses: the result refers to the element inside the caller's vector, so it is
    // valid only while that vector is alive and unchanged.
    EXPECT_EQ(&findParam(params, "view"), &params[2]);
    // The group is missing from the expected list because it has no value to set.
    std::string const message = messageOf([&] { findParam(params, "strenght"); });
    EXPECT_EQ(message, "unknown parameter 'strenght'; parameters: strength, view");
    EXPECT_EQ(splitAssignment("mix=0.5", "--set"),
              std::make_pair(std::string("mix"), std::string("0.5")));
    // Only the first '=' splits, so a value may contain more of them. An empty name is refused
    // below.
    EXPECT_EQ(splitAssignment("palette=a=b", "--set").second, "a=b");
    EXPECT_NE(messageOf([&] { splitAssignment("mix", "--set"); }).find("--set needs NAME=VALUE"),
              std::string::npos);
    EXPECT_NE(messageOf([&] { splitAssignment("=1", "--set"); }), "(no error)");
}

TEST(KeyframeTest, KeysAreSortedAndInterpolatedLinearlyThenHeld) {
    ParamInfo const mix = number("mix", 0, 1, 1);
    // The order given does not matter. At 1.5 the value is halfway from 0 to 0.25, so 0.125; at
    // 2.5 it is 0.25 + 0.5 * 0.75 = 0.625.
    std::vector<Keyframe> const keys = parseKeys(mix, "3:1,1:0,2:0.25");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].time, 1.0);
    EXPECT_EQ(keys[2].time, 3.0);
    EXPECT_EQ(valueAt(keys, 0.0).number, 0.0);
    EXPECT_EQ(valueAt(keys, 1.0).number, 0.0);
    EXPECT_EQ(valueAt(keys, 1.5).number, 0.125);
    EXPECT_EQ(valueAt(keys, 2.0).number, 0.25);
    EXPECT_EQ(valueAt(keys, 2.5).number, 0.625);
    EXPECT_EQ(valueAt(keys, 10.0).number, 1.0);

    // Two keys at one time would leave no single value there, so they are refused. Key values also
    // obey the parameter's range, as the 2 for a 0 to 1 parameter shows.
    EXPECT_NE(messageOf([&] { parseKeys(mix, "1:0,1:1"); }).find("two keyframes"),
              std::string::npos);
    EXPECT_NE(messageOf([&] { parseKeys(mix, "1-0"); }).find("TIME:VALUE"), std::string::npos);
    EXPECT_NE(messageOf([&] { parseKeys(mix, "1:2"); }).find("out of range"), std::string::npos);
    ParamInfo const palette = choice("palette", {"A", "B"});
    EXPECT_NE(messageOf([&] { parseKeys(palette, "1:A,2:B"); }).find("does not animate"),
              std::string::npos);
}

TEST(DescribeParamsTest, ListsTypeDefaultRangeAndOptions) {
    ParamInfo strength = number("strength", 0, 4, 1);
    strength.label = "Strength";
    strength.parent = "look";
    strength.hasDisplayRange = true;
    strength.displayMin = 0;
    strength.displayMax = 4;
    ParamInfo grade = number("grade", 0, 1, 0.6);
    ParamInfo palette = choice("palette", {"Violet / Cyan", "Gas \xC2\xB7 Xe"});
    palette.label = "Palette";
    // The three parameters differ in what they carry, and an absent label, parent or display range
    // leaves no trace in the text. A choice shows its default as index and label, then one line
    // per option.
    std::string const text = describeParams({strength, grade, palette});
    EXPECT_EQ(text, "strength (double) \"Strength\", in look\n"
                    "    default 1, range 0 to 4, display 0 to 4, animates\n"
                    "grade (double)\n"
                    "    default 0.6, range 0 to 1, animates\n"
                    "palette (choice) \"Palette\"\n"
                    "    default 0 \"Violet / Cyan\", does not animate\n"
                    "    0  Violet / Cyan\n"
                    "    1  Gas \xC2\xB7 Xe\n");
    // A hint is printed as the plug-in wrote it, under the parameter.
    ParamInfo mix = number("mix", 0, 1, 1);
    // The line break in the hint must be followed by the same indent, so the second line stays
    // under the parameter.
    mix.hint = "Blend with the source.\nZero is the source.";
    EXPECT_EQ(describeParams({mix}), "mix (double)\n"
                                     "    default 1, range 0 to 1, animates\n"
                                     "    Blend with the source.\n"
                                     "    Zero is the source.\n");
    // Numbers print without padding zeros or a needless decimal point.
    EXPECT_EQ(formatNumber(0.05), "0.05");
    EXPECT_EQ(formatNumber(-8.0), "-8");
}

} // namespace
} // namespace corvane::tool
