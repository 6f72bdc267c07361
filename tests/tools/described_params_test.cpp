/*
 * Checks how parameter definitions held by the host are turned into ParamInfo records. The test
 * plays the plug-in's part: it defines parameters in a ParamSet, sets some of their properties and
 * leaves others at the host's defaults. describedParams then reads the set, and the records must
 * show both the values that were set and the defaults.
 */
#include "tools/described_params.h"

#include <gtest/gtest.h>

#include "host/host.h"

namespace corvane::tool {
namespace {

TEST(DescribedParamsTest, ReadsWhatThePluginSetAndLeavesOutUnboundedRanges) {
    host::Host host;
    host::ParamSet set(host);
    host::Param* p = nullptr;
    ASSERT_EQ(set.define("OfxParamTypeGroup", "look", p), kOfxStatOK);
    ASSERT_EQ(set.define("OfxParamTypeDouble", "threshold", p), kOfxStatOK);
    // Each define call points p at a new parameter, so the properties of this one are reached
    // through their own reference.
    host::PropertySet& t = p->properties();
    t.declare("OfxPropLabel", "Threshold");
    t.declare("OfxParamPropParent", "look");
    t.declare("OfxParamPropDefault", 1.75);
    t.declare("OfxParamPropMin", -8.0);
    t.declare("OfxParamPropMax", 12.0);
    t.declare("OfxParamPropDisplayMin", -2.0);
    t.declare("OfxParamPropDisplayMax", 6.0);
    // Nothing is set on this one, so its range stays at the host's defaults and must be reported
    // as no range at all.
    ASSERT_EQ(set.define("OfxParamTypeDouble", "loose", p), kOfxStatOK);
    ASSERT_EQ(set.define("OfxParamTypeChoice", "view", p), kOfxStatOK);
    p->properties().declare("OfxParamPropDefault", 2);
    // The option list is one property with several strings, so it is wrapped in a Value holding a
    // vector.
    p->properties().declare("OfxParamPropChoiceOption",
                            host::PropertySet::Value{std::vector<std::string>{"A", "B", "C"}});
    p->properties().declare("OfxParamPropAnimates", 0);
    ASSERT_EQ(set.define("OfxParamTypeString", "note", p), kOfxStatOK);
    p->properties().declare("OfxParamPropDefault", "hello");

    std::vector<ParamInfo> const params = describedParams(set);
    // Groups count as records too, and the order of definition is kept, which the indices below
    // rely on.
    ASSERT_EQ(params.size(), 5u);
    EXPECT_EQ(params[0].kind, ParamKind::group);
    ParamInfo const& threshold = params[1];
    EXPECT_EQ(threshold.kind, ParamKind::number);
    EXPECT_EQ(threshold.label, "Threshold");
    EXPECT_EQ(threshold.parent, "look");
    EXPECT_EQ(threshold.defaultNumber, 1.75);
    EXPECT_TRUE(threshold.hasRange);
    EXPECT_EQ(threshold.min, -8.0);
    EXPECT_EQ(threshold.max, 12.0);
    EXPECT_TRUE(threshold.hasDisplayRange);
    EXPECT_EQ(threshold.displayMax, 6.0);
    // The test never sets this property on "threshold", so true is the host's default for a
    // number. "view" turns it off explicitly, while the string reports false without being told.
    EXPECT_TRUE(threshold.animates);
    EXPECT_FALSE(params[2].hasRange); // the host's own -DBL_MAX..DBL_MAX
    EXPECT_FALSE(params[2].hasDisplayRange);
    EXPECT_EQ(params[3].kind, ParamKind::choice);
    EXPECT_EQ(params[3].defaultNumber, 2.0);
    EXPECT_EQ(params[3].options, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(params[3].animates);
    EXPECT_EQ(params[4].defaultText, "hello");
    EXPECT_FALSE(params[4].animates);
}

} // namespace
} // namespace corvane::tool
