/*
 * Finds the plug-in bundle on disk, then drives one filter instance through its life by sending it
 * OFX actions and turning failing statuses into exceptions. Construction runs load, describe,
 * describe in context and create instance in that order, since each step relies on the one before.
 * Edits then change the host's parameter storage first and notify the plug-in second, so it reads
 * the new value when called. Keyed parameters are kept in a map, from which the current values are
 * refreshed before each frame.
 */
#include "tools/session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "host/colour_management.h"
#include "tools/described_params.h"
#include "tools/lower_case.h"

#ifndef CORVANE_BUNDLE_FROM_BIN
// Relative to the program's folder. An absolute path set by the build also works, because joining
// an absolute path replaces the left side.
#define CORVANE_BUNDLE_FROM_BIN "../OFX/Plugins"
#endif

namespace corvane::tool {

namespace {

constexpr char const* context = "OfxImageEffectContextFilter";
constexpr char const* bundleName = "TalvikCorvane.ofx.bundle";

} // namespace

std::string statusName(OfxStatus status) {
    switch (status) {
    case kOfxStatOK:
        return "kOfxStatOK";
    case kOfxStatFailed:
        return "kOfxStatFailed";
    case kOfxStatErrFatal:
        return "kOfxStatErrFatal";
    case kOfxStatErrUnknown:
        return "kOfxStatErrUnknown";
    case kOfxStatErrMissingHostFeature:
        return "kOfxStatErrMissingHostFeature";
    case kOfxStatErrUnsupported:
        return "kOfxStatErrUnsupported";
    case kOfxStatErrExists:
        return "kOfxStatErrExists";
    case kOfxStatErrFormat:
        return "kOfxStatErrFormat";
    case kOfxStatErrMemory:
        return "kOfxStatErrMemory";
    case kOfxStatErrBadHandle:
        return "kOfxStatErrBadHandle";
    case kOfxStatErrBadIndex:
        return "kOfxStatErrBadIndex";
    case kOfxStatErrValue:
        return "kOfxStatErrValue";
    case kOfxStatReplyYes:
        return "kOfxStatReplyYes";
    case kOfxStatReplyNo:
        return "kOfxStatReplyNo";
    case kOfxStatReplyDefault:
        return "kOfxStatReplyDefault";
    case kOfxStatErrUnlicensed:
        return "kOfxStatErrUnlicensed";
    case kOfxStatErrImageFormat:
        return "kOfxStatErrImageFormat";
    default:
        // Keeps an unlisted code readable in error texts: 1234 becomes "status 1234".
        return "status " + std::to_string(status);
    }
}

std::vector<std::string> bundleCandidates() {
    std::vector<std::string> candidates;
    std::error_code ec;
    std::filesystem::path const program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        std::filesystem::path const folder = program.parent_path();
        // For /b/bin/tool the marker looked for is /b/CMakeCache.txt. Without it, the default
        // setting gives /b/OFX/Plugins plus the bundle name, once normalising has removed
        // "bin/..".
        if (std::filesystem::exists(folder.parent_path() / "CMakeCache.txt", ec))
            candidates.push_back((folder.parent_path() / bundleName).string());
        else
            candidates.push_back(
                (folder / CORVANE_BUNDLE_FROM_BIN / bundleName).lexically_normal().string());
    }
    if (char const* env = std::getenv("OFX_PLUGIN_PATH")) {
        std::string const folders = env;
        std::size_t start = 0;
        // Uses <= so that a trailing colon leaves start equal to the size, where substr still
        // gives an empty string. "/a::/b" yields "/a", an empty piece that is skipped, and "/b".
        while (start <= folders.size()) {
            std::size_t const colon = folders.find(':', start);
            std::string const folder = folders.substr(
                start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!folder.empty())
                candidates.push_back((std::filesystem::path(folder) / bundleName).string());
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    candidates.push_back(std::string("/usr/OFX/Plugins/") + bundleName);
    std::vector<std::string> unique;
    // Keeps the first of equal paths, so the search order holds. With
    // OFX_PLUGIN_PATH=/usr/OFX/Plugins the default folder appears once. The comparison is by text,
    // so two spellings of one folder both stay.
    for (std::string const& c : candidates)
        if (std::find(unique.begin(), unique.end(), c) == unique.end()) unique.push_back(c);
    return unique;
}

std::string findBundle(std::string const& explicitPath) {
    std::error_code ec;
    if (!explicitPath.empty()) {
        // A wrong explicit path is an error and does not fall back to the search, so another
        // bundle is never loaded silently.
        if (!std::filesystem::exists(explicitPath, ec))
            throw std::runtime_error("no plug-in bundle at '" + explicitPath + "'");
        return explicitPath;
    }
    std::string looked;
    for (std::string const& c : bundleCandidates()) {
        // With the error code overload, a folder that cannot be examined counts as missing and the
        // search goes on.
        if (std::filesystem::exists(c, ec)) return c;
        looked += "\n  " + c;
    }
    throw std::runtime_error(std::string("cannot find ") + bundleName +
                             "; give --bundle PATH. Looked in:" + looked);
}

Session::Session(std::string const& bundlePath, HostSituation const& situation)
    : bundle_(bundlePath), plugin_(host_, *bundle_.plugin(0)) {
    if (bundle_.count() < 1) throw std::runtime_error("'" + bundlePath + "' holds no plug-in");
    // Must come before the load and describe actions, as the plug-in may read these host
    // properties while it describes itself. An empty style is passed as null and an empty
    // configuration as an empty list.
    host::offerColourManagement(host_, situation.style.empty() ? nullptr : situation.style.c_str(),
                                situation.config.empty()
                                    ? std::vector<std::string>{}
                                    : std::vector<std::string>{situation.config});

    plugin_.setHost();
    OfxStatus status = plugin_.load();
    if (status != kOfxStatOK && status != kOfxStatReplyDefault)
        throw PluginError("the plug-in failed to load (" + statusName(status) + ")", status);
    loaded_ = true;
    try {
        start(situation);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the loaded plug-in has to be
        // unloaded here.
        plugin_.unload();
        throw;
    }
}

void Session::start(HostSituation const& situation) {
    OfxStatus status = plugin_.describe();
    if (status != kOfxStatOK && status != kOfxStatReplyDefault)
        throw PluginError("the plug-in failed to describe itself (" + statusName(status) + ")",
                          status);
    status = plugin_.describeInContext(context);
    if (status != kOfxStatOK && status != kOfxStatReplyDefault)
        throw PluginError("the plug-in failed to describe the filter context (" +
                              statusName(status) + ")",
                          status);
    // Taken after the context has been described, because that action is what defines the
    // parameters. Later name lookups and text parsing use this copy.
    params_ = describedParams(plugin_.contextDescriptor(context).params());

    // As Plugin::createInstance, with the colour management the host uses for this instance
    // in place before the plug-in first looks at it.
    host::Effect& created = host_.makeEffect(host::Role::instance, context);
    created.instantiate(plugin_.contextDescriptor(context));
    host::useColourManagement(created, situation.style.empty() ? nullptr : situation.style.c_str(),
                              situation.config.empty() ? nullptr : situation.config.c_str());
    status = plugin_.action("OfxActionCreateInstance", created.handle());
    if (status != kOfxStatOK && status != kOfxStatReplyDefault) {
        // The create action failed, so the host's record is dropped without sending a destroy
        // action.
        host_.discard(created);
        throw PluginError("the plug-in failed to create an instance (" + statusName(status) + ")",
                          status);
    }
    // Set only once creation has succeeded; until then persistentMessage returns empty.
    instance_ = &created;
}

Session::~Session() {
    // The instance must go before the plug-in that handles its destroy action is unloaded.
    if (instance_) plugin_.destroyInstance(*instance_);
    if (loaded_) plugin_.unload();
}

OfxStatus Session::run(char const* action, host::PropertySet* inArgs, host::PropertySet* outArgs,
                       std::vector<OfxStatus> const& accepted) {
    OfxStatus const status = plugin_.action(action, instance_->handle(), inArgs, outArgs);
    for (OfxStatus ok : accepted)
        if (status == ok) return status;
    std::string text =
        std::string("the plug-in answered ") + action + " with " + statusName(status);
    if (std::string const message = persistentMessage(); !message.empty()) text += ": " + message;
    throw PluginError(text, status);
}

std::vector<std::string> Session::takeMessages() {
    std::vector<host::Message> const all = host_.messages();
    std::vector<std::string> texts;
    // The host's list is read from the index where the last call stopped, so each message is
    // returned once.
    for (std::size_t i = messagesTaken_; i < all.size(); ++i) {
        std::string type = all[i].type;
        // Strips the 10 characters of "OfxMessage": "OfxMessageWarning" becomes "warning", and a
        // bare "OfxMessage" falls back to "message".
        if (type.rfind("OfxMessage", 0) == 0) type = type.substr(10);
        type = lowerCase(type);
        texts.push_back((type.empty() ? std::string("message") : type) + ": " + all[i].text);
    }
    messagesTaken_ = all.size();
    return texts;
}

std::string Session::persistentMessage() const {
    if (!instance_) return {};
    auto const message = host_.persistent(instance_->handle());
    return message ? message->text : std::string();
}

void Session::store(host::Param& param, ParamValue const& value) {
    switch (param.storage()) {
    // One number fills every component, so 0.5 on a three-component parameter stores 0.5 three
    // times.
    case host::Storage::doubles:
        for (double& d : param.doubles)
            d = value.number;
        break;
    case host::Storage::ints:
        // Rounds to nearest with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        for (int& i : param.ints)
            i = static_cast<int>(std::lround(value.number));
        break;
    case host::Storage::text:
        param.text = value.text;
        break;
    case host::Storage::none:
        break;
    }
}

void Session::announce(std::string const& name, double time) {
    // Makes a new property set for each call. The begin and end actions get just the reason; the
    // middle one also names the parameter, time and a 1:1 render scale.
    auto args = [&](bool forParam) -> host::PropertySet& {
        host::PropertySet& in = host_.makePropertySet();
        in.declare("OfxPropChangeReason", "OfxChangeUserEdited");
        if (forParam) {
            in.declare("OfxPropType", "OfxTypeParameter");
            in.declare("OfxPropName", name.c_str());
            in.declare("OfxPropTime", time);
            in.declare("OfxImageEffectPropRenderScale",
                       host::PropertySet::Value{std::vector<double>{1.0, 1.0}});
        }
        return in;
    };
    run("OfxActionBeginInstanceChanged", &args(false));
    run("OfxActionInstanceChanged", &args(true));
    run("OfxActionEndInstanceChanged", &args(false));
}

void Session::setValue(std::string const& name, std::string const& text, double time) {
    setValue(name, parseValue(findParam(params_, name), text), time);
}

void Session::setValue(std::string const& name, ParamValue const& value, double time) {
    // Called for its exception alone, so an unknown name is refused before anything changes.
    findParam(params_, name);
    host::Param& param = instance_->params().at(name);
    store(param, value);
    // A constant replaces earlier keys in both the map and the host; otherwise prepareFrame would
    // overwrite it at the next frame.
    if (keys_.erase(name)) keyframes_.set(param, {});
    announce(name, time);
}

void Session::setKeys(std::string const& name, std::vector<Keyframe> keys) {
    findParam(params_, name);
    // front() below needs at least one key.
    if (keys.empty()) throw std::invalid_argument("no keyframes for " + name);
    host::Param& param = instance_->params().at(name);
    std::vector<host::Key> hostKeys;
    for (Keyframe const& k : keys)
        hostKeys.push_back(
            host::Key{k.time, std::vector<double>(static_cast<std::size_t>(param.components()),
                                                  k.value.number)});
    keyframes_.set(param, std::move(hostKeys));
    store(param, keys.front().value);
    keys_[name] = std::move(keys);
    // Reads from the map because keys has just been moved from.
    announce(name, keys_[name].front().time);
}

// Call before rendering each frame. It changes stored values without announcing an edit, and
// parameters without keys keep their constant.
void Session::prepareFrame(double time) {
    for (auto const& [name, keys] : keys_)
        store(instance_->params().at(name), valueAt(keys, time));
}

} // namespace corvane::tool
