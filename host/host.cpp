/*
 * Backs an in-process OFX host: it publishes host properties, hands out suites, records calls,
 * injects faults, answers abort polls and owns the objects it lends. A plug-in starts from the
 * host record, whose fetchSuite finds the Host through the property set handle and asks serve for
 * a suite. Suite functions call enter first, which logs the call and picks a fault, and may then
 * read altered on the same thread. Calls, faults, messages and owned objects share one
 * non-recursive mutex, while the altered answer and the per-thread abort schedule are
 * thread-local.
 */
#include "host/host.h"

#include <algorithm>
#include <cstring>

#include "host/suites.h"

namespace corvane::host {

namespace {

// An empty `want` matches even a null name, but a non-empty one never does. The null test must
// come first, because comparing a std::string with a null pointer is undefined.
bool matches(const std::string& want, const char* actual) {
    return want.empty() || (actual && want == actual);
}

// The altered answer the last Host::enter on this thread asked for.
thread_local Answer pending = Answer::status;

// One thread's abort schedule: the host it is for, the polls left before abort answers 1, and
// whether it has answered 1.
struct ThreadAbort {
    // Null while the thread has no schedule, so pollAbort falls through to the host-wide settings.
    const Host* host = nullptr;
    int left = -1;
    bool answered = false;
};
thread_local ThreadAbort threadAbort;

} // namespace

// properties_ must be built before record_, which takes its handle; the member order in the class
// ensures this. The suites are copied from the shared tables, so nulling a member affects this
// host alone. The host:: prefix is needed because the accessors of the same names hide the tables
// here.
Host::Host()
    : properties_(*this), record_{properties_.handle(), &fetchSuite},
      propertySuite_(host::propertySuite), imageEffectSuite_(host::imageEffectSuite),
      parameterSuite_(host::parameterSuite), messageSuite_(host::messageSuite) {
    PropertySet& p = properties_;
    p.declare("OfxPropType", "OfxTypeImageEffectHost");
    p.declare("OfxPropName", "corvane.host");
    p.declare("OfxPropLabel", "Corvane test host");
    p.declare("OfxPropAPIVersion", PropertySet::Value{std::vector<int>{1, 4}});
    p.declare("OfxImageEffectHostPropIsBackground", 0);
    p.declare("OfxImageEffectPropSupportsOverlays", 0);
    p.declare("OfxImageEffectPropSupportsMultiResolution", 1);
    p.declare("OfxImageEffectPropSupportsTiles", 1);
    p.declare("OfxImageEffectPropTemporalClipAccess", 0);
    p.declare("OfxImageEffectPropSupportedComponents",
              PropertySet::Value{std::vector<std::string>{"OfxImageComponentRGBA"}});
    p.declare("OfxImageEffectPropSupportedContexts",
              PropertySet::Value{std::vector<std::string>{"OfxImageEffectContextFilter",
                                                          "OfxImageEffectContextGeneral"}});
    p.declare("OfxImageEffectPropSupportedPixelDepths",
              PropertySet::Value{std::vector<std::string>{"OfxBitDepthFloat"}});
    p.declare("OfxImageEffectPropSupportsMultipleClipDepths", 0);
    p.declare("OfxImageEffectPropSupportsMultipleClipPARs", 0);
    p.declare("OfxParamHostPropSupportsStringAnimation", 0);
    p.declare("OfxParamHostPropSupportsChoiceAnimation", 0);
    p.declare("OfxParamHostPropSupportsBooleanAnimation", 0);
    p.declare("OfxParamHostPropMaxParameters", -1);
    p.declare("OfxParamHostPropMaxPages", 0);
}

Host::~Host() = default;

void Host::withdraw(const std::string& suite) {
    withdrawn_.insert(suite);
}

// The null test must precede the set lookup, which builds a std::string from `suite`. The answers
// point into this Host, so they last as long as it does.
const void* Host::serve(const char* suite, int version) const {
    if (!suite || withdrawn_.count(suite)) return nullptr;
    const std::string name = suite;
    if (name == "OfxPropertySuite" && version == 1) return &propertySuite_;
    if (name == "OfxImageEffectSuite" && version == 1) return &imageEffectSuite_;
    if (name == "OfxParameterSuite" && version == 1) return &parameterSuite_;
    // Version 1 of the message suite is the first member of version 2.
    if (name == "OfxMessageSuite" && (version == 1 || version == 2)) return &messageSuite_;
    return nullptr;
}

// The count starts at zero here, so `occurrence` counts matching calls made after the injection,
// not earlier ones. Injection order decides which fault wins when several hit the same call.
void Host::inject(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(Armed{std::move(fault), 0});
}

void Host::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<OfxStatus> Host::enter(const char* function, const char* name, const void* handle,
                                     int number) {
    std::lock_guard lock(mutex_);
    calls_.push_back(Call{function, name ? name : "", handle, number});
    // Clears what an earlier call on this thread left unread, so that it cannot alter this call's
    // answer.
    pending = Answer::status;
    bool answered = false;
    std::optional<OfxStatus> answer;
    for (Armed& armed : faults_) {
        if (!matches(armed.fault.function, function) || !matches(armed.fault.name, name)) continue;
        // Counting goes on after another fault has answered, so each fault's occurrence numbers
        // stay true to the calls. With occurrence 2, the first match gives seen 1 and misses, the
        // second hits, and the third misses again.
        ++armed.seen;
        const bool hit = armed.fault.occurrence == 0 || armed.fault.occurrence == armed.seen;
        if (!hit || answered) continue;
        answered = true;
        if (armed.fault.answer == Answer::status)
            answer = armed.fault.status;
        else
            pending = armed.fault.answer;
    }
    return answer;
}

// Reading resets the value, so one fault alters at most one handed-back value per call.
Answer Host::altered() noexcept {
    const Answer answer = pending;
    pending = Answer::status;
    return answer;
}

// Returns a copy made under the lock, so a test can walk it while other threads go on recording.
std::vector<Call> Host::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void Host::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void Host::post(Message message) {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
}

void Host::clearMessages() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

void Host::setPersistent(Message message) {
    std::lock_guard lock(mutex_);
    // Keeps at most one persistent message per handle. The erase reads message.handle, so it must
    // run before the message is moved into the list.
    std::erase_if(persistent_, [&](const Message& m) { return m.handle == message.handle; });
    persistent_.push_back(std::move(message));
}

void Host::clearPersistent(const void* handle) {
    std::lock_guard lock(mutex_);
    std::erase_if(persistent_, [&](const Message& m) { return m.handle == handle; });
}

std::vector<Message> Host::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::optional<Message> Host::persistent(const void* handle) const {
    std::lock_guard lock(mutex_);
    for (const Message& m : persistent_)
        if (m.handle == handle) return m;
    return std::nullopt;
}

void Host::abortThisThreadAfter(int polls) noexcept {
    // A fresh schedule also resets `answered`, so abortedThisThread reports only on polls made
    // since this call.
    threadAbort = polls < 0 ? ThreadAbort{} : ThreadAbort{this, polls, false};
}

bool Host::abortedThisThread() const noexcept {
    return threadAbort.host == this && threadAbort.answered;
}

// A schedule for this host on this thread decides alone and leaves the shared countdown untouched.
// Otherwise abort_ is tried first, then the countdown.
bool Host::pollAbort() noexcept {
    if (threadAbort.host == this) {
        if (threadAbort.left > 0) {
            --threadAbort.left;
            return false;
        }
        // `left` stays at 0 from here on, so later polls on this thread also answer true until the
        // schedule is replaced or removed.
        threadAbort.answered = true;
        return true;
    }
    if (abort_) return true;
    int left = abortCountdown_.load();
    while (left >= 0) {
        if (left == 0) return true;
        // A failed exchange reloads `left`, and the loop decides again, so two threads never use
        // up the same poll. After abortAfter(2) the count goes 2 to 1 to 0 with two false answers;
        // it then stays at 0 and answers true.
        if (abortCountdown_.compare_exchange_weak(left, left - 1)) return false;
    }
    return false;
}

PropertySet& Host::makePropertySet() {
    std::lock_guard lock(mutex_);
    // Held through unique_ptr, so the returned reference survives growth of the vector. The
    // constructor runs under mutex_ and must not call a Host method that locks it; the same holds
    // for effects and memory blocks.
    sets_.push_back(std::make_unique<PropertySet>(*this));
    return *sets_.back();
}

std::size_t Host::propertySetCount() const {
    std::lock_guard lock(mutex_);
    return sets_.size();
}

void Host::dropPropertySets(std::size_t kept) {
    std::lock_guard lock(mutex_);
    // The test keeps resize from growing the list with null pointers. With five sets and `kept` 3,
    // the last two are destroyed, whichever thread made them.
    if (kept < sets_.size()) sets_.resize(kept);
}

Effect& Host::makeEffect(Role role, const std::string& context) {
    std::lock_guard lock(mutex_);
    effects_.push_back(std::make_unique<Effect>(*this, role, context));
    return *effects_.back();
}

Memory& Host::makeMemory(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    memory_.push_back(std::make_unique<Memory>(*this, bytes));
    return *memory_.back();
}

// Finds the effect by address and destroys it under the lock, so the caller's reference is dead
// afterwards. An effect this host doesn't own is left alone.
void Host::discard(Effect& effect) {
    std::lock_guard lock(mutex_);
    std::erase_if(effects_, [&](const auto& e) { return e.get() == &effect; });
}

void Host::discard(Memory& memory) {
    std::lock_guard lock(mutex_);
    std::erase_if(memory_, [&](const auto& m) { return m.get() == &memory; });
}

const void* fetchSuite(OfxPropertySetHandle hostProperties, const char* suite, int version) {
    PropertySet* set = PropertySet::from(hostProperties);
    if (!set) return nullptr;
    Host& owner = set->owner();
    // The call is recorded before the handle is compared with the host's own set, so a fetch
    // through another set of this host is logged too. A fault with a status gives null whatever
    // the status, even kOfxStatOK.
    if (owner.enter("fetchSuite", suite, hostProperties, version)) return nullptr;
    if (set != &owner.properties()) return nullptr;
    return owner.serve(suite, version);
}

} // namespace corvane::host
