// The project's in-process OFX host: the host record and its property set, the four suites it
// serves, the objects it lends the plug-in, injectable faults, and the record of every call.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/effect.h"
#include "host/property_set.h"
#include "ofx/core.h"
#include "ofx/image_effect.h"
#include "ofx/message.h"
#include "ofx/param.h"
#include "ofx/property.h"

namespace corvane::host {

// One call the plug-in made on a suite (or on fetchSuite). `name` is what the call is about:
// the property, clip, parameter, suite or message id (empty when none); `number` is the index
// or count of a property call and the version of a suite fetch, else -1.
struct Call {
    std::string function;
    std::string name;
    const void* handle = nullptr;
    int number = -1;
};

// How a faulted call answers: with `status` and nothing done, or with success and the pointer
// or string it hands back replaced by null or by an empty string (calls that hand back neither
// answer normally to the last two).
enum class Answer { status, null, empty };

// A fault: calls of `function` (empty: any function) about `name` (empty: any name) answer as
// `answer` says. `occurrence` 0 hits every matching call, n only the n-th (counted from 1). A
// fetchSuite faulted with a status answers null; a faulted abort answers `status`.
struct Fault {
    std::string function;
    std::string name;
    OfxStatus status = kOfxStatFailed;
    int occurrence = 0;
    Answer answer = Answer::status;
};

// A message the plug-in posted through the message suite, text already formatted.
struct Message {
    const void* handle = nullptr;
    std::string type;
    std::string id;
    std::string text;
};

// One host. Calls from several threads at once are safe for recording, faults and messages;
// the objects themselves follow the rules of PropertySet and Param. Not copyable.
class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The record handed to the plug-in's setHost; valid as long as the host.
    OfxHost* record() noexcept { return &record_; }
    // The host's own property set (the record's `host`).
    PropertySet& properties() noexcept { return properties_; }

    // The suites as served. Tests may set a member to null: the host then lacks that function.
    OfxPropertySuiteV1& propertySuite() noexcept { return propertySuite_; }
    OfxImageEffectSuiteV1& imageEffectSuite() noexcept { return imageEffectSuite_; }
    OfxParameterSuiteV1& parameterSuite() noexcept { return parameterSuite_; }
    OfxMessageSuiteV2& messageSuite() noexcept { return messageSuite_; }
    // fetchSuite answers null for `suite` from now on.
    void withdraw(const std::string& suite);
    // What fetchSuite answers for `suite` at `version`: the served record or null.
    const void* serve(const char* suite, int version) const;

    void inject(Fault fault);
    void clearFaults();

    // The first thing every suite function does: records the call and answers the status of
    // the first matching fault, if any. A first matching fault that alters the answer instead
    // is left for `altered` on this thread.
    std::optional<OfxStatus> enter(const char* function, const char* name, const void* handle,
                                   int number = -1);
    // What the last `enter` on this thread left for the call to do to the pointer or string it
    // hands back: Answer::status means nothing. Reading it clears it.
    static Answer altered() noexcept;
    std::vector<Call> calls() const;
    void clearCalls();

    // Message suite storage.
    void post(Message message);
    void setPersistent(Message message);
    void clearPersistent(const void* handle);
    std::vector<Message> messages() const;
    std::optional<Message> persistent(const void* handle) const;
    // Forgets the messages posted so far (persistent messages stay).
    void clearMessages();

    // What abort answers from now on.
    void setAbort(bool abort) noexcept {
        abortCountdown_ = -1;
        abort_ = abort;
    }
    bool aborting() const noexcept { return abort_; }
    // abort answers 0 to the next `polls` polls and 1 to every poll after them (until setAbort).
    void abortAfter(int polls) noexcept {
        abort_ = false;
        abortCountdown_ = polls;
    }
    // On the calling thread only, and ahead of every other abort setting: abort answers 0 to
    // the next `polls` polls made on this thread and 1 to every one after them; a negative count
    // removes this thread's schedule. For renders on several threads at once, each with its own
    // schedule (a render polls on the thread that called the entry). A thread keeps one schedule,
    // for one host: setting one on another host replaces it.
    void abortThisThreadAfter(int polls) noexcept;
    // Whether abort has answered 1 on this thread since its schedule was set.
    bool abortedThisThread() const noexcept;
    // What one abort poll answers; counts the poll towards abortAfter. Thread-safe.
    bool pollAbort() noexcept;

    // Objects the host owns and lends: they live until discarded or until the host goes.
    PropertySet& makePropertySet();
    // How many of the property sets makePropertySet made the host still holds.
    std::size_t propertySetCount() const;
    // Drops the sets made after the first `kept`: for argument sets of finished actions, which
    // the plug-in may no longer use.
    void dropPropertySets(std::size_t kept);
    Effect& makeEffect(Role role, const std::string& context);
    Memory& makeMemory(std::size_t bytes);
    void discard(Effect& effect);
    void discard(Memory& memory);

private:
    struct Armed {
        Fault fault;
        int seen = 0;
    };

    PropertySet properties_;
    OfxHost record_;
    OfxPropertySuiteV1 propertySuite_;
    OfxImageEffectSuiteV1 imageEffectSuite_;
    OfxParameterSuiteV1 parameterSuite_;
    OfxMessageSuiteV2 messageSuite_;
    std::set<std::string> withdrawn_;
    std::atomic<bool> abort_{false};
    std::atomic<int> abortCountdown_{-1}; // polls left before abort turns true; -1: not armed

    mutable std::mutex mutex_;
    std::vector<Armed> faults_;
    std::vector<Call> calls_;
    std::vector<Message> messages_;
    std::vector<Message> persistent_;
    std::vector<std::unique_ptr<PropertySet>> sets_;
    std::vector<std::unique_ptr<Effect>> effects_;
    std::vector<std::unique_ptr<Memory>> memory_;
};

} // namespace corvane::host
