// Faults that answer success but hand back a null pointer or an empty string.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/effect.h"
#include "host/host.h"
#include "host/image.h"

namespace {

using corvane::host::Answer;
using corvane::host::Fault;
using corvane::host::Host;
using corvane::host::Role;

TEST(AlteredAnswers, NullAndEmptyReplaceOnlyTheMatchingCall) {
    Host host;
    auto& set = host.makePropertySet();
    set.declare("text", "hello");
    set.declare("other", "world");
    const OfxPropertySuiteV1& suite = host.propertySuite();

    struct Case {
        // Selects what the fault hands back in place of the stored string, while the call still
        // reports success.
        Answer answer;
        const char* expected; // null: a null pointer
    };
    for (const Case c : {Case{Answer::null, nullptr}, Case{Answer::empty, ""}}) {
        host.clearFaults();
        // Occurrence 2 counts only calls that match both function and name. The reads below run
        // text, other, text, so the third call is the second match and the only one altered.
        host.inject(Fault{"propGetString", "text", kOfxStatOK, 2, c.answer});
        char* first = nullptr;
        char* second = nullptr;
        char* other = nullptr;
        ASSERT_EQ(suite.propGetString(set.handle(), "text", 0, &first), kOfxStatOK);
        ASSERT_EQ(suite.propGetString(set.handle(), "other", 0, &other), kOfxStatOK);
        ASSERT_EQ(suite.propGetString(set.handle(), "text", 0, &second), kOfxStatOK);
        EXPECT_STREQ(first, "hello");
        EXPECT_STREQ(other, "world");
        // Null and empty are checked apart, because a null pointer is not the same answer as a
        // pointer to an empty string.
        if (c.expected)
            EXPECT_STREQ(second, c.expected);
        else
            EXPECT_EQ(second, nullptr);
    }
}

TEST(AlteredAnswers, HandlesComeBackNullAndANullImageIsNotLent) {
    Host host;
    corvane::host::Effect& effect = host.makeEffect(Role::instance, "OfxImageEffectContextFilter");
    // The empty name matches whatever the call is about, and occurrence 0 matches each call rather
    // than a single one.
    host.inject(Fault{"getPropertySet", "", kOfxStatOK, 0, Answer::null});
    // Starts from a real handle, so the null seen afterwards must have been written by the call.
    OfxPropertySetHandle props = host.makePropertySet().handle();
    EXPECT_EQ(host.imageEffectSuite().getPropertySet(effect.handle(), &props), kOfxStatOK);
    EXPECT_EQ(props, nullptr);

    corvane::host::Effect& descriptor =
        host.makeEffect(Role::contextDescriptor, "OfxImageEffectContextFilter");
    corvane::host::Clip* clip = nullptr;
    ASSERT_EQ(descriptor.defineClip("Source", clip), kOfxStatOK);
    corvane::host::ImageLayout layout;
    layout.bounds = {0, 0, 2, 2};
    // The clip really has an image, 2 by 2 pixels, so the null below comes from the fault and not
    // from an empty clip.
    clip->image = std::make_shared<corvane::host::ClipImage>(host, layout);
    // Occurrence 1 spends the fault on the first fetch and lets the second one be served.
    host.inject(Fault{"clipGetImage", "", kOfxStatOK, 1, Answer::null});
    OfxPropertySetHandle image = props;
    EXPECT_EQ(host.imageEffectSuite().clipGetImage(clip->handle(), 0.0, nullptr, &image),
              kOfxStatOK);
    EXPECT_EQ(image, nullptr);
    // The caller got no handle that it could release, so counting a loan here would leave the
    // count one too high for good.
    EXPECT_EQ(clip->image->lent(), 0);
    ASSERT_EQ(host.imageEffectSuite().clipGetImage(clip->handle(), 0.0, nullptr, &image),
              kOfxStatOK);
    EXPECT_NE(image, nullptr);
    // The same clip now lends normally, which shows that the altered fetch left its image usable.
    EXPECT_EQ(clip->image->lent(), 1);
    EXPECT_EQ(host.imageEffectSuite().clipReleaseImage(image), kOfxStatOK);
}

TEST(AlteredAnswers, AStatusFaultStillWinsAndAnUnconsumedAnswerDoesNotLinger) {
    Host host;
    auto& set = host.makePropertySet();
    set.declare("text", "hello");
    set.declare("n", 4);
    const OfxPropertySuiteV1& suite = host.propertySuite();
    // The altered answer is meant for an int read, which cannot take it; the string read that
    // follows must not inherit it.
    host.inject(Fault{"propGetInt", "n", kOfxStatOK, 1, Answer::null});
    int n = 0;
    EXPECT_EQ(suite.propGetInt(set.handle(), "n", 0, &n), kOfxStatOK);
    EXPECT_EQ(n, 4);
    char* text = nullptr;
    EXPECT_EQ(suite.propGetString(set.handle(), "text", 0, &text), kOfxStatOK);
    EXPECT_STREQ(text, "hello");
    // Drops the earlier fault, so the status fault below is the only one in force.
    host.clearFaults();
    // No answer is named here, so the member keeps its default and the fault acts through its
    // error status alone.
    host.inject(Fault{"propGetString", "text", kOfxStatErrValue, 1});
    EXPECT_EQ(suite.propGetString(set.handle(), "text", 0, &text), kOfxStatErrValue);
}

} // namespace
