#include "shell/changes.h"

#include <cstring>
#include <string>

#include "base/finite.h"
#include "shell/colour_management.h"
#include "shell/fields.h"
#include "shell/instance.h"
#include "shell/properties.h"
#include "shell/suites.h"

namespace corvane::shell {

namespace {

constexpr int spaceAuto = 7;

// Shown under "Advanced controls", in the order they are visited.
constexpr const char* specialistControls[] = {
    "shoulder", "shadows", "lightTint", "skinProtect", "boundary", "bars", "processing",
};

// A user or plug-in edit of one of these may cure a failed render, so it clears the message.
constexpr const char* messageClearingNames[] = {
    "strength", "atmosphere", "size",     "threshold", "range",     "cores",       "grade",
    "mix",      "split",      "shoulder", "shadows",   "lightTint", "skinProtect", "view",
    "bars",     "space",      "Source",   "palette",   "emitters",  "boundary",    "processing",
};

bool is(const std::string& text, const char* name) {
    return text == name;
}

template <std::size_t n>
bool among(const std::string& name, const char* const (&names)[n]) {
    for (const char* candidate : names)
        if (name == candidate) return true;
    return false;
}

const DoubleField* doubleField(const char* name) {
    for (const DoubleField& field : fields)
        if (std::strcmp(field.name, name) == 0) return &field;
    return nullptr;
}

// The default against which a parameter counts as edited: a double parameter's declared
// default, 1 ("Auto") for "processing", 0 for the others.
int intDefault(const char* name) {
    return std::strcmp(name, "processing") == 0 ? 1 : 0;
}

// The instance record on `handle`, or null when there is none yet. Throws StatusError when the
// effect's property set cannot be had.
Instance* recordOf(OfxImageEffectHandle handle) {
    void* record = nullptr;
    prop->propGetPointer(properties(handle), "OfxPropInstanceData", 0, &record);
    return static_cast<Instance*>(record);
}

void clearMessage(OfxImageEffectHandle handle) {
    if (messages && messages->clearPersistentMessage) messages->clearPersistentMessage(handle);
}

std::string inString(OfxPropertySetHandle inArgs, const char* name) {
    return inArgs ? getStr(inArgs, name, "") : std::string();
}

// True when the parameter has keys, differs from its default, or cannot be judged.
bool editedOrAnimated(const Instance& inst, const char* name) {
    if (!parameter->paramGetNumKeys) return true;
    const OfxParamHandle handle = inst.at(name);
    unsigned int keys = 0;
    if (parameter->paramGetNumKeys(handle, &keys) != kOfxStatOK || keys != 0) return true;
    if (const DoubleField* field = doubleField(name)) {
        double value = 0.0;
        if (parameter->paramGetValue(handle, &value) != kOfxStatOK || !corvane::isFinite(value))
            return true;
        return value != defaultOf(*field);
    }
    int value = 0;
    return parameter->paramGetValue(handle, &value) != kOfxStatOK || value != intDefault(name);
}

// Sets the int `property` of the parameter `name` to `wanted` unless it already has that value.
// A parameter whose property set cannot be had is left alone; the set's status is not examined.
void setFlag(const Instance& inst, const char* name, const char* property, int wanted) {
    OfxPropertySetHandle flags = nullptr;
    if (parameter->paramGetPropertySet(inst.at(name), &flags) != kOfxStatOK || !flags) return;
    int current = -1;
    prop->propGetInt(flags, property, 0, &current);
    if (current != wanted) ofWinProperty(prop->propSetInt, flags, property, 0, wanted);
}

void setSecret(const Instance& inst, const char* name, bool hidden) {
    setFlag(inst, name, "OfxParamPropSecret", hidden ? 1 : 0);
}

void setEnabled(const Instance& inst, const char* name, bool enabled) {
    setFlag(inst, name, "OfxParamPropEnabled", enabled ? 1 : 0);
}

void recordThresholdKeys(Instance& inst) {
    try {
        const OfxParamHandle threshold = inst.at("threshold");
        unsigned int keys = 0;
        const bool animated = parameter->paramGetNumKeys &&
                              parameter->paramGetNumKeys(threshold, &keys) == kOfxStatOK &&
                              keys != 0;
        inst.thresholdAnimated.store(animated, std::memory_order_relaxed);
    } catch (...) {
        // Without a threshold handle the flag keeps its value.
    }
}

void reconcileControls(const Instance& inst) {
    int details = 0;
    const bool hideable =
        parameter->paramGetValue(inst.at("details"), &details) == kOfxStatOK && details == 0;
    for (const char* name : specialistControls)
        setSecret(inst, name, hideable && !editedOrAnimated(inst, name));
    setSecret(inst, "range", !editedOrAnimated(inst, "range"));

    int space = 0;
    const bool spaceRead = parameter->paramGetValue(inst.at("space"), &space) == kOfxStatOK;
    const bool encodingHidden = hideable && (!spaceRead || space != spaceAuto);
    setSecret(inst, "encodingStatus", encodingHidden);
    setSecret(inst, "refreshEncoding", encodingHidden);

    int view = 0;
    if (parameter->paramGetValue(inst.at("view"), &view) != kOfxStatOK) return;
    setEnabled(inst, "mix", view == 0 || view == 1);
    setEnabled(inst, "split", view == 1);
    setSecret(inst, "split", view != 1);
}

} // namespace

void refreshControlAvailability(Instance& inst) noexcept {
    recordThresholdKeys(inst);
    if (inst.availabilityBusy.exchange(true, std::memory_order_acquire)) return;
    try {
        if (parameter->paramGetPropertySet) reconcileControls(inst);
    } catch (...) {
        // The flags already set stay set; the host keeps showing the rest as before.
    }
    inst.availabilityBusy.store(false, std::memory_order_release);
}

OfxStatus syncPrivateData(OfxImageEffectHandle handle, OfxPropertySetHandle, OfxPropertySetHandle) {
    Instance& inst = instance(handle);
    refreshEncodingStatus(inst, EncodingStatusRefresh::keep);
    refreshControlAvailability(inst);
    return kOfxStatOK;
}

OfxStatus beginInstanceEdit(OfxImageEffectHandle handle, OfxPropertySetHandle,
                            OfxPropertySetHandle) {
    Instance& inst = instance(handle);
    refreshEncodingStatus(inst, EncodingStatusRefresh::reset);
    refreshControlAvailability(inst);
    return kOfxStatOK;
}

OfxStatus endInstanceChanged(OfxImageEffectHandle handle, OfxPropertySetHandle,
                             OfxPropertySetHandle) {
    Instance* inst = recordOf(handle);
    if (!inst) return kOfxStatReplyDefault;
    refreshEncodingStatus(*inst, EncodingStatusRefresh::keep);
    refreshControlAvailability(*inst);
    return kOfxStatOK;
}

OfxStatus changed(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle) {
    Instance* inst = recordOf(handle);
    if (!inst) return kOfxStatReplyDefault;
    const std::string name = inString(inArgs, "OfxPropName");
    const std::string reason = inString(inArgs, "OfxPropChangeReason");

    refreshControlAvailability(*inst);

    const bool edited = is(reason, "OfxChangeUserEdited") || is(reason, "OfxChangePluginEdited");
    if (edited && among(name, messageClearingNames)) clearMessage(handle);

    if (is(name, "space") || is(name, "Source")) {
        refreshEncodingStatus(*inst, EncodingStatusRefresh::reset);
        return kOfxStatReplyDefault;
    }
    if (is(name, "refreshEncoding")) {
        refreshEncodingStatus(*inst, EncodingStatusRefresh::snapshot);
        clearMessage(handle);
        return kOfxStatOK;
    }
    if (is(name, "details")) return kOfxStatOK;
    return kOfxStatReplyDefault;
}

} // namespace corvane::shell
