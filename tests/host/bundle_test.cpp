// Opening plug-in libraries by path (the platform's own cases: bundle_<platform>_test.cpp).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/bundle.h"

namespace {

using corvane::host::Bundle;

// Gives the message of the failed opening, or an empty string if the library opened, which then
// fails the callers' searches. An exception of another type escapes to the test framework.
std::string failureOf(const std::string& path) {
    try {
        Bundle bundle(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

TEST(Bundle, AMissingLibraryThrowsWithItsPath) {
    const std::string text = failureOf("/nonexistent/Nothing.ofx");
    EXPECT_NE(text.find("/nonexistent/Nothing.ofx"), std::string::npos) << text;
}

} // namespace
