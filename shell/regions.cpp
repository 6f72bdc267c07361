/*
 * Answers the host's queries around a render by writing properties into outArgs, looking up the
 * instance from the handle where the answer depends on it. The time comes from inArgs: the two
 * region queries pass it to the Source clip and hand on the rectangle they get, while the identity
 * query evaluates the parameters at it. Host calls wrapped in `check` leave a handler as an
 * exception rather than a reply. The suites must be loaded first, since the helpers use the global
 * pointers without testing them.
 */
#include "shell/regions.h"

#include <string>

#include "look/params.h"
#include "shell/colour_management.h"
#include "shell/instance.h"
#include "shell/properties.h"
#include "shell/read_params.h"
#include "shell/suites.h"

namespace corvane::shell {

namespace {

// The action's "OfxPropTime"; 0 when the host does not supply it.
OfxTime timeOf(OfxPropertySetHandle inArgs) {
    double time = 0.0;
    // A failed read is no error here: the status is dropped and the initial 0.0 stands in.
    static_cast<void>(prop->propGetDouble(inArgs, "OfxPropTime", 0, &time));
    return time;
}

// The Source clip's region of definition at `time`, in canonical coordinates.
OfxRectD sourceRegion(const Instance& instance, OfxTime time) {
    OfxRectD region{0.0, 0.0, 0.0, 0.0};
    check(effect->clipGetRegionOfDefinition(instance.sourceClip, time, &region));
    return region;
}

void setRect(OfxPropertySetHandle props, const char* name, const OfxRectD& r) {
    // The property takes four doubles in the order x1, y1, x2, y2, so a region from (0, 0) to
    // (1920, 1080) goes out as 0, 0, 1920, 1080.
    const double values[] = {r.x1, r.y1, r.x2, r.y2};
    check(prop->propSetDoubleN(props, name, 4, values));
}

} // namespace

OfxStatus identity(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                   OfxPropertySetHandle outArgs) {
    const Instance& inst = instance(handle);
    const OfxTime time = timeOf(inArgs);
    if (!isIdentity(readParams(inst, time))) return kOfxStatReplyDefault;
    str(outArgs, "OfxPropName", "Source");
    real(outArgs, "OfxPropTime", time);
    return kOfxStatOK;
}

OfxStatus regionOfDefinition(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                             OfxPropertySetHandle outArgs) {
    const Instance& inst = instance(handle);
    setRect(outArgs, "OfxImageEffectPropRegionOfDefinition", sourceRegion(inst, timeOf(inArgs)));
    return kOfxStatOK;
}

OfxStatus regionsOfInterest(OfxImageEffectHandle handle, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle outArgs) {
    const Instance& inst = instance(handle);
    setRect(outArgs, "OfxImageClipPropRoI_Source", sourceRegion(inst, timeOf(inArgs)));
    return kOfxStatOK;
}

OfxStatus clipPreferences(OfxImageEffectHandle handle, OfxPropertySetHandle,
                          OfxPropertySetHandle outArgs) {
    Instance& inst = instance(handle);
    OfxPropertySetHandle source = nullptr;
    check(effect->clipGetPropertySet(inst.sourceClip, &source));
    num(outArgs, "OfxImageEffectFrameVarying", 0);
    str(outArgs, "OfxImageClipPropComponents_Output", "OfxImageComponentRGBA");
    // Kept in a local string so that the pointer passed on below stays valid during the call.
    const std::string premultiplication =
        getStr(source, "OfxImageEffectPropPreMultiplication", "OfxImageOpaque");
    str(outArgs, "OfxImageEffectPropPreMultiplication", premultiplication.c_str());
    preferredSourceEncoding(inst, outArgs);
    return kOfxStatOK;
}

OfxStatus outputColourspace(OfxImageEffectHandle, OfxPropertySetHandle,
                            OfxPropertySetHandle outArgs) {
    str(outArgs, "OfxImageClipPropColourspace", "OfxColourspace_Source");
    return kOfxStatOK;
}

} // namespace corvane::shell
