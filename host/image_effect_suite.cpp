// The image-effect suite on the host's effects, clips and memory blocks. clipGetImage lends
// the clip's ClipImage, or answers 1 when it has none, as a host does for a clip without an
// image at that time.
#include "host/effect.h"
#include "host/enter.h"
#include "host/host.h"
#include "host/image.h"
#include "host/suites.h"

namespace corvane::host {

namespace {

// enter runs before the argument check, here and in the functions below, so a fault's status wins
// over the error for a null output pointer.
OfxStatus getPropertySet(OfxImageEffectHandle h, OfxPropertySetHandle* properties) {
    OfxStatus status = kOfxStatOK;
    Effect* e = enter<Effect>("getPropertySet", h, nullptr, status);
    if (!e) return status;
    if (!properties) return kOfxStatErrValue;
    *properties = e->properties().handle();
    // Must follow the write, since it works on the value being handed back.
    alter(*properties);
    return kOfxStatOK;
}

OfxStatus getParamSet(OfxImageEffectHandle h, OfxParamSetHandle* paramSet) {
    OfxStatus status = kOfxStatOK;
    Effect* e = enter<Effect>("getParamSet", h, nullptr, status);
    if (!e) return status;
    if (!paramSet) return kOfxStatErrValue;
    *paramSet = e->params().handle();
    alter(*paramSet);
    return kOfxStatOK;
}

// `properties` is optional: with null the clip is still defined and only the handle is left out.
OfxStatus clipDefine(OfxImageEffectHandle h, const char* name, OfxPropertySetHandle* properties) {
    OfxStatus status = kOfxStatOK;
    Effect* e = enter<Effect>("clipDefine", h, name, status);
    if (!e) return status;
    if (!name) return kOfxStatErrValue;
    Clip* clip = nullptr;
    status = e->defineClip(name, clip);
    // `clip` is used only after kOfxStatOK; any other status from defineClip goes back unchanged
    // with `properties` unwritten.
    if (status == kOfxStatOK && properties) {
        *properties = clip->properties().handle();
        alter(*properties);
    }
    return status;
}

// The clip handle is required and the property handle optional. An unknown name answers
// kOfxStatErrUnknown and writes neither.
OfxStatus clipGetHandle(OfxImageEffectHandle h, const char* name, OfxImageClipHandle* clip,
                        OfxPropertySetHandle* properties) {
    OfxStatus status = kOfxStatOK;
    Effect* e = enter<Effect>("clipGetHandle", h, name, status);
    if (!e) return status;
    if (!name || !clip) return kOfxStatErrValue;
    Clip* found = e->clip(name);
    if (!found) return kOfxStatErrUnknown;
    *clip = found->handle();
    if (properties) *properties = found->properties().handle();
    // Only the clip handle is open to alteration; the property handle goes back as it was found.
    alter(*clip);
    return kOfxStatOK;
}

OfxStatus clipGetPropertySet(OfxImageClipHandle h, OfxPropertySetHandle* properties) {
    OfxStatus status = kOfxStatOK;
    Clip* c = enter<Clip>("clipGetPropertySet", h, nullptr, status);
    if (!c) return status;
    if (!properties) return kOfxStatErrValue;
    *properties = c->properties().handle();
    alter(*properties);
    return kOfxStatOK;
}

// The region argument is ignored, so the plug-in gets the whole image whatever it asks for. The
// output is set to null first, so a clip without an image leaves no stale handle behind.
OfxStatus clipGetImage(OfxImageClipHandle h, OfxTime time, const OfxRectD*,
                       OfxPropertySetHandle* image) {
    OfxStatus status = kOfxStatOK;
    Clip* c = enter<Clip>("clipGetImage", h, nullptr, status);
    if (!c) return status;
    if (!image) return kOfxStatErrValue;
    *image = nullptr;
    if (!c->image) return kOfxStatFailed;
    // A null answer lends nothing, so that nothing is owed back.
    if (Host::altered() == Answer::null) return kOfxStatOK;
    *image = c->image->lend(time);
    return kOfxStatOK;
}

// A live property set isn't enough: it must be an outstanding loan. Releasing the same image
// twice, or passing a set that was never lent as an image, answers kOfxStatErrBadHandle.
OfxStatus clipReleaseImage(OfxPropertySetHandle image) {
    OfxStatus status = kOfxStatOK;
    PropertySet* set = enter<PropertySet>("clipReleaseImage", image, nullptr, status);
    if (!set) return status;
    return releaseImage(set);
}

// The time is ignored, so the clip reports its one stored region whatever time is asked.
OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle h, OfxTime, OfxRectD* bounds) {
    OfxStatus status = kOfxStatOK;
    Clip* c = enter<Clip>("clipGetRegionOfDefinition", h, nullptr, status);
    if (!c) return status;
    if (!bounds) return kOfxStatErrValue;
    *bounds = c->regionOfDefinition;
    return kOfxStatOK;
}

int abortPoll(OfxImageEffectHandle h) {
    OfxStatus status = kOfxStatOK;
    Effect* e = enter<Effect>("abort", h, nullptr, status);
    // A status is returned here as the abort answer, so a fault with any nonzero status reads as
    // an abort and one with kOfxStatOK as no abort. Such a call never reaches pollAbort and uses
    // up no scheduled poll.
    if (!e) return status;
    return e->owner().pollAbort() ? 1 : 0;
}

OfxStatus imageMemoryAlloc(OfxImageEffectHandle h, size_t bytes, OfxImageMemoryHandle* memory) {
    OfxStatus status = kOfxStatOK;
    Effect* e = enter<Effect>("imageMemoryAlloc", h, nullptr, status);
    if (!e) return status;
    // Checked before the allocation, so no block is made whose handle the caller could not
    // receive. The host owns the block until imageMemoryFree or its own end.
    if (!memory) return kOfxStatErrValue;
    *memory = e->owner().makeMemory(bytes).handle();
    return kOfxStatOK;
}

OfxStatus imageMemoryFree(OfxImageMemoryHandle h) {
    OfxStatus status = kOfxStatOK;
    Memory* m = enter<Memory>("imageMemoryFree", h, nullptr, status);
    if (!m) return status;
    // Destroys the block whatever its lock count; `m` and the pointers handed out by
    // imageMemoryLock are dead after this line.
    m->owner().discard(*m);
    return kOfxStatOK;
}

OfxStatus imageMemoryLock(OfxImageMemoryHandle h, void** data) {
    OfxStatus status = kOfxStatOK;
    Memory* m = enter<Memory>("imageMemoryLock", h, nullptr, status);
    if (!m) return status;
    if (!data) return kOfxStatErrValue;
    // Counted before the pointer is altered, so a call that answers success with a null pointer
    // still owes an unlock. A call faulted with a status returns earlier and owes none.
    ++m->locks;
    *data = m->bytes.data();
    alter(*data);
    return kOfxStatOK;
}

OfxStatus imageMemoryUnlock(OfxImageMemoryHandle h) {
    OfxStatus status = kOfxStatOK;
    Memory* m = enter<Memory>("imageMemoryUnlock", h, nullptr, status);
    if (!m) return status;
    // Keeps the count from going below zero. Two locks and one unlock leave 1; a third unlock
    // after two locks answers kOfxStatFailed.
    if (m->locks == 0) return kOfxStatFailed;
    --m->locks;
    return kOfxStatOK;
}

} // namespace

// The template each Host copies at construction, so changes made through Host::imageEffectSuite()
// don't reach it. Designated initialisers must follow the order in which the struct declares its
// members.
const OfxImageEffectSuiteV1 imageEffectSuite = {
    .getPropertySet = getPropertySet,
    .getParamSet = getParamSet,
    .clipDefine = clipDefine,
    .clipGetHandle = clipGetHandle,
    .clipGetPropertySet = clipGetPropertySet,
    .clipGetImage = clipGetImage,
    .clipReleaseImage = clipReleaseImage,
    .clipGetRegionOfDefinition = clipGetRegionOfDefinition,
    .abort = abortPoll,
    .imageMemoryAlloc = imageMemoryAlloc,
    .imageMemoryFree = imageMemoryFree,
    .imageMemoryLock = imageMemoryLock,
    .imageMemoryUnlock = imageMemoryUnlock,
};

} // namespace corvane::host
