// No failure of the host escapes the entry: each suite call that describe makes is refused in
// turn, and describe always answers with a status.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bundle_fixture.h"

namespace {

using corvane::host::Call;
using corvane::host::Fault;
using corvane::test::StderrCapture;

using Robustness = corvane::test::BundleTest;

TEST_F(Robustness, EveryDescribeCallRefusedInTurnGivesAStatus) {
    host.properties().declare("OfxImageEffectPropColourManagementStyle",
                              "OfxImageEffectColourManagementCore");
    loadPlugin();
    ASSERT_EQ(plugin.describe(), kOfxStatOK);
    const std::vector<Call> clean = host.calls();
    ASSERT_GE(clean.size(), 18u);

    // Each call as a fault on exactly that occurrence of its function and name.
    std::vector<Fault> faults;
    std::map<std::pair<std::string, std::string>, int> seen;
    for (const Call& c : clean) {
        const int occurrence = ++seen[{c.function, c.name}];
        for (OfxStatus status : {kOfxStatFailed, kOfxStatErrUnknown, kOfxStatErrBadHandle})
            faults.push_back(Fault{c.function, c.name, status, occurrence});
    }

    for (const Fault& fault : faults) {
        corvane::host::Host other;
        other.properties().declare("OfxImageEffectPropColourManagementStyle",
                                   "OfxImageEffectColourManagementCore");
        corvane::host::Plugin p(other, *bundle.plugin(0));
        p.setHost();
        ASSERT_EQ(p.load(), kOfxStatOK);
        other.inject(fault);
        StderrCapture quiet;
        const OfxStatus reply = p.describe();
        quiet.text();
        EXPECT_TRUE(reply == kOfxStatOK || reply == fault.status)
            << fault.function << " " << fault.name << " #" << fault.occurrence << " -> " << reply;
    }
}

} // namespace
