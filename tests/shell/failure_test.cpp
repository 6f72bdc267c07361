// The mapping from an exception inside an action to the action's reply and host messages,
// exercised directly on the shell library with the project host's message suite.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/cancelled.h"
#include "host/effect.h"
#include "host/host.h"
#include "shell/failure.h"
#include "shell/status_error.h"
#include "shell/suites.h"

namespace {

using corvane::host::Host;
using corvane::host::Message;
using corvane::host::Role;
using corvane::shell::StatusError;

constexpr const char* render = "OfxImageEffectActionRender";
constexpr const char* changed = "OfxActionInstanceChanged";
constexpr const char* describe = "OfxActionDescribe";

struct Posted {
    std::string type, id, text;
};

// Points the shell's global message suite at a suite of this fixture's own host. The member order
// matters: `instance` and `suite` are both initialised from `host`, so it must be declared first.
class Failure : public ::testing::Test {
protected:
    Host host;
    corvane::host::Effect& instance =
        host.makeEffect(Role::instance, "OfxImageEffectContextFilter");
    OfxMessageSuiteV2 suite = host.messageSuite();

    void SetUp() override { corvane::shell::messages = &suite; }
    // The global points into this fixture, so it is cleared before the fixture is destroyed.
    void TearDown() override { corvane::shell::messages = nullptr; }

    // Runs `thrower` and returns the reply for what it threw. failureStatus() is not handed the
    // exception, so it has to be called inside the handler, while the exception is still the
    // current one.
    OfxStatus fail(const std::function<void()>& thrower, const char* action,
                   bool withHandle = true) {
        try {
            thrower();
        } catch (...) {
            return corvane::shell::failureStatus(action, withHandle ? instance.handle() : nullptr);
        }
        ADD_FAILURE() << "nothing thrown";
        // A value that no test here expects as a reply, so the caller's comparison fails too.
        return -1;
    }
    // The one message posted so far, or nothing. Messages pile up in the host during a test, so a
    // second one fails the count here; persistent messages are read separately below.
    std::optional<Posted> message() {
        const auto all = host.messages();
        if (all.empty()) return std::nullopt;
        EXPECT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].handle, instance.handle());
        return Posted{all[0].type, all[0].id, all[0].text};
    }
    std::optional<Posted> persistent() {
        const auto m = host.persistent(instance.handle());
        if (!m) return std::nullopt;
        return Posted{m->type, m->id, m->text};
    }
};

TEST_F(Failure, CancelledEndsQuietly) {
    EXPECT_EQ(fail([] { throw corvane::Cancelled{}; }, render), kOfxStatOK);
    EXPECT_FALSE(message());
    EXPECT_FALSE(persistent());
}

TEST_F(Failure, StatusErrorRepliesItsStatusAndWarnsOnlyForInstanceChanged) {
    // The status is passed through unchanged and also appears in the warning text checked below.
    EXPECT_EQ(fail([] { throw StatusError(6); }, changed), 6);
    const auto warning = message();
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->type, "OfxMessageWarning");
    EXPECT_EQ(warning->id, "talvik.corvane.settings");
    EXPECT_EQ(warning->text, "The host refused this settings update (status 6).");

    EXPECT_EQ(fail([] { throw StatusError(9); }, render), 9);
    EXPECT_EQ(fail([] { throw StatusError(3); }, describe), 3);
    // Still the one warning from the first call: the render and describe failures added none.
    EXPECT_EQ(host.messages().size(), 1u);
    EXPECT_FALSE(persistent());
}

// Checked for both actions that otherwise post messages, since std::bad_alloc is a std::exception
// too and must not be handled like the ordinary ones.
TEST_F(Failure, ExhaustedMemoryRepliesEightWithoutMessages) {
    EXPECT_EQ(fail([] { throw std::bad_alloc(); }, render), kOfxStatErrMemory);
    EXPECT_EQ(fail([] { throw std::bad_alloc(); }, changed), kOfxStatErrMemory);
    EXPECT_FALSE(message());
    EXPECT_FALSE(persistent());
}

TEST_F(Failure, ARenderFailurePostsItsTextAsAPersistentError) {
    // The suite's message functions take a printf-style format, so the text must not be passed as
    // the format itself: "%d" and "%s" would then ask for arguments that do not exist. It has to
    // arrive unaltered.
    EXPECT_EQ(fail([] { throw std::runtime_error("Frame too large: 100% %d %s"); }, render),
              kOfxStatFailed);
    const auto error = persistent();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type, "OfxMessageError");
    EXPECT_EQ(error->id, "talvik.corvane.render");
    EXPECT_EQ(error->text, "Frame too large: 100% %d %s");
    EXPECT_FALSE(message());
}

TEST_F(Failure, AnInstanceChangedFailurePostsItsTextAsAWarning) {
    // The same reply as for a failed render, but the text goes out as a one-off warning and
    // nothing persistent is left on the instance.
    EXPECT_EQ(fail([] { throw std::invalid_argument("Size is out of range"); }, changed),
              kOfxStatFailed);
    const auto warning = message();
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->type, "OfxMessageWarning");
    EXPECT_EQ(warning->id, "talvik.corvane.settings");
    EXPECT_EQ(warning->text, "Size is out of range");
    EXPECT_FALSE(persistent());
}

TEST_F(Failure, OtherActionsPostNothing) {
    EXPECT_EQ(fail([] { throw std::logic_error("x"); }, describe), kOfxStatFailed);
    EXPECT_EQ(fail([] { throw std::runtime_error("x"); }, "OfxActionCreateInstance"),
              kOfxStatFailed);
    EXPECT_FALSE(message());
    EXPECT_FALSE(persistent());
}

// Covers thrown values that do not derive from std::exception; even a thrown std::string is not
// used as a message.
TEST_F(Failure, AnythingElseIsFatal) {
    EXPECT_EQ(fail([] { throw 5; }, render), kOfxStatErrFatal);
    EXPECT_EQ(fail([] { throw std::string("text"); }, changed), kOfxStatErrFatal);
    EXPECT_FALSE(message());
    EXPECT_FALSE(persistent());
}

TEST_F(Failure, MessagesNeedAHandleAndTheSuiteFunction) {
    // Without a handle there is no instance to attach a message to, yet the reply is the same as
    // with one.
    EXPECT_EQ(fail([] { throw std::runtime_error("x"); }, render, false), kOfxStatFailed);
    EXPECT_EQ(fail([] { throw StatusError(6); }, changed, false), 6);

    // The global points at this member, so clearing a function here takes effect at once. The
    // functions go one at a time, then the whole suite, and the replies must not change.
    suite.setPersistentMessage = nullptr;
    EXPECT_EQ(fail([] { throw std::runtime_error("x"); }, render), kOfxStatFailed);
    suite.message = nullptr;
    EXPECT_EQ(fail([] { throw std::runtime_error("x"); }, changed), kOfxStatFailed);
    EXPECT_EQ(fail([] { throw StatusError(6); }, changed), 6);

    corvane::shell::messages = nullptr;
    EXPECT_EQ(fail([] { throw std::runtime_error("x"); }, render), kOfxStatFailed);
    EXPECT_EQ(fail([] { throw StatusError(6); }, changed), 6);

    // One check at the end covers every call above, because an earlier message would still be held
    // by the host.
    EXPECT_FALSE(message());
    EXPECT_FALSE(persistent());
}

} // namespace
