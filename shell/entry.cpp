/*
 * Turns the host's single action call into a call of the matching handler, and whatever that
 * handler throws into a status. The plug-in record gives the host `setHost` and `entry`; `entry`
 * looks the action up in one table, tests the suites where the row asks for it and passes on a
 * mutable effect handle. Handlers can therefore throw freely, since no exception gets past this
 * boundary.
 */
#include "shell/entry.h"

#include <cstring>

#include "shell/action.h"
#include "shell/changes.h"
#include "shell/describe.h"
#include "shell/describe_context.h"
#include "shell/failure.h"
#include "shell/instance.h"
#include "shell/regions.h"
#include "shell/render.h"
#include "shell/suites.h"

namespace corvane::shell {

namespace {

struct ActionRow {
    const char* name;
    Action handler;
    bool needsSuites; // false only for load and unload
};

// The search takes the first match, so names have to stay unique, and a new handler is reachable
// only once it has a row here.
constexpr ActionRow actions[] = {
    {"OfxActionLoad", &load, false},
    {"OfxActionUnload", &unload, false},
    {"OfxActionDescribe", &describe, true},
    {"OfxImageEffectActionDescribeInContext", &describeContext, true},
    {"OfxActionCreateInstance", &create, true},
    {"OfxActionSyncPrivateData", &syncPrivateData, true},
    {"OfxActionBeginInstanceEdit", &beginInstanceEdit, true},
    {"OfxActionEndInstanceChanged", &endInstanceChanged, true},
    {"OfxActionDestroyInstance", &destroy, true},
    {"OfxImageEffectActionRender", &render, true},
    {"OfxActionInstanceChanged", &changed, true},
    {"OfxImageEffectActionIsIdentity", &identity, true},
    {"OfxImageEffectActionGetRegionOfDefinition", &regionOfDefinition, true},
    {"OfxImageEffectActionGetRegionsOfInterest", &regionsOfInterest, true},
    {"OfxImageEffectActionGetClipPreferences", &clipPreferences, true},
    {"OfxImageEffectActionGetOutputColourspace", &outputColourspace, true},
};

const ActionRow* find(const char* action) {
    for (const ActionRow& row : actions)
        if (std::strcmp(action, row.name) == 0) return &row;
    return nullptr;
}

} // namespace

// Const at namespace scope would mean internal linkage; the extern declaration in entry.h is what
// lets exports.cpp link to this record.
const OfxPlugin plugin = {
    "OfxImageEffectPluginAPI", 1, "com.talvik.effects.corvane", 1, 0, &setHost, &entry,
};

OfxStatus entry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                OfxPropertySetHandle outArgs) noexcept {
    // Tested before `find`, because strcmp must not be given a null pointer.
    if (!action) return kOfxStatReplyDefault;
    const ActionRow* row = find(action);
    if (!row) return kOfxStatReplyDefault;
    // Handlers such as `create` call through the suite pointers without testing them, so this test
    // has to come first.
    if (row->needsSuites && !suitesReady()) return kOfxStatErrMissingHostFeature;
    // The host hands every effect handle as const void*; the suites take it mutable.
    const auto effectHandle = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    try {
        return row->handler(effectHandle, inArgs, outArgs);
    } catch (...) {
        return failureStatus(action, effectHandle);
    }
}

} // namespace corvane::shell
