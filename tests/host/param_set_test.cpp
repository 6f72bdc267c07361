// Effects, clips and parameters through the image-effect and parameter suites.
#include <gtest/gtest.h>

#include <string>

#include "host/effect.h"
#include "host/host.h"
#include "host/plugin.h"

namespace {

using corvane::host::Effect;
using corvane::host::Host;
using corvane::host::Role;

class Definitions : public ::testing::Test {
protected:
    // Declared first because members are initialised in declaration order and the ones below all
    // refer to the host.
    Host host;
    // Parameters and clips are defined on this descriptor; tests that need live values make an
    // instance from it.
    Effect& described = host.makeEffect(Role::contextDescriptor, "OfxImageEffectContextFilter");
    const OfxImageEffectSuiteV1& effects = host.imageEffectSuite();
    const OfxParameterSuiteV1& params = host.parameterSuite();
    const OfxPropertySuiteV1& props = host.propertySuite();

    OfxParamSetHandle paramSet() {
        OfxParamSetHandle set = nullptr;
        // Uses EXPECT because the fatal ASSERT macros return without a value and so cannot stand
        // in a function that returns one.
        EXPECT_EQ(effects.getParamSet(described.handle(), &set), kOfxStatOK);
        return set;
    }
};

TEST_F(Definitions, ParamDefineGivesTypedDefaultsAndRefusesDuplicates) {
    OfxParamSetHandle set = paramSet();
    OfxPropertySetHandle p = nullptr;
    ASSERT_EQ(params.paramDefine(set, "OfxParamTypeDouble", "gain", &p), kOfxStatOK);
    EXPECT_EQ(props.propSetDouble(p, "OfxParamPropDefault", 0, 0.6), kOfxStatOK);
    // The default of a double parameter holds doubles. An int is refused instead of being
    // converted, and the 0.6 written above is not replaced by it.
    EXPECT_EQ(props.propSetInt(p, "OfxParamPropDefault", 0, 1), kOfxStatErrValue);
    char* type = nullptr;
    ASSERT_EQ(props.propGetString(p, "OfxParamPropType", 0, &type), kOfxStatOK);
    EXPECT_STREQ(type, "OfxParamTypeDouble");

    OfxPropertySetHandle again = nullptr;
    // The name alone decides: gain is taken, so asking for a different type does not help.
    EXPECT_EQ(params.paramDefine(set, "OfxParamTypeChoice", "gain", &again), kOfxStatErrExists);
    // The name warp is free, so the refusal is about the type, which the host does not know.
    EXPECT_EQ(params.paramDefine(set, "OfxParamTypeWarp", "warp", &again), kOfxStatErrUnknown);
    // Neither refused definition left an entry behind; only gain is there.
    EXPECT_EQ(described.params().params().size(), 1u);
}

TEST_F(Definitions, InstancesStartAtTheDefaultsAndKeepValues) {
    OfxParamSetHandle set = paramSet();
    OfxPropertySetHandle p = nullptr;
    ASSERT_EQ(params.paramDefine(set, "OfxParamTypeDouble", "gain", &p), kOfxStatOK);
    ASSERT_EQ(props.propSetDouble(p, "OfxParamPropDefault", 0, 0.6), kOfxStatOK);
    // The same variable receives the property set of each new parameter, so a default has to be
    // written before the next definition replaces the handle.
    ASSERT_EQ(params.paramDefine(set, "OfxParamTypeChoice", "mode", &p), kOfxStatOK);
    ASSERT_EQ(props.propSetInt(p, "OfxParamPropDefault", 0, 2), kOfxStatOK);
    ASSERT_EQ(params.paramDefine(set, "OfxParamTypeString", "note", &p), kOfxStatOK);
    ASSERT_EQ(props.propSetString(p, "OfxParamPropDefault", 0, "hello"), kOfxStatOK);
    ASSERT_EQ(params.paramDefine(set, "OfxParamTypeRGB", "tint", &p), kOfxStatOK);
    const double tint[] = {0.1, 0.2, 0.3};
    // A colour default has three components, written in one call so that the whole value is set
    // together.
    ASSERT_EQ(props.propSetDoubleN(p, "OfxParamPropDefault", 3, tint), kOfxStatOK);

    Effect& instance = host.makeEffect(Role::instance, "OfxImageEffectContextFilter");
    // Comes after the defaults are written, so the instance starts with 0.6, 2, hello and the
    // three tint components.
    instance.instantiate(described);
    OfxParamSetHandle live = nullptr;
    ASSERT_EQ(effects.getParamSet(instance.handle(), &live), kOfxStatOK);

    OfxParamHandle gain = nullptr, mode = nullptr, note = nullptr, rgb = nullptr;
    // The last argument may be null when the caller has no use for the parameter's property set.
    ASSERT_EQ(params.paramGetHandle(live, "gain", &gain, nullptr), kOfxStatOK);
    ASSERT_EQ(params.paramGetHandle(live, "mode", &mode, nullptr), kOfxStatOK);
    ASSERT_EQ(params.paramGetHandle(live, "note", &note, nullptr), kOfxStatOK);
    ASSERT_EQ(params.paramGetHandle(live, "tint", &rgb, nullptr), kOfxStatOK);
    OfxParamHandle missing = nullptr;
    EXPECT_EQ(params.paramGetHandle(live, "absent", &missing, nullptr), kOfxStatErrUnknown);

    double g = 0.0;
    int m = 0;
    char* n = nullptr;
    double r = 0.0, gr = 0.0, b = 0.0;
    ASSERT_EQ(params.paramGetValue(gain, &g), kOfxStatOK);
    // This parameter has no animation, so the value at time 12 is simply its default, 2.
    ASSERT_EQ(params.paramGetValueAtTime(mode, 12.0, &m), kOfxStatOK);
    ASSERT_EQ(params.paramGetValue(note, &n), kOfxStatOK);
    // The value functions take variable arguments, so the compiler cannot check them. The caller
    // must pass one pointer for each component, here three pointers to double; a wrong count or
    // type is undefined behaviour.
    ASSERT_EQ(params.paramGetValue(rgb, &r, &gr, &b), kOfxStatOK);
    EXPECT_EQ(g, 0.6);
    EXPECT_EQ(m, 2);
    EXPECT_STREQ(n, "hello");
    EXPECT_EQ(b, 0.3);

    // Variable arguments apply here too: the literal must already have the parameter's type. 1.25
    // is a double for gain and the 0 below is an int for mode; a plain 1 for gain would not be
    // converted.
    ASSERT_EQ(params.paramSetValue(gain, 1.25), kOfxStatOK);
    ASSERT_EQ(params.paramSetValue(mode, 0), kOfxStatOK);
    ASSERT_EQ(params.paramSetValue(note, "bye"), kOfxStatOK);
    ASSERT_EQ(params.paramGetValue(gain, &g), kOfxStatOK);
    ASSERT_EQ(params.paramGetValue(mode, &m), kOfxStatOK);
    EXPECT_EQ(g, 1.25);
    EXPECT_EQ(m, 0);
    // Looks at the instance directly, which shows that the suite call changed the parameter
    // itself.
    EXPECT_EQ(instance.params().at("note").text, "bye");
    // The definition keeps its own value.
    EXPECT_EQ(described.params().at("gain").doubles[0], 0.0);

    // Starts at 9 so that the 0 below must have been written by the call.
    unsigned int keys = 9;
    ASSERT_EQ(params.paramGetNumKeys(gain, &keys), kOfxStatOK);
    EXPECT_EQ(keys, 0u);
}

TEST_F(Definitions, ClipsAreDefinedOnDescriptorsAndFoundOnInstances) {
    OfxPropertySetHandle clipProps = nullptr;
    ASSERT_EQ(effects.clipDefine(described.handle(), "Source", &clipProps), kOfxStatOK);
    ASSERT_EQ(props.propSetString(clipProps, "OfxImageEffectPropSupportedComponents", 0,
                                  "OfxImageComponentRGBA"),
              kOfxStatOK);
    // A clip name can be defined once per descriptor; the first definition stays.
    EXPECT_EQ(effects.clipDefine(described.handle(), "Source", &clipProps), kOfxStatErrExists);

    Effect& instance = host.makeEffect(Role::instance, "OfxImageEffectContextFilter");
    instance.instantiate(described);
    // The instance handle is live, but clips are defined on descriptors only, so the wrong role is
    // answered like a bad handle.
    EXPECT_EQ(effects.clipDefine(instance.handle(), "Other", &clipProps), kOfxStatErrBadHandle);

    OfxImageClipHandle clip = nullptr;
    OfxPropertySetHandle found = nullptr;
    ASSERT_EQ(effects.clipGetHandle(instance.handle(), "Source", &clip, &found), kOfxStatOK);
    char* components = nullptr;
    ASSERT_EQ(props.propGetString(found, "OfxImageEffectPropSupportedComponents", 0, &components),
              kOfxStatOK);
    // The components were written on the descriptor's clip and are read here from the instance's,
    // so instantiating carries clip properties over.
    EXPECT_STREQ(components, "OfxImageComponentRGBA");
    OfxPropertySetHandle same = nullptr;
    ASSERT_EQ(effects.clipGetPropertySet(clip, &same), kOfxStatOK);
    // Both ways to the clip's properties lead to one and the same set.
    EXPECT_EQ(same, found);
    // Only clips that were defined exist; the host does not add an output clip by itself.
    EXPECT_EQ(effects.clipGetHandle(instance.handle(), "Output", &clip, &found),
              kOfxStatErrUnknown);

    OfxPropertySetHandle image = nullptr;
    // The clip was given no image, so the fetch fails and the handle stays null.
    EXPECT_EQ(effects.clipGetImage(clip, 0.0, nullptr, &image), kOfxStatFailed);
    EXPECT_EQ(image, nullptr);
}

TEST_F(Definitions, EffectPropertySetsAndTheAbortPoll) {
    OfxPropertySetHandle p = nullptr;
    ASSERT_EQ(effects.getPropertySet(described.handle(), &p), kOfxStatOK);
    char* context = nullptr;
    ASSERT_EQ(props.propGetString(p, "OfxImageEffectPropContext", 0, &context), kOfxStatOK);
    EXPECT_STREQ(context, "OfxImageEffectContextFilter");
    // Unlike its neighbours, this function returns a flag and not a status: 0 means carry on and
    // anything else means stop.
    EXPECT_EQ(effects.abort(described.handle()), 0);
    host.setAbort(true);
    EXPECT_NE(effects.abort(described.handle()), 0);
    OfxPropertySetHandle none = nullptr;
    EXPECT_EQ(effects.getPropertySet(nullptr, &none), kOfxStatErrBadHandle);
}

TEST_F(Definitions, ImageMemoryIsLockedBeforeUse) {
    OfxImageMemoryHandle memory = nullptr;
    // Allocation yields only a handle; the address comes from locking it.
    ASSERT_EQ(effects.imageMemoryAlloc(described.handle(), 64, &memory), kOfxStatOK);
    void* data = nullptr;
    ASSERT_EQ(effects.imageMemoryLock(memory, &data), kOfxStatOK);
    ASSERT_NE(data, nullptr);
    // Touches the last of the 64 bytes asked for.
    static_cast<unsigned char*>(data)[63] = 1;
    EXPECT_EQ(effects.imageMemoryUnlock(memory), kOfxStatOK);
    // The single lock was already undone, so a second unlock has nothing to match and fails.
    EXPECT_EQ(effects.imageMemoryUnlock(memory), kOfxStatFailed);
    EXPECT_EQ(effects.imageMemoryFree(memory), kOfxStatOK);
    // The first free ended the handle's life, so using it again is reported as a bad handle.
    EXPECT_EQ(effects.imageMemoryFree(memory), kOfxStatErrBadHandle);
}

TEST_F(Definitions, EditBracketsMustPair) {
    OfxParamSetHandle set = paramSet();
    // No edit is open yet, so there is nothing to end; the same call succeeds once a begin has
    // come before it.
    EXPECT_EQ(params.paramEditEnd(set), kOfxStatFailed);
    EXPECT_EQ(params.paramEditBegin(set, "edit"), kOfxStatOK);
    EXPECT_EQ(params.paramEditEnd(set), kOfxStatOK);
}

} // namespace
