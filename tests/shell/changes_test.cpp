// Parameter changes through the real bundle: which controls the host shows and enables, the
// threshold-key record, the replies of the instance-changed action and the clearing of a
// persistent render error.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/effect.h"
#include "host/host.h"
#include "host/keyframes.h"
#include "host/plugin.h"
#include "instance_fixture.h"
#include "shell/changes.h"
#include "shell/colour_management.h"
#include "shell/entry.h"
#include "shell/instance.h"

namespace {

using corvane::host::Call;
using corvane::host::Fault;
using corvane::host::Key;
using corvane::host::Keyframes;
using corvane::host::Message;

// "Highlight shoulder", "Shadow depth", "White light tint", "Protect skin", "Frame edges",
// "Protect black bars", "Processing".
const char* const specialists[] = {"shoulder", "shadows", "lightTint", "skinProtect",
                                   "boundary", "bars",    "processing"};

// Most tests here store a value in the host, send the instance-changed action and then read back
// the secret and enabled flags the plug-in wrote. Flags are read from the host, so a refresh that
// computed the right answer but never wrote it would fail.
class Changes : public corvane::test::InstanceTest {
protected:
    // A fatal assertion in the base set-up only returns from that function, so control still
    // arrives here. The check keeps the key tracks from being built on a half-made instance.
    void SetUp() override {
        InstanceTest::SetUp();
        if (!HasFatalFailure()) keyframes.emplace(host);
    }
    // The base tear-down runs first, while the key tracks still exist, and they are dropped
    // afterwards.
    void TearDown() override {
        InstanceTest::TearDown();
        keyframes.reset();
    }

    // A user edit: the value is stored, then the plug-in is told.
    OfxStatus editDouble(const char* name, double value) {
        setDouble(name, value);
        return changed(name);
    }
    OfxStatus editInt(const char* name, int value) {
        setInt(name, value);
        return changed(name);
    }
    // Both keys hold the same value, so the parameter is animated yet never leaves it. With the
    // default value as argument this separates "keyed" from "edited". Neither this nor `unkey`
    // notifies the plug-in; a `changed` call must follow.
    void keyAt(const char* name, double value) {
        keyframes->set(param(name), {Key{0.0, {value}}, Key{10.0, {value}}});
    }
    void unkey(const char* name) { keyframes->set(param(name), {}); }

    // Plants the message straight into the host, so no render has to fail first.
    void postError() {
        host.setPersistent(
            Message{handle(), "OfxMessageError", "talvik.corvane.render", "earlier failure"});
    }
    bool errorShown() { return host.persistent(handle()).has_value(); }

    std::optional<Keyframes> keyframes;
};

// Starts from a new instance with the switch off and every specialist control at its default,
// which is why all seven begin hidden.
TEST_F(Changes, AdvancedSwitchShowsTheSpecialistControls) {
    for (const char* name : specialists)
        EXPECT_EQ(secret(name), 1) << name;
    EXPECT_EQ(editInt("details", 1), kOfxStatOK);
    for (const char* name : specialists)
        EXPECT_EQ(secret(name), 0) << name;
    // The legacy "range" has a rule of its own: the switch does not reveal it while it is at its
    // default.
    EXPECT_EQ(secret("range"), 1);
    EXPECT_EQ(editInt("details", 0), kOfxStatOK);
    for (const char* name : specialists)
        EXPECT_EQ(secret(name), 1) << name;
}

// The switch stays off throughout, so visibility comes from the value alone. Each case ends at the
// normal value and hidden again, which gives the next one a known start. "processing" is tried on
// both sides of its default of 1.
TEST_F(Changes, EditedSpecialistControlsStayVisible) {
    struct Case {
        const char* name;
        double edited;
        double normal;
    };
    const Case cases[] = {
        {"shoulder", 0.5, 0.8},    {"shadows", 0.31, 0.3}, {"lightTint", 0.0, 0.6},
        {"skinProtect", 1.0, 0.5}, {"boundary", 1, 0},     {"bars", 1, 0},
        {"processing", 0, 1},      {"processing", 2, 1},
    };
    for (const Case& c : cases) {
        // The host's stored values tell the parameter's type: no doubles means an integer control.
        // "boundary" at 1 therefore goes through `editInt` as 1, while "shadows" at 0.31 goes
        // through `editDouble`.
        const bool isDouble = !param(c.name).doubles.empty();
        const auto edit = [&](double v) {
            return isDouble ? editDouble(c.name, v) : editInt(c.name, static_cast<int>(v));
        };
        edit(c.edited);
        EXPECT_EQ(secret(c.name), 0) << c.name << " at " << c.edited;
        edit(c.normal);
        EXPECT_EQ(secret(c.name), 1) << c.name << " back at " << c.normal;
    }
}

// A control is hidden only when it is known to be unkeyed and at its default; any doubt shows it,
// so a setting that affects the picture is not concealed.
TEST_F(Changes, KeyedOrUnjudgeableControlsStayVisible) {
    keyAt("shoulder", 0.8);
    changed("shoulder");
    EXPECT_EQ(secret("shoulder"), 0);
    unkey("shoulder");
    changed("shoulder");
    EXPECT_EQ(secret("shoulder"), 1);

    // Neither a NaN nor an infinity equals the default 0.3, so both count as edited.
    editDouble("shadows", std::nan(""));
    EXPECT_EQ(secret("shadows"), 0);
    editDouble("shadows", INFINITY);
    EXPECT_EQ(secret("shadows"), 0);

    // "lightTint" is still at its default and would be hidden if it could be read. The change
    // names "strength" because any parameter change refreshes all the controls, not just the one
    // named.
    host.inject(Fault{"paramGetValue", "lightTint", kOfxStatFailed});
    changed("strength");
    EXPECT_EQ(secret("lightTint"), 0);
    host.inject(Fault{"paramGetNumKeys", "bars", kOfxStatFailed});
    changed("strength");
    EXPECT_EQ(secret("bars"), 0);
    host.clearFaults();

    // An unreadable switch counts as on.
    host.inject(Fault{"paramGetValue", "details", kOfxStatFailed});
    changed("strength");
    for (const char* name : specialists)
        EXPECT_EQ(secret(name), 0) << name;
}

// The switch is on from the start, so 0.5 staying hidden shows that "range" follows its own value
// and keys. At 0.51 it appears, at 0.5 it goes, and keyed at 0.5 it appears again.
TEST_F(Changes, LegacyRangeShownOnlyWhileEditedOrKeyed) {
    editInt("details", 1);
    EXPECT_EQ(secret("range"), 1);
    editDouble("range", 0.51);
    EXPECT_EQ(secret("range"), 0);
    editDouble("range", 0.5);
    EXPECT_EQ(secret("range"), 1);
    keyAt("range", 0.5);
    changed("range");
    EXPECT_EQ(secret("range"), 0);
}

// The two encoding controls are hidden only when the switch is off and "space" is something other
// than 7: {0, 5} hides them, {0, 7} and {1, 5} show them.
TEST_F(Changes, EncodingControlsUnderTheSwitch) {
    struct Case {
        int details;
        int space;
        int hidden;
    };
    const Case cases[] = {
        {0, 7, 0}, {0, 5, 1}, {0, 0, 1}, {1, 5, 0}, {1, 0, 0}, {1, 7, 0},
    };
    for (const Case& c : cases) {
        // Stored without telling the plug-in; the edit of "space" on the next line then triggers
        // one refresh that sees both values.
        setInt("details", c.details);
        editInt("space", c.space);
        EXPECT_EQ(secret("encodingStatus"), c.hidden) << c.details << " " << c.space;
        EXPECT_EQ(secret("refreshEncoding"), c.hidden) << c.details << " " << c.space;
    }
    // An unreadable "space" hides them under the switch off.
    setInt("details", 0);
    // At 7 the controls are visible even with the switch off, so the failed read is the sole cause
    // of their being hidden below.
    editInt("space", 7);
    host.inject(Fault{"paramGetValue", "space", kOfxStatFailed});
    changed("strength");
    EXPECT_EQ(secret("encodingStatus"), 1);
    EXPECT_EQ(secret("refreshEncoding"), 1);
}

// "mix" is enabled for views 0 and 1, while "split" is enabled and visible for view 1 alone. The
// first case is repeated in effect by later ones so that flags must change in both directions, and
// the last leaves view 1 in force for the unreadable read.
TEST_F(Changes, MixAndSplitFollowTheView) {
    struct Case {
        int view;
        int mixEnabled;
        int splitEnabled;
        int splitSecret;
    };
    // Result, Compare, Light sources, Added light, Scene grade only.
    const Case cases[] = {
        {2, 0, 0, 1}, {1, 1, 1, 0}, {0, 1, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 1}, {1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        editInt("view", c.view);
        EXPECT_EQ(enabled("mix"), c.mixEnabled) << c.view;
        EXPECT_EQ(enabled("split"), c.splitEnabled) << c.view;
        EXPECT_EQ(secret("split"), c.splitSecret) << c.view;
    }
    // An unreadable view leaves them as they were.
    host.inject(Fault{"paramGetValue", "view", kOfxStatFailed});
    // View 2 would disable "mix" and hide "split". Finding the flags of view 1 afterwards shows
    // that the plug-in did not act on a value it could not read.
    setInt("view", 2);
    changed("view");
    EXPECT_EQ(enabled("mix"), 1);
    EXPECT_EQ(secret("split"), 0);
}

TEST_F(Changes, FlagsAreWrittenOnlyWhenTheyDiffer) {
    // This first change brings the flags into line with the values, so the second, recorded one
    // has nothing left to write.
    changed("strength");
    host.clearCalls();
    changed("strength");
    EXPECT_TRUE(recordedCalls("propSetInt", "OfxParamPropSecret").empty());
    EXPECT_TRUE(recordedCalls("propSetInt", "OfxParamPropEnabled").empty());

    // With a manual encoding the switch also shows "Input check" and "Refresh input".
    setInt("space", 0);
    editInt("details", 1);
    // Nine writes are the seven specialist controls plus the two encoding controls. "range" stays
    // hidden and adds none.
    EXPECT_EQ(recordedCalls("propSetInt", "OfxParamPropSecret").size(), 9u);
}

// One control whose property set is refused keeps its old flag, and the refresh carries on with
// the others instead of stopping there.
TEST_F(Changes, ControlsWhoseFlagsCannotBeHadAreLeftAlone) {
    host.inject(Fault{"paramGetPropertySet", "shadows", kOfxStatErrBadHandle});
    editInt("details", 1);
    EXPECT_EQ(secret("shadows"), 1);
    EXPECT_EQ(secret("shoulder"), 0);
    EXPECT_EQ(secret("processing"), 0);
}

TEST_F(Changes, MessageClearedByACuringEdit) {
    const char* clearing[] = {
        "strength", "atmosphere", "size",     "threshold", "range",     "cores",       "grade",
        "mix",      "split",      "shoulder", "shadows",   "lightTint", "skinProtect", "view",
        "bars",     "space",      "Source",   "palette",   "emitters",  "boundary",    "processing",
    };
    for (const char* name : clearing)
        for (const char* reason : {"OfxChangeUserEdited", "OfxChangePluginEdited"}) {
            // Posted anew for each name and reason, so that every pair is judged by itself and not
            // by what an earlier pair cleared.
            postError();
            changed(name, reason);
            EXPECT_FALSE(errorShown()) << name << " " << reason;
        }
    struct Kept {
        const char* name;
        const char* reason;
    };
    // Names and reasons are matched exactly: a capital "S" or a trailing space in the reason is
    // enough to keep the message. A time change keeps it too, as do edits of "details" and
    // "encodingStatus".
    const Kept kept[] = {
        {"strength", "OfxChangeTime"},       {"processing", ""},
        {"details", "OfxChangeUserEdited"},  {"encodingStatus", "OfxChangePluginEdited"},
        {"Strength", "OfxChangeUserEdited"}, {"strength", "OfxChangeUserEdited "},
    };
    for (const Kept& k : kept) {
        postError();
        changed(k.name, k.reason);
        EXPECT_TRUE(errorShown()) << k.name << " " << k.reason;
    }
    // "Refresh input" clears it whatever the reason.
    postError();
    changed("refreshEncoding", "OfxChangeTime");
    EXPECT_FALSE(errorShown());
}

// Only "refreshEncoding" and "details" are answered as handled. Every other name here, even an
// unknown or empty one, gets the default reply and is not treated as an error.
TEST_F(Changes, RepliesByName) {
    struct Case {
        const char* name;
        OfxStatus reply;
    };
    const Case cases[] = {
        {"space", kOfxStatReplyDefault},    {"Source", kOfxStatReplyDefault},
        {"refreshEncoding", kOfxStatOK},    {"details", kOfxStatOK},
        {"strength", kOfxStatReplyDefault}, {"encodingStatus", kOfxStatReplyDefault},
        {"unknown", kOfxStatReplyDefault},  {"", kOfxStatReplyDefault},
    };
    for (const Case& c : cases)
        EXPECT_EQ(changed(c.name), c.reply) << c.name;
    // No name and no reason at all.
    EXPECT_EQ(plugin.action("OfxActionInstanceChanged", handle(), nullptr), kOfxStatReplyDefault);
}

TEST_F(Changes, HostWithoutMessageClearingStillAnswers) {
    // The entry is removed after the plug-in has loaded, so it has to be checked at the time of
    // use and not just at load.
    host.messageSuite().clearPersistentMessage = nullptr;
    postError();
    EXPECT_EQ(changed("refreshEncoding"), kOfxStatOK);
    EXPECT_EQ(changed("strength"), kOfxStatReplyDefault);
    EXPECT_TRUE(errorShown());
}

// The host's status must come through unchanged: 6 is returned as the action's reply and also
// appears in the warning text. The message id differs from the one used for render errors.
TEST_F(Changes, RefusedPropertySetIsReportedAsASettingsWarning) {
    host.inject(Fault{"getPropertySet", "", 6});
    EXPECT_EQ(changed("strength"), 6);
    const std::vector<Message> posted = host.messages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, "OfxMessageWarning");
    EXPECT_EQ(posted[0].id, "talvik.corvane.settings");
    EXPECT_EQ(posted[0].text, "The host refused this settings update (status 6).");
}

TEST_F(Changes, ActionsBeforeTheInstanceRecordExists) {
    // This effect exists in the host but was never sent the create-instance action, so the plug-in
    // has no record attached to it.
    corvane::host::Effect& bare =
        host.makeEffect(corvane::host::Role::instance, corvane::test::filterContext);
    bare.instantiate(plugin.contextDescriptor(corvane::test::filterContext));
    host.clearCalls();
    corvane::host::PropertySet& in = host.makePropertySet();
    in.declare("OfxPropName", "strength");
    in.declare("OfxPropChangeReason", "OfxChangeUserEdited");
    EXPECT_EQ(plugin.action("OfxActionInstanceChanged", bare.handle(), &in), kOfxStatReplyDefault);
    EXPECT_EQ(plugin.action("OfxActionEndInstanceChanged", bare.handle()), kOfxStatReplyDefault);
    // Checked before the next two actions are sent, so it covers the two changed actions alone.
    // They may look for the instance record, but must not touch a parameter or a message.
    for (const Call& c : host.calls())
        EXPECT_TRUE(c.function == "getPropertySet" || c.function == "propGetPointer")
            << c.function << " " << c.name;
    // Unlike the changed actions, these two report a bad handle when there is no record.
    EXPECT_EQ(plugin.action("OfxActionSyncPrivateData", bare.handle()), kOfxStatErrBadHandle);
    EXPECT_EQ(plugin.action("OfxActionBeginInstanceEdit", bare.handle()), kOfxStatErrBadHandle);
    host.discard(bare);
}

TEST_F(Changes, InstanceActionsRefreshTheControls) {
    for (const char* action : {"OfxActionSyncPrivateData", "OfxActionBeginInstanceEdit",
                               "OfxActionEndInstanceChanged"}) {
        // Stored without a changed action, so the flags can only move because of the action under
        // test. Going on and then off shows that each action works in both directions.
        setInt("details", 1);
        EXPECT_EQ(instanceAction(action), kOfxStatOK) << action;
        EXPECT_EQ(secret("shoulder"), 0) << action;
        setInt("details", 0);
        EXPECT_EQ(instanceAction(action), kOfxStatOK) << action;
        EXPECT_EQ(secret("shoulder"), 1) << action;
    }
}

// A host whose property or parameter write sends the plug-in another action before returning,
// as hosts do when a plug-in changes a parameter during an action.
struct Reentry {
    // Suite entries are plain function pointers with no room for state, so the state is static.
    // These two keep the host's own entries, which the wrappers forward to and the tests put back.
    static inline OfxStatus (*propSetInt)(OfxPropertySetHandle, const char*, int, int) = nullptr;
    static inline OfxStatus (*paramSetValue)(OfxParamHandle, ...) = nullptr;
    static inline std::function<void()> nested;

    // Runs the pending action once. It is cleared before the call because the nested action may
    // reach the same wrapper, which would otherwise recurse without end. The explicit null is
    // needed as well: a moved-from `std::function` is not guaranteed to be empty.
    static void runNested() {
        if (!nested) return;
        const std::function<void()> once = std::move(nested);
        nested = nullptr;
        once();
    }
    static OfxStatus setInt(OfxPropertySetHandle set, const char* name, int index, int value) {
        // The nested action arrives before the write is forwarded, so the plug-in is re-entered in
        // the middle of its refresh with this flag still unwritten.
        runNested();
        return propSetInt(set, name, index, value);
    }
    // Reads the variable argument as a C string, so it may only stand in while the plug-in sets
    // text parameters. A number passed here would be undefined behaviour.
    static OfxStatus setText(OfxParamHandle param, ...) {
        runNested();
        va_list args;
        va_start(args, param);
        const char* value = va_arg(args, const char*);
        va_end(args);
        return paramSetValue(param, value);
    }
};

TEST_F(Changes, ReentrantControlRefreshReturnsAtOnce) {
    Reentry::propSetInt = host.propertySuite().propSetInt;
    // Works after load because the plug-in calls through the host's suite table each time. Had it
    // kept its own copy of the pointer, the nested action would never run.
    host.propertySuite().propSetInt = &Reentry::setInt;
    std::vector<Call> inner;
    OfxStatus innerReply = kOfxStatFailed;
    Reentry::nested = [&] {
        // Marks where the nested action's calls begin. The log is copied once before slicing, so
        // that both iterators belong to the same vector and no call of the outer refresh made
        // later gets in.
        const std::size_t before = host.calls().size();
        innerReply = changed("strength");
        const std::vector<Call> all = host.calls();
        inner.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    };
    setInt("details", 1);
    EXPECT_EQ(changed("details"), kOfxStatOK);
    host.propertySuite().propSetInt = Reentry::propSetInt;

    // An emptied hook proves that the nested action ran; without this the checks on `inner` would
    // pass on an empty list.
    ASSERT_FALSE(Reentry::nested);
    EXPECT_EQ(innerReply, kOfxStatReplyDefault);
    int thresholdKeyQueries = 0;
    for (const Call& c : inner) {
        EXPECT_NE(c.function, "paramGetPropertySet") << c.name;
        EXPECT_NE(c.function, "propSetInt") << c.name;
        EXPECT_NE(c.function, "paramGetValue") << c.name;
        thresholdKeyQueries += c.function == "paramGetNumKeys" && c.name == "threshold";
    }
    // The threshold-key record is brought up to date even when the rest of the refresh is skipped,
    // at the cost of exactly one key count.
    EXPECT_EQ(thresholdKeyQueries, 1);
    // The outer refresh went on to the end.
    for (const char* name : specialists)
        EXPECT_EQ(secret(name), 0) << name;
}

// The same re-entry for the status text: the outer "refreshEncoding" is about to write it when the
// inner one arrives.
TEST_F(Changes, ReentrantEncodingRefreshReturnsAtOnce) {
    Reentry::paramSetValue = host.parameterSuite().paramSetValue;
    host.parameterSuite().paramSetValue = &Reentry::setText;
    std::vector<Call> inner;
    Reentry::nested = [&] {
        const std::size_t before = host.calls().size();
        changed("refreshEncoding", "OfxChangePluginEdited");
        const std::vector<Call> all = host.calls();
        inner.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    };
    setInt("space", 7);
    EXPECT_EQ(changed("refreshEncoding"), kOfxStatOK);
    host.parameterSuite().paramSetValue = Reentry::paramSetValue;

    ASSERT_FALSE(Reentry::nested);
    ASSERT_FALSE(inner.empty());
    // The inner action refreshed the controls but neither read nor wrote the status text.
    for (const Call& c : inner)
        if (c.function == "paramGetValue" || c.function == "paramSetValue") {
            EXPECT_NE(c.name, "encodingStatus") << c.function;
        }
    // `rfind` from position 0 is a starts-with test: the outer refresh still wrote its result
    // after the inner action returned.
    EXPECT_EQ(text("encodingStatus").rfind("Last check: ", 0), 0u);
}

class ChangesWithoutKeyCounts : public corvane::test::InstanceTest {
protected:
    // The entry is removed before the base set-up, so the plug-in meets a host without key counts
    // from its very first action.
    void SetUp() override {
        host.parameterSuite().paramGetNumKeys = nullptr;
        InstanceTest::SetUp();
    }
};

TEST_F(ChangesWithoutKeyCounts, ShowsEverySpecialistControlAndTheLegacyRange) {
    // Checked before any edit, so creating the instance must already have refreshed the controls.
    for (const char* name : specialists)
        EXPECT_EQ(secret(name), 0) << name;
    EXPECT_EQ(secret("range"), 0);
    // The switch and the view still apply.
    param("space").ints = {5};
    changed("space");
    EXPECT_EQ(secret("encodingStatus"), 1);
    EXPECT_EQ(secret("split"), 1);
}

class ChangesWithoutFlagAccess : public corvane::test::InstanceTest {
protected:
    // Both are withdrawn before the base set-up, so the plug-in never sees flag access or the
    // message suite.
    void SetUp() override {
        host.parameterSuite().paramGetPropertySet = nullptr;
        host.withdraw("OfxMessageSuite");
        InstanceTest::SetUp();
    }
};

TEST_F(ChangesWithoutFlagAccess, LeavesEveryFlagToTheHostAndStillAnswers) {
    // With flag access these values would show the specialist controls, disable "mix" and hide
    // "split". The unchanged flags at the end are therefore meaningful.
    setInt("details", 1);
    setInt("view", 3);
    EXPECT_EQ(changed("details"), kOfxStatOK);
    EXPECT_EQ(changed("strength"), kOfxStatReplyDefault);
    EXPECT_EQ(changed("refreshEncoding"), kOfxStatOK);
    for (const Call& c : host.calls())
        EXPECT_TRUE(c.function != "propSetInt" && c.function != "clearPersistentMessage")
            << c.function << " " << c.name;
    EXPECT_EQ(enabled("mix"), 1);
    EXPECT_EQ(secret("split"), 0);
}

// Four threads send 25 changes each to one instance. The `(t + i) % 3` choice puts the threads out
// of step, so encoding refreshes and plain changes overlap: at `i` = 0 threads 0 and 3 refresh
// while 1 and 2 change "strength".
TEST_F(Changes, ConcurrentChangesOfOneInstance) {
    setInt("details", 1);
    setInt("view", 1);
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const char* name = (t + i) % 3 == 0 ? "refreshEncoding" : "strength";
                const OfxStatus reply = changed(name);
                const OfxStatus want =
                    name[0] == 'r' ? kOfxStatOK : static_cast<OfxStatus>(kOfxStatReplyDefault);
                if (reply != want) ++unexpected;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(unexpected.load(), 0);
    // A refresh that finds another under way returns early, so the flags are judged after one more
    // change with no other thread running.
    changed("strength");
    for (const char* name : specialists)
        EXPECT_EQ(secret(name), 0) << name;
    EXPECT_EQ(secret("split"), 0);
    EXPECT_EQ(enabled("split"), 1);
}

// Driven through the shell library linked into this test (the same code as the bundle's), so
// that an instance's flags can be set and looked at directly.
class LinkedRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        plugin.setHost();
        ASSERT_EQ(plugin.load(), kOfxStatOK);
        ASSERT_EQ(plugin.describeInContext(corvane::test::filterContext), kOfxStatOK);
        OfxStatus status = kOfxStatFailed;
        effect = &plugin.createInstance(corvane::test::filterContext, status);
        ASSERT_EQ(status, kOfxStatOK);
        record = &corvane::shell::instance(effect->handle());
        host.clearCalls();
    }
    void TearDown() override {
        // Null when set-up stopped before the instance was created; there is then nothing to
        // destroy.
        if (effect) {
            EXPECT_EQ(plugin.destroyInstance(*effect), kOfxStatOK);
        }
    }
    int secret(const char* name) {
        return effect->params().at(name).properties().integer("OfxParamPropSecret");
    }

    // Declaration order matters: `plugin` is initialised from `host` and `entryRecord`, so both
    // must come before it.
    corvane::host::Host host;
    OfxPlugin entryRecord = corvane::shell::plugin;
    corvane::host::Plugin plugin{host, entryRecord};
    Keyframes keyframes{host};
    corvane::host::Effect* effect = nullptr;
    corvane::shell::Instance* record = nullptr;
};

TEST_F(LinkedRefresh, BusyControlRefreshOnlyRecordsTheThresholdKeys) {
    effect->params().at("details").ints = {1};
    keyframes.set(effect->params().at("threshold"), {Key{0.0, {1.75}}});
    // Set by hand to stand for a refresh already in progress, which makes the re-entrant case
    // repeatable without threads or nested actions.
    record->availabilityBusy.store(true);
    corvane::shell::refreshControlAvailability(*record);
    EXPECT_TRUE(record->thresholdAnimated.load());
    for (const Call& c : host.calls())
        EXPECT_TRUE(c.function == "paramGetNumKeys" && c.name == "threshold") << c.function;
    EXPECT_EQ(secret("shoulder"), 1);
    // The call that backs out must leave the flag set, since it belongs to the refresh that is
    // still running.
    EXPECT_TRUE(record->availabilityBusy.load());

    record->availabilityBusy.store(false);
    keyframes.set(effect->params().at("threshold"), {});
    corvane::shell::refreshControlAvailability(*record);
    EXPECT_FALSE(record->thresholdAnimated.load());
    EXPECT_EQ(secret("shoulder"), 0);
}

// The threshold's keys are recorded only when the host can count them: a failed count or a host
// without key counts records "not animated", while a missing threshold handle keeps the record.
TEST_F(LinkedRefresh, ThresholdKeysAreRecordedOnlyWhenTheyCanBeCounted) {
    corvane::host::Param& threshold = effect->params().at("threshold");
    keyframes.set(threshold, {Key{0.0, {1.75}}});
    corvane::shell::refreshControlAvailability(*record);
    ASSERT_TRUE(record->thresholdAnimated.load());

    auto& handles = record->paramHandles;
    const OfxParamHandle handle = handles.at("threshold");
    // The keys are removed while the handle is absent. A record that still says "animated" was
    // therefore kept, not counted again.
    handles.erase("threshold");
    keyframes.set(threshold, {});
    corvane::shell::refreshControlAvailability(*record);
    EXPECT_TRUE(record->thresholdAnimated.load());
    handles.emplace("threshold", handle);

    // The keys are back, so "not animated" below can come only from the failed count.
    keyframes.set(threshold, {Key{0.0, {1.75}}});
    host.inject(Fault{"paramGetNumKeys", "threshold", kOfxStatFailed});
    corvane::shell::refreshControlAvailability(*record);
    EXPECT_FALSE(record->thresholdAnimated.load());
    host.clearFaults();

    // Brings the record back to true, so that the next false is due to the absent function and not
    // left over from the failure.
    corvane::shell::refreshControlAvailability(*record);
    ASSERT_TRUE(record->thresholdAnimated.load());
    const auto countKeys = host.parameterSuite().paramGetNumKeys;
    host.parameterSuite().paramGetNumKeys = nullptr;
    corvane::shell::refreshControlAvailability(*record);
    EXPECT_FALSE(record->thresholdAnimated.load());
    // Nothing can be judged default, so every specialist control is shown.
    EXPECT_EQ(secret("shoulder"), 0);
    host.parameterSuite().paramGetNumKeys = countKeys;
}

TEST_F(LinkedRefresh, BusyEncodingRefreshTouchesNothing) {
    effect->params().at("space").ints = {7};
    record->encodingStatusBusy.store(true);
    corvane::shell::refreshEncodingStatus(*record, corvane::shell::EncodingStatusRefresh::snapshot);
    EXPECT_TRUE(host.calls().empty());
    EXPECT_FALSE(record->encodingSnapshot);
    record->encodingStatusBusy.store(false);
    // The same call with the flag free takes the snapshot, which shows that the flag alone held it
    // back before.
    corvane::shell::refreshEncodingStatus(*record, corvane::shell::EncodingStatusRefresh::snapshot);
    EXPECT_TRUE(record->encodingSnapshot);
}

// Without its "space" handle each refresh fails part-way. The failure must not escape to the
// caller, and the busy flag must still be released: left set, it would make every later refresh of
// this instance return at once.
TEST_F(LinkedRefresh, AFailureInsideARefreshFreesItsFlag) {
    auto& handles = record->paramHandles;
    const OfxParamHandle space = handles.at("space");
    handles.erase("space");
    effect->params().at("details").ints = {1};
    corvane::shell::refreshEncodingStatus(*record, corvane::shell::EncodingStatusRefresh::keep);
    corvane::shell::refreshControlAvailability(*record);
    EXPECT_FALSE(record->encodingStatusBusy.load());
    EXPECT_FALSE(record->availabilityBusy.load());
    // The controls visited before the unknown name were set.
    EXPECT_EQ(secret("shoulder"), 0);
    handles.emplace("space", space);
}

} // namespace
