// Inputs the fuzzers in fuzz/ found to fail, kept so the faults stay fixed.
#include "encoding/colourspaces.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

// A column count of 0 divided by zero while the output was being reserved (text_fuzzer).
// It now wraps as one column: every character on its own line, spaces at breaks dropped.
TEST(FuzzRegressions, WrapWithZeroColumnsWrapsAsOne) {
    EXPECT_EQ(wrapStatusText("ab c", 0), "a\nb\nc");
    EXPECT_EQ(wrapStatusText("ab c", 0), wrapStatusText("ab c", 1));
    EXPECT_EQ(wrapStatusText("", 0), "");
}

} // namespace
} // namespace corvane
