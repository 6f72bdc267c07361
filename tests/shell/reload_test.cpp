// The bundle can be closed and opened again in one process, and starts afresh.
#include <gtest/gtest.h>

#include "host/bundle.h"
#include "host/host.h"
#include "host/plugin.h"
#include "process_facts.h"

namespace {

using corvane::host::Bundle;
using corvane::host::Host;
using corvane::host::Plugin;

TEST(Reload, DescribesAgainWithFreshStateAfterClosing) {
    Host first;
    {
        Bundle bundle(CORVANE_BUNDLE_PATH);
        Plugin plugin(first, *bundle.plugin(0));
        plugin.setHost();
        ASSERT_EQ(plugin.load(), kOfxStatOK);
        ASSERT_EQ(plugin.describe(), kOfxStatOK);
        ASSERT_EQ(plugin.unload(), kOfxStatOK);
    }
    // Nothing pins the library: closing unloads it.
    EXPECT_FALSE(corvane::test::libraryLoaded(CORVANE_BUNDLE_PATH));
    first.clearCalls();

    Host second;
    Bundle bundle(CORVANE_BUNDLE_PATH);
    Plugin plugin(second, *bundle.plugin(0));
    // The host record and suites of the first opening are gone.
    EXPECT_EQ(plugin.load(), kOfxStatErrMissingHostFeature);
    EXPECT_EQ(plugin.describe(), kOfxStatErrMissingHostFeature);
    plugin.setHost();
    ASSERT_EQ(plugin.load(), kOfxStatOK);
    ASSERT_EQ(plugin.describe(), kOfxStatOK);
    EXPECT_EQ(plugin.descriptor().properties().string("OfxPropLabel"), "Talvik Corvane");
    EXPECT_TRUE(first.calls().empty());
}

} // namespace
