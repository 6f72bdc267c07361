/*
 * Checks how frame patterns and frame lists are read, written out and matched against a folder. A
 * pattern is parsed once, then either filled with a frame number to give a path or compared with
 * the names on disk to give the frames present. Lists are parsed separately into frame numbers in
 * the order written. Bad patterns and lists are expected to throw std::invalid_argument, and some
 * cases check the message too.
 */
#include "tools/sequence.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "scratch_folder.h"

namespace corvane::tool {
namespace {

TEST(FramePatternTest, HashRunsAndPrintfFieldsBecomePaddedNumbers) {
    struct Case {
        char const* pattern;
        long frame;
        char const* path;
    };
    // The minus sign counts towards the width: -5 in four places is -005. Percent signs pair off
    // from the left, so "%%%d" is a literal percent followed by a field, and frame 4 gives "%4".
    Case const cases[] = {
        {"in.####.exr", 7, "in.0007.exr"},
        {"in.####.exr", 12345, "in.12345.exr"}, // wider numbers are not cut
        {"in.#.exr", 42, "in.42.exr"},
        {"in.####.exr", -5, "in.-005.exr"},
        {"shot_%04d.dpx", 3, "shot_0003.dpx"},
        {"shot_%d.dpx", 3, "shot_3.dpx"},
        {"still.exr", 99, "still.exr"},
        {"100%.png", 1, "100%.png"}, // a lone percent sign is text
        // printf's "%%" is one literal percent sign, never the start of a field.
        {"%%d.exr", 4, "%d.exr"},
        {"%%04d.exr", 4, "%04d.exr"},
        {"100%%_%04d.exr", 4, "100%_0004.exr"},
        {"%%%d.exr", 4, "%4.exr"},
        {"a%%%%d.####.exr", 4, "a%%d.0004.exr"},
        {"%%", 4, "%"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(framePath(parsePattern(c.pattern), c.frame), c.path);
    EXPECT_TRUE(parsePattern("a.##.exr").hasField);
    EXPECT_FALSE(parsePattern("a.exr").hasField);
    EXPECT_FALSE(parsePattern("%%d.exr").hasField);
    EXPECT_NO_THROW(parsePattern("%%d.%04d.exr")); // one field: the escaped one is text
    // A pattern holds at most one field, and mixing the two spellings does not get round that.
    EXPECT_THROW(parsePattern("a.##.b.##.exr"), std::invalid_argument);
    EXPECT_THROW(parsePattern("a.%04d.##.exr"), std::invalid_argument);
}

TEST(FramePatternTest, FieldsWiderThanEighteenDigitsAreRefusedAndExtremeFramesKeepTheirDigits) {
    // Eighteen is the widest field allowed: 17 zeros and the 7. With -7 the sign takes one place,
    // leaving 16 zeros. LONG_MIN has no positive counterpart in a long, so its digits cannot come
    // from simply negating it.
    EXPECT_EQ(framePath(parsePattern("f." + std::string(18, '#') + ".exr"), 7),
              "f.000000000000000007.exr");
    EXPECT_EQ(framePath(parsePattern("f.%018d.exr"), -7), "f.-00000000000000007.exr");
    EXPECT_EQ(framePath(parsePattern("f.#.exr"), LONG_MIN), "f.-9223372036854775808.exr");
    // Wider fields would spell every frame alike once cut; they are refused, however spelled.
    for (std::string const& wide :
         {"f." + std::string(19, '#') + ".exr", "f." + std::string(48, '#') + ".exr",
          std::string("f.%019d.exr"), "f.%0" + std::string(40, '9') + "d.exr"}) {
        // Caught by hand because EXPECT_THROW would not show the message. The width of forty nines
        // fits no built-in integer, so it must be refused without overflowing while it is read.
        try {
            parsePattern(wide);
            ADD_FAILURE() << wide;
        } catch (std::invalid_argument const& e) {
            EXPECT_NE(std::string(e.what()).find("wider than 18 digits"), std::string::npos)
                << e.what();
        }
    }
}

TEST(FrameListTest, RangesStepsAndSinglesInTheOrderGiven) {
    struct Case {
        char const* text;
        std::vector<long> frames;
    };
    // A range stops at the last step that does not pass its end: 1-8x4 gives 1 and 5, as 9 is too
    // far. Repeated frames stay, and a leading minus is a sign, so "-2-1" runs from -2 to 1.
    Case const cases[] = {
        {"1-5", {1, 2, 3, 4, 5}},
        {"7", {7}},
        {"1-10x3", {1, 4, 7, 10}},
        {"1-9x4", {1, 5, 9}},
        {"1-8x4", {1, 5}},
        {"5-3", {5, 4, 3}},
        {"1,3,2-3", {1, 3, 2, 3}},
        {"-2-1", {-2, -1, 0, 1}},
        {"-5--3", {-5, -4, -3}},
        {"9223372036854775807", {LONG_MAX}},
        {"-9223372036854775808", {LONG_MIN}},
    };
    for (Case const& c : cases)
        EXPECT_EQ(parseFrames(c.text), c.frames) << c.text;
}

TEST(FrameListTest, MalformedListsAreRefusedWithTheItem) {
    // "0-2000000" is well formed but refused for its 2,000,001 frames. In the ranges between the
    // two extremes of long, last minus first does not fit in a long, so the size check must not
    // rely on that difference.
    for (char const* bad :
         {"", "a", "1-", "1-b", "1,,2", "1-10x0", "1-10x-2", "3x2", "1.5", "1-2-3", "0-2000000",
          "-9223372036854775808-9223372036854775807", "9223372036854775807--9223372036854775808",
          "-9223372036854775808-9223372036854775807x2"}) {
        EXPECT_THROW(parseFrames(bad), std::invalid_argument) << bad;
    }
    try {
        parseFrames("1-4,x7");
        FAIL();
    } catch (std::invalid_argument const& e) {
        EXPECT_NE(std::string(e.what()).find("'x7'"), std::string::npos) << e.what();
    }
}

TEST(FramesOnDiskTest, FindsExactlyTheFilesSpelledByThePattern) {
    testing::ScratchFolder folder;
    for (char const* name :
         {"plate.0001.exr", "plate.0003.exr", "plate.0002.exr", "plate.00004.exr", "plate.12.exr",
          "plate.0005.exr.tmp", "other.0006.exr", "plate.abcd.exr", "plate.-003.exr"})
        std::ofstream(folder.file(name)) << "x";
    FramePattern const pattern = parsePattern(folder.file("plate.####.exr"));
    // A name counts only if its frame number would be spelled that way again: 4 gives 0004, not
    // 00004, and 12 gives 0012. The result is in ascending order, though the files were made as 1,
    // 3, 2.
    EXPECT_EQ(framesOnDisk(pattern), (std::vector<long>{-3, 1, 2, 3}));
    EXPECT_TRUE(framesOnDisk(parsePattern(folder.file("none.####.exr"))).empty());
    // "%%" stands for the '%' in the names on disk.
    for (char const* name : {"grade%.0007.exr", "grade%.0009.exr", "grade%%.0008.exr"})
        std::ofstream(folder.file(name)) << "x";
    EXPECT_EQ(framesOnDisk(parsePattern(folder.file("grade%%.####.exr"))),
              (std::vector<long>{7, 9}));
}

} // namespace
} // namespace corvane::tool
