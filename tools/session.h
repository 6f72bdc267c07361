// One plug-in as the command-line host runs it: the bundle opened, the host record handed over,
// the plug-in loaded and described, one instance created in the filter context, its parameters
// set by name; undone in reverse order at the end.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/bundle.h"
#include "host/host.h"
#include "host/keyframes.h"
#include "host/plugin.h"
#include "tools/options.h"
#include "tools/param_values.h"

namespace corvane::tool {

// The plug-in answered an action with a failing status. The text names the action, the status
// and the plug-in's own message when it posted one.
class PluginError : public std::runtime_error {
public:
    PluginError(std::string const& text, OfxStatus status)
        : std::runtime_error(text), status_(status) {}
    OfxStatus status() const noexcept { return status_; }

private:
    OfxStatus status_;
};

// The name of an OFX status ("kOfxStatErrValue"), or the number for an unknown one. Pure.
std::string statusName(OfxStatus status);

// Where TalvikCorvane.ofx.bundle is looked for, in order: run from a build tree (its parent
// folder holds CMakeCache.txt), that build's bundle; otherwise the bundle installed beside the
// program's own install prefix (as configured, relative to its bin folder); then each folder
// of OFX_PLUGIN_PATH; then /usr/OFX/Plugins.
std::vector<std::string> bundleCandidates();

// The bundle to load: `explicitPath` when given, else the first of `bundleCandidates` that
// exists. Throws std::runtime_error naming the places looked at.
std::string findBundle(std::string const& explicitPath);

// Loads the plug-in and creates one instance. `situation` decides what the host reports about
// colour management before the plug-in describes itself (style, available configurations).
// Throws std::runtime_error (bundle), PluginError (a failing action). Not thread-safe; one
// session per thread.
class Session {
public:
    Session(std::string const& bundlePath, HostSituation const& situation);
    ~Session();
    Session(Session const&) = delete;
    Session& operator=(Session const&) = delete;

    host::Host& host() noexcept { return host_; }
    host::Plugin& plugin() noexcept { return plugin_; }
    host::Effect& instance() noexcept { return *instance_; }
    std::string const& bundlePath() const noexcept { return bundle_.path(); }

    // The parameters as the plug-in described them in the filter context.
    std::vector<ParamInfo> const& params() const noexcept { return params_; }

    // Gives `name` a constant value, as a user edit: the value is stored, then the plug-in
    // hears of it through begin-instance-changed, instance-changed and end-instance-changed at
    // `time`. Throws std::invalid_argument (unknown name, bad value), PluginError.
    void setValue(std::string const& name, std::string const& text, double time = 0.0);
    void setValue(std::string const& name, ParamValue const& value, double time = 0.0);
    // Keyframes for `name`: the plug-in reads the keyed value at each time and sees the keys
    // themselves (count, times); `prepareFrame` also stores the value of each frame's time as
    // the parameter's current value. Announced like `setValue`, at the first key's time.
    void setKeys(std::string const& name, std::vector<Keyframe> keys);
    bool hasKeys() const noexcept { return !keys_.empty(); }
    std::map<std::string, std::vector<Keyframe>> const& keys() const noexcept { return keys_; }

    // Stores every keyed parameter's value at `time` before that frame is rendered.
    void prepareFrame(double time);

    // The messages the plug-in posted (not the persistent ones) since the last call, each as
    // "warning: text" with the type's word ("error", "warning", "message", ...).
    std::vector<std::string> takeMessages();

    // The plug-in's persistent message on the instance, or empty.
    std::string persistentMessage() const;

    // Runs `action` on the instance and throws PluginError unless it answers one of `accepted`
    // (kOfxStatOK and kOfxStatReplyDefault by default).
    OfxStatus run(char const* action, host::PropertySet* inArgs = nullptr,
                  host::PropertySet* outArgs = nullptr,
                  std::vector<OfxStatus> const& accepted = {kOfxStatOK, kOfxStatReplyDefault});

private:
    void start(HostSituation const& situation);
    void store(host::Param& param, ParamValue const& value);
    void announce(std::string const& name, double time);

    host::Bundle bundle_;
    host::Host host_;
    host::Keyframes keyframes_{host_};
    host::Plugin plugin_;
    host::Effect* instance_ = nullptr;
    bool loaded_ = false;
    std::vector<ParamInfo> params_;
    std::map<std::string, std::vector<Keyframe>> keys_;
    std::size_t messagesTaken_ = 0;
};

} // namespace corvane::tool
