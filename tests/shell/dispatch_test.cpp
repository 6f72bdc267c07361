// Actions outside the dispatch table.
#include <gtest/gtest.h>

#include "bundle_fixture.h"

namespace {

using Dispatch = corvane::test::BundleTest;

TEST_F(Dispatch, AnActionNotInTheTableRepliesDefaultAndTouchesNothing) {
    loadPlugin();
    ASSERT_EQ(plugin.describe(), kOfxStatOK);
    auto& effect = plugin.descriptor();
    // Taken after describe, so the names that describe itself declares are on both sides of the
    // comparison below. Only names are compared, not values.
    const auto before = effect.properties().names();
    auto& inArgs = host.makePropertySet();
    inArgs.declare("OfxPropTime", 3.0);
    auto& outArgs = host.makePropertySet();
    // Drops the calls made while loading and describing, so the empty list checked below speaks
    // for the unknown actions alone.
    host.clearCalls();
    // Exact, case-sensitive names: neighbours of real action names are unknown too.
    for (const char* action : {"OfxImageEffectActionGetTimeDomain", "OfxActionLoadX",
                               "ofxactionload", "OfxActionDescrib", "", "OfxActionPurgeCaches"}) {
        EXPECT_EQ(plugin.action(action, effect.handle(), &inArgs, &outArgs), kOfxStatReplyDefault)
            << action;
    }
    // A null action name gets the same reply as an unknown one, even with a valid handle and
    // argument sets.
    EXPECT_EQ(plugin.action(nullptr, effect.handle(), &inArgs, &outArgs), kOfxStatReplyDefault);
    EXPECT_TRUE(host.calls().empty());
    EXPECT_EQ(effect.properties().names(), before);
    EXPECT_EQ(inArgs.names(), std::vector<std::string>{"OfxPropTime"});
    EXPECT_TRUE(outArgs.names().empty());
}

// This test does not call loadPlugin(), so the reply may not depend on anything that loading sets
// up.
TEST_F(Dispatch, UnknownActionsReplyDefaultEvenBeforeLoad) {
    EXPECT_EQ(plugin.action("OfxImageEffectActionGetTimeDomain"), kOfxStatReplyDefault);
    EXPECT_TRUE(host.calls().empty());
}

} // namespace
