// The two exported discovery functions and the plug-in record.
#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>

#include "host/bundle.h"

namespace {

TEST(Discovery, OneAndOnlyOnePlugIn) {
    corvane::host::Bundle bundle(CORVANE_BUNDLE_PATH);
    EXPECT_EQ(bundle.count(), 1);
    EXPECT_NE(bundle.plugin(0), nullptr);
    EXPECT_EQ(bundle.plugin(0), bundle.plugin(0));
    for (int nth : {1, -1, 2, INT_MAX, INT_MIN})
        EXPECT_EQ(bundle.plugin(nth), nullptr) << nth;
}

TEST(Discovery, TheRecord) {
    corvane::host::Bundle bundle(CORVANE_BUNDLE_PATH);
    const OfxPlugin* record = bundle.plugin(0);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->pluginApi, "OfxImageEffectPluginAPI");
    EXPECT_EQ(record->apiVersion, 1);
    EXPECT_EQ(record->pluginVersionMajor, 1u);
    EXPECT_EQ(record->pluginVersionMinor, 0u);
    EXPECT_NE(record->setHost, nullptr);
    EXPECT_NE(record->mainEntry, nullptr);
    // Two words of the maker's reverse domain, then "effects", then "corvane".
    const std::regex identifier(R"([a-z][a-z0-9-]*\.[a-z][a-z0-9-]*\.effects\.corvane)");
    ASSERT_NE(record->pluginIdentifier, nullptr);
    EXPECT_TRUE(std::regex_match(std::string(record->pluginIdentifier), identifier))
        << record->pluginIdentifier;
}

} // namespace
