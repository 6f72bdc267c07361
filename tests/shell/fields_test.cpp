// The default a double parameter is described with: the short decimal when it names the same
// float, else the float itself.
#include <gtest/gtest.h>

#include "shell/fields.h"

namespace {

using corvane::shell::decimalDefault;

TEST(DecimalDefault, SendsTheSixDecimalRoundingOnlyWhenItIsTheSameFloat) {
    struct Case {
        float value;
        double expected;
    };
    const Case cases[] = {
        {0.6f, 0.6},
        {0.3f, 0.3},
        {0.8f, 0.8},
        {-0.6f, -0.6},
        {1.75f, 1.75},
        {0.0f, 0.0},
        // Six decimals lose these: 0.000000 and 0.123457 are other floats.
        {1e-7f, static_cast<double>(1e-7f)},
        {0.1234567f, static_cast<double>(0.1234567f)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decimalDefault(c.value), c.expected) << c.value;
}

} // namespace
