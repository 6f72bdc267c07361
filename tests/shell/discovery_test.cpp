// The two exported discovery functions and the plug-in record.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "host/bundle.h"

namespace {

// A lower-case word of letters, digits and hyphens, starting with a letter.
bool isWord(const std::string& w) {
    // An empty piece fails here, and so does "9a" or "-a": digits and hyphens pass the loop below
    // but cannot start a word.
    if (w.empty() || w[0] < 'a' || w[0] > 'z') return false;
    for (char c : w)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// Splits at the dots and keeps empty pieces, so "a..b" gives "a", "" and "b" and a doubled dot
// raises the word count.
std::vector<std::string> words(const std::string& identifier) {
    std::vector<std::string> result;
    std::stringstream in(identifier);
    for (std::string w; std::getline(in, w, '.');)
        result.push_back(w);
    // getline yields nothing after a final dot, so that empty piece is added here.
    // "a.b.effects.corvane." thus gives five words and fails the count of four below.
    if (!identifier.empty() && identifier.back() == '.') result.emplace_back();
    return result;
}

TEST(Discovery, OneAndOnlyOnePlugIn) {
    corvane::host::Bundle bundle(CORVANE_BUNDLE_PATH);
    EXPECT_EQ(bundle.count(), 1);
    EXPECT_NE(bundle.plugin(0), nullptr);
    // The record's address has to stay the same from one call to the next.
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
    ASSERT_NE(record->pluginIdentifier, nullptr);
    const std::vector<std::string> w = words(record->pluginIdentifier);
    // An assertion that ends the test, because the checks below index w[0] to w[3].
    ASSERT_EQ(w.size(), 4u) << record->pluginIdentifier;
    EXPECT_TRUE(isWord(w[0]) && isWord(w[1])) << record->pluginIdentifier;
    EXPECT_EQ(w[2], "effects");
    EXPECT_EQ(w[3], "corvane");
}

} // namespace
