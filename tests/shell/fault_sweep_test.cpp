// Every host call of every action refused in turn. Each action runs once cleanly on a fresh
// host to record the calls the plug-in makes; then once per recorded call with exactly that
// call failing: with statuses 1, 3, 9 and 11, and, where the call hands back a pointer or a
// string, with a null pointer and with an empty string. Each run must give the reply the
// plug-in's rule for that call prescribes (the host's status, or the clean reply where the
// failure is forgiven), give back every image it was lent exactly once, leave the output as the
// host provided it when the render does not complete, and leave the instance usable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bundle_fixture.h"
#include "encoding/colourspaces.h"
#include "host/colour_management.h"
#include "host/effect.h"
#include "host/image.h"
#include "host/param_set.h"
#include "host/render_args.h"

namespace {

using corvane::host::Answer;
using corvane::host::Call;
using corvane::host::ClipImage;
using corvane::host::Fault;
using corvane::host::Host;
using corvane::host::ImageLayout;
using corvane::host::Plugin;
using corvane::host::PropertySet;
using corvane::test::StderrCapture;

constexpr const char* context = "OfxImageEffectContextFilter";
constexpr const char* nativeConfig = "ofx-native-v1.5_aces-v1.3_ocio-v2.3";
// Fewer than 32 rows, so that every pass runs on the calling thread and the calls of a render
// (its abort polls among them) come in the same number and order every time.
constexpr OfxRectI frame{0, 0, 20, 12};
constexpr float marker = -7.25f;

// What a run must leave in the Output image.
enum class Out {
    any,       // no render action, or a render whose output is not compared
    untouched, // every byte as the host provided it
    rendered,  // the same bytes as the clean render
    black,     // the window in transparent black (no Source image)
};

struct Expect {
    OfxStatus reply;
    Out out = Out::any;
    bool posts = false; // a render that fails with a message for the user
};

// What the faulted call answers.
struct Injected {
    Answer answer = Answer::status;
    OfxStatus status = kOfxStatOK;
};

std::string describe(const Injected& f) {
    if (f.answer == Answer::null) return "null";
    if (f.answer == Answer::empty) return "empty";
    return "status " + std::to_string(f.status);
}

// One host with the bundle's plug-in record, built afresh for every run.
struct World {
    explicit World(OfxPlugin& record) : plugin(host, record) {}

    Host host;
    Plugin plugin;
    corvane::host::Effect* instance = nullptr;
    std::shared_ptr<ClipImage> source;
    std::shared_ptr<ClipImage> output;
    corvane::host::PropertySet* inArgs = nullptr;
    corvane::host::PropertySet* outArgs = nullptr;

    corvane::host::Clip& clip(const char* name) { return *instance->clip(name); }
    // Forgets the objects of the last run; the host keeps them, and its plug-in stays loaded
    // and described.
    void reset() {
        instance = nullptr;
        source = output = nullptr;
        inArgs = outArgs = nullptr;
        host.clearFaults();
        host.clearCalls();
    }
    bool described = false;
    bool hasRecord() const {
        return instance && instance->properties().pointer("OfxPropInstanceData") != nullptr;
    }
};

void fill(ClipImage& image, float value) {
    const OfxRectI& b = image.layout().bounds;
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x)
            std::fill_n(image.pixel(x, y), 4, value);
}

// A dim ramp with a bright bar, so that a render glows, grades and blends.
void paint(ClipImage& image) {
    const OfxRectI& b = image.layout().bounds;
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) {
            float* p = image.pixel(x, y);
            p[0] = 0.05f + 0.02f * static_cast<float>(x);
            p[1] = 0.1f;
            p[2] = 0.04f * static_cast<float>(y);
            p[3] = 1.0f;
            if (y == 6 && x >= 4 && x < 16) p[0] = p[1] = p[2] = 6.0f;
        }
}

// The steps every scenario shares.
void loaded(World& w, bool colourManaged) {
    if (colourManaged)
        corvane::host::offerColourManagement(w.host, "OfxImageEffectColourManagementCore",
                                             {"ocio-v2.3", nativeConfig});
    w.plugin.setHost();
    ASSERT_EQ(w.plugin.load(), kOfxStatOK);
}

// Loaded and described once per world.
void described(World& w) {
    if (w.described) return;
    loaded(w, false);
    ASSERT_EQ(w.plugin.describeInContext(context), kOfxStatOK);
    w.described = true;
}

void created(World& w) {
    described(w);
    OfxStatus status = kOfxStatFailed;
    w.instance = &w.plugin.createInstance(context, status);
    ASSERT_EQ(status, kOfxStatOK);
    corvane::host::useColourManagement(*w.instance, nullptr, nullptr);
    w.clip("Source").regionOfDefinition = OfxRectD{0.0, 0.0, 20.0, 12.0};
}

void withImages(World& w) {
    created(w);
    ImageLayout in;
    in.bounds = frame;
    in.regionOfDefinition = frame;
    w.source = std::make_shared<ClipImage>(w.host, in);
    paint(*w.source);
    ImageLayout out;
    out.bounds = frame;
    w.output = std::make_shared<ClipImage>(w.host, out);
    fill(*w.output, marker);
    w.clip("Source").image = w.source;
    w.clip("Output").image = w.output;
    w.inArgs = &w.host.makePropertySet();
    corvane::host::RenderArguments args;
    args.window = frame;
    corvane::host::declareRenderArguments(*w.inArgs, args);
}

constexpr const char* managedStyle = "OfxImageEffectColourManagementCore";
constexpr const char* sourceColourspace = "ACEScg";

// The instance under the host's colour management, the Source tagged, "space" on "Auto".
void automatic(World& w) {
    corvane::host::useColourManagement(*w.instance, managedStyle, nativeConfig);
    corvane::host::tagColourspace(w.clip("Source"), sourceColourspace);
    w.instance->params().at("space").ints = {7};
}

OfxStatus instanceAction(World& w, const char* action, bool withOut = true) {
    if (!w.inArgs) {
        w.inArgs = &w.host.makePropertySet();
        w.inArgs->declare("OfxPropTime", 0.0);
    }
    if (withOut && !w.outArgs) w.outArgs = &w.host.makePropertySet();
    return w.plugin.action(action, w.instance->handle(), w.inArgs, w.outArgs);
}

OfxStatus changedAction(World& w, const std::string& name) {
    PropertySet& in = w.host.makePropertySet();
    const bool clip = w.instance->clip(name) != nullptr;
    in.declare("OfxPropType", clip ? "OfxTypeClip" : "OfxTypeParameter");
    in.declare("OfxPropName", name.c_str());
    in.declare("OfxPropChangeReason", "OfxChangeUserEdited");
    in.declare("OfxPropTime", 0.0);
    in.declare("OfxImageEffectPropRenderScale", PropertySet::Value{std::vector<double>{1.0, 1.0}});
    return w.plugin.action("OfxActionInstanceChanged", w.instance->handle(), &in);
}

// What a scenario sets up beyond the defaults, where the rules differ.
enum class Variant {
    plain,
    autoEncoding, // "space" on "Auto" under the host's colour management, Source in ACEScg
    noSource,     // no Source image at the render's time
};

struct Scenario {
    std::string name;
    std::string action; // the action's name as the host sends it
    std::function<void(World&)> prepare;
    std::function<OfxStatus(World&)> act;
    Variant variant = Variant::plain;

    // Whether the runs may share one loaded and described host, each with a new instance.
    bool shared() const {
        return action != "OfxActionLoad" && action != "OfxActionUnload" &&
               action != "OfxActionDescribe" && action != "OfxImageEffectActionDescribeInContext";
    }
};

std::vector<Scenario> scenarios() {
    std::vector<Scenario> list = {
        {"load", "OfxActionLoad", [](World& w) { w.plugin.setHost(); },
         [](World& w) { return w.plugin.load(); }},
        {"unload", "OfxActionUnload", [](World& w) { loaded(w, false); },
         [](World& w) { return w.plugin.unload(); }},
        {"describe", "OfxActionDescribe", [](World& w) { loaded(w, true); },
         [](World& w) { return w.plugin.describe(); }},
        {"describe in context", "OfxImageEffectActionDescribeInContext",
         [](World& w) { loaded(w, true); },
         [](World& w) { return w.plugin.describeInContext(context); }},
        {"create instance", "OfxActionCreateInstance", described,
         [](World& w) {
             OfxStatus status = kOfxStatFailed;
             w.instance = &w.plugin.createInstance(context, status);
             return status;
         }},
        {"sync private data", "OfxActionSyncPrivateData", created,
         [](World& w) { return instanceAction(w, "OfxActionSyncPrivateData", false); }},
        {"begin instance edit", "OfxActionBeginInstanceEdit", created,
         [](World& w) { return instanceAction(w, "OfxActionBeginInstanceEdit", false); }},
        {"end instance changed", "OfxActionEndInstanceChanged", created,
         [](World& w) { return instanceAction(w, "OfxActionEndInstanceChanged", false); }},
        {"clip preferences", "OfxImageEffectActionGetClipPreferences", created,
         [](World& w) { return instanceAction(w, "OfxImageEffectActionGetClipPreferences"); }},
        {"region of definition", "OfxImageEffectActionGetRegionOfDefinition", created,
         [](World& w) { return instanceAction(w, "OfxImageEffectActionGetRegionOfDefinition"); }},
        {"regions of interest", "OfxImageEffectActionGetRegionsOfInterest", created,
         [](World& w) { return instanceAction(w, "OfxImageEffectActionGetRegionsOfInterest"); }},
        {"identity", "OfxImageEffectActionIsIdentity",
         [](World& w) {
             created(w);
             w.instance->params().at("mix").doubles = {0.0};
         },
         [](World& w) { return instanceAction(w, "OfxImageEffectActionIsIdentity"); }},
        {"output colourspace", "OfxImageEffectActionGetOutputColourspace", created,
         [](World& w) { return instanceAction(w, "OfxImageEffectActionGetOutputColourspace"); }},
        {"render", "OfxImageEffectActionRender", withImages,
         [](World& w) {
             return w.plugin.action("OfxImageEffectActionRender", w.instance->handle(), w.inArgs);
         }},
        {"render without a source image", "OfxImageEffectActionRender",
         [](World& w) {
             withImages(w);
             w.clip("Source").image = nullptr;
         },
         [](World& w) {
             return w.plugin.action("OfxImageEffectActionRender", w.instance->handle(), w.inArgs);
         },
         Variant::noSource},
        {"render from the clip region", "OfxImageEffectActionRender",
         [](World& w) {
             withImages(w);
             w.source->properties().remove("OfxImagePropRegionOfDefinition");
         },
         [](World& w) {
             return w.plugin.action("OfxImageEffectActionRender", w.instance->handle(), w.inArgs);
         }},
        {"render under Auto", "OfxImageEffectActionRender",
         [](World& w) {
             withImages(w);
             automatic(w);
         },
         [](World& w) {
             return w.plugin.action("OfxImageEffectActionRender", w.instance->handle(), w.inArgs);
         },
         Variant::autoEncoding},
        {"clip preferences under Auto", "OfxImageEffectActionGetClipPreferences",
         [](World& w) {
             created(w);
             automatic(w);
         },
         [](World& w) { return instanceAction(w, "OfxImageEffectActionGetClipPreferences"); },
         Variant::autoEncoding},
        {"destroy instance", "OfxActionDestroyInstance", created,
         [](World& w) {
             return w.plugin.action("OfxActionDestroyInstance", w.instance->handle());
         }},
    };
    const char* changes[] = {
        "strength",       "atmosphere",      "size",        "threshold", "range",
        "cores",          "grade",           "mix",         "split",     "shoulder",
        "shadows",        "lightTint",       "skinProtect", "palette",   "emitters",
        "view",           "boundary",        "bars",        "space",     "processing",
        "encodingStatus", "refreshEncoding", "details",     "Source",
    };
    for (const char* name : changes)
        list.push_back({std::string("instance changed: ") + name, "OfxActionInstanceChanged",
                        created, [name](World& w) { return changedAction(w, name); }});
    return list;
}

bool is(const Call& c, const char* function, const char* name = nullptr) {
    return c.function == function && (!name || c.name == name);
}

// Whether the call hands back a pointer (then `text` says whether it is a string).
bool handsBackPointer(const Call& c, World& w, bool& text) {
    static const std::set<std::string> pointers = {
        "propGetPointer",         "getPropertySet", "getParamSet",    "clipGetHandle",
        "clipGetPropertySet",     "clipGetImage",   "paramGetHandle", "paramGetPropertySet",
        "paramSetGetPropertySet", "clipDefine",     "paramDefine",    "propGetPointerN",
    };
    text = false;
    if (pointers.count(c.function)) return true;
    if (c.function == "propGetString" || c.function == "propGetStringN") return text = true;
    // Parameters are looked up on the instance, or before there is one on its descriptor.
    const corvane::host::ParamSet* params = w.instance ? &w.instance->params()
                                            : w.described
                                                ? &w.plugin.contextDescriptor(context).params()
                                                : nullptr;
    if ((c.function == "paramGetValue" || c.function == "paramGetValueAtTime") && params) {
        const corvane::host::Param* p = params->find(c.name);
        if (p && p->storage() == corvane::host::Storage::text) return text = true;
    }
    return false;
}

const std::set<std::string> optionalProperties = {
    "OfxParamPropAnimates", "OfxParamPropPersistant",        "OfxParamPropEvaluateOnChange",
    "OfxParamPropCanUndo",  "OfxParamPropCacheInvalidation", "OfxParamPropUseHostOverlayHandle",
};

bool lacking(OfxStatus s) {
    return s == kOfxStatErrUnknown || s == kOfxStatErrUnsupported;
}

// The reply of a required call: the host's status; a null handle handed back makes the next
// call on it fail with 9.
Expect required(const Injected& f, Out out = Out::any) {
    return Expect{f.answer == Answer::status ? f.status : kOfxStatErrBadHandle, out};
}

// The rule for `c`, the `occurrence`-th call of its kind in the clean run of `s`, failing as
// `f`; null when no rule covers the call (which fails the sweep).
std::optional<Expect> rule(const Scenario& s, const Call& c, int occurrence, const Injected& f,
                           OfxStatus clean) {
    const bool statusFault = f.answer == Answer::status;
    const Expect forgiven{clean, Out::rendered};
    const std::string& a = s.action;
    const bool render = a == "OfxImageEffectActionRender";
    const bool changed = a == "OfxActionInstanceChanged";
    const bool endChanged = a == "OfxActionEndInstanceChanged";

    // Under "Auto" a render decides the encoding from three texts; a text that cannot be read
    // counts as empty, and the decision on what is left settles the reply.
    if (render && s.variant == Variant::autoEncoding) {
        std::string style = managedStyle;
        std::string config = nativeConfig;
        std::string colourspace = sourceColourspace;
        bool decides = true;
        if (is(c, "getPropertySet") && occurrence == 2 && !statusFault)
            style = config = "";
        else if (is(c, "propGetString", "OfxImageEffectPropColourManagementStyle"))
            style = "";
        else if (is(c, "propGetString", "OfxImageEffectPropColourManagementConfig"))
            config = "";
        else if ((is(c, "clipGetPropertySet") && occurrence == 1 && !statusFault) ||
                 is(c, "propGetString", "OfxImageClipPropColourspace"))
            colourspace = "";
        else
            decides = false;
        if (decides) {
            const corvane::EncodingState state =
                corvane::decideEncoding(style, config, colourspace);
            if (state.code < 0) return Expect{kOfxStatFailed, Out::untouched, true};
            return state.code ==
                           corvane::decideEncoding(managedStyle, nativeConfig, sourceColourspace)
                               .code
                       ? forgiven
                       : Expect{kOfxStatOK};
        }
    }
    // Clip preferences under "Auto" only offer colourspaces: a text that cannot be read offers
    // other ones or none.
    if (a == "OfxImageEffectActionGetClipPreferences" && s.variant == Variant::autoEncoding) {
        if (is(c, "getPropertySet") && occurrence == 2)
            return statusFault ? Expect{f.status} : Expect{clean};
        if (is(c, "propGetString", "OfxImageEffectPropColourManagementConfig") ||
            is(c, "propGetString", "OfxImageClipPropColourspace"))
            return Expect{clean};
    }

    if (a == "OfxActionLoad" && is(c, "fetchSuite"))
        return Expect{c.name == "OfxMessageSuite" ? clean : kOfxStatErrMissingHostFeature};

    // Property setters on descriptors and action results: the strength of each property.
    if (c.function.rfind("propSet", 0) == 0) {
        const bool describing =
            a == "OfxActionDescribe" || a == "OfxImageEffectActionDescribeInContext";
        if (c.name == "OfxPropInstanceData")
            return a == "OfxActionDestroyInstance" ? Expect{clean} : required(f);
        if (!describing && (c.name == "OfxParamPropSecret" || c.name == "OfxParamPropEnabled"))
            return forgiven;
        if (describing && (c.name == "OfxPropVersion" || c.name == "OfxPropVersionLabel" ||
                           c.name == "OfxImageEffectPropColourManagementStyle" ||
                           c.name == "OfxImageEffectPropColourManagementAvailableConfigs"))
            return Expect{clean};
        if (optionalProperties.count(c.name) || c.name == "OfxPropPluginDescription")
            return Expect{lacking(f.status) ? clean : f.status};
        return required(f);
    }

    // Finding the instance record: the effect's property set, then the record pointer.
    if (is(c, "getPropertySet")) {
        if (occurrence == 1 && (changed || endChanged))
            return Expect{statusFault ? f.status : kOfxStatReplyDefault, Out::untouched};
        if (a == "OfxActionDestroyInstance" && occurrence == 2)
            return statusFault ? Expect{f.status} : Expect{clean};
        return required(f, Out::untouched);
    }
    if (is(c, "propGetPointer", "OfxPropInstanceData"))
        return Expect{changed || endChanged ? kOfxStatReplyDefault : kOfxStatErrBadHandle,
                      Out::untouched};

    // Creating the instance and defining clips and parameters.
    if (is(c, "clipGetHandle") || is(c, "paramGetHandle"))
        return statusFault ? Expect{f.status} : Expect{clean};
    if (is(c, "getParamSet") || is(c, "clipDefine") || is(c, "paramDefine")) return required(f);

    // The host's colour management, read while describing: a failed read offers nothing.
    if (is(c, "propGetString", "OfxImageEffectPropColourManagementStyle") ||
        is(c, "propGetString", "OfxImageEffectPropColourManagementAvailableConfigs"))
        return Expect{clean};

    // The refreshes of the status text and of control visibility never fail an action.
    if (!render &&
        (is(c, "paramGetNumKeys") || is(c, "paramGetPropertySet") || is(c, "paramSetValue") ||
         is(c, "propGetInt", "OfxParamPropSecret") || is(c, "propGetInt", "OfxParamPropEnabled")))
        return Expect{clean};
    if (is(c, "paramGetValue")) {
        if (a == "OfxImageEffectActionGetClipPreferences" && c.name == "space") return required(f);
        return Expect{clean};
    }
    if (is(c, "clearPersistentMessage") || is(c, "message") || is(c, "setPersistentMessage"))
        return forgiven;

    // Instance changed: the parameter's name decides the reply, the reason only the message.
    if (changed && is(c, "propGetString", "OfxPropName")) return Expect{kOfxStatReplyDefault};
    if (changed && is(c, "propGetString", "OfxPropChangeReason")) return Expect{clean};

    // Times, scales and aspects fall back to the values the clean runs use.
    if (is(c, "propGetDouble", "OfxPropTime") ||
        is(c, "propGetDouble", "OfxImageEffectPropRenderScale") ||
        is(c, "propGetDouble", "OfxImagePropPixelAspectRatio") ||
        is(c, "propGetInt", "OfxImageEffectPropMetalEnabled"))
        return forgiven;

    if (is(c, "clipGetRegionOfDefinition") || is(c, "paramGetValueAtTime"))
        return required(f, Out::untouched);

    // Clip preferences: the source's premultiplication falls back to opaque.
    if (a == "OfxImageEffectActionGetClipPreferences") {
        if (is(c, "clipGetPropertySet")) return statusFault ? Expect{f.status} : Expect{clean};
        if (is(c, "propGetString", "OfxImageEffectPropPreMultiplication")) return Expect{clean};
    }

    if (!render) return std::nullopt;

    // The render: an abort poll that fails asks to stop, which ends the render quietly.
    if (is(c, "abort")) return Expect{kOfxStatOK, Out::untouched};
    if (is(c, "clipGetImage")) {
        // The Source image is fetched first.
        const bool fromSource = occurrence == 1;
        // Without a Source image the host answers 1 whatever the fault would have handed back.
        if (!statusFault)
            return fromSource && s.variant == Variant::noSource
                       ? forgiven
                       : Expect{kOfxStatErrBadHandle, Out::untouched};
        if (f.status == kOfxStatFailed)
            return fromSource ? Expect{kOfxStatOK, Out::black} : Expect{f.status, Out::untouched};
        return Expect{f.status, Out::untouched};
    }
    if (is(c, "clipReleaseImage")) return forgiven;
    const Expect refused{kOfxStatFailed, Out::untouched, true};
    if (is(c, "propGetString", "OfxImageEffectPropPixelDepth") ||
        is(c, "propGetString", "OfxImageEffectPropComponents"))
        return Expect{kOfxStatErrImageFormat, Out::untouched};
    // A field that cannot be read counts as none; an empty one defers to the clip, which has
    // no field order here.
    if (is(c, "propGetString", "OfxImagePropField"))
        return f.answer == Answer::empty ? refused : forgiven;
    if (is(c, "propGetString", "OfxImageEffectPropPreMultiplication")) return forgiven;
    if (is(c, "clipGetPropertySet"))
        return statusFault ? Expect{f.status, Out::untouched} : forgiven;
    // Data and row bytes are not checked when read; the layout check refuses what they leave.
    if (is(c, "propGetPointer", "OfxImagePropData") || is(c, "propGetInt", "OfxImagePropRowBytes"))
        return refused;
    if (is(c, "propGetIntN", "OfxImageEffectPropRenderWindow") ||
        is(c, "propGetIntN", "OfxImagePropBounds"))
        return Expect{f.status, Out::untouched};
    if (is(c, "propGetIntN", "OfxImagePropRegionOfDefinition")) {
        if (lacking(f.status)) return forgiven;
        if (f.status == kOfxStatErrValue || f.status == kOfxStatErrBadIndex) return refused;
        return Expect{f.status, Out::untouched};
    }
    return std::nullopt;
}

std::vector<Injected> faultsFor(const Call& c, World& w) {
    std::vector<Injected> faults;
    for (OfxStatus s : {kOfxStatFailed, kOfxStatErrUnknown, kOfxStatErrBadHandle, kOfxStatErrValue})
        faults.push_back(Injected{Answer::status, s});
    bool text = false;
    if (c.function != "fetchSuite" && handsBackPointer(c, w, text)) {
        faults.push_back(Injected{Answer::null, kOfxStatOK});
        if (text) faults.push_back(Injected{Answer::empty, kOfxStatOK});
    }
    return faults;
}

// The clipReleaseImage calls give back each lent image exactly once, and nothing else.
void expectReturned(const World& w, const std::string& where) {
    std::vector<const void*> lent;
    for (const auto& image : {w.source, w.output})
        if (image)
            for (OfxPropertySetHandle h : image->handles())
                lent.push_back(h);
    std::vector<const void*> back;
    for (const Call& c : w.host.calls())
        if (c.function == "clipReleaseImage") back.push_back(c.handle);
    for (const void* h : lent)
        EXPECT_EQ(std::count(back.begin(), back.end(), h), 1) << where;
    EXPECT_EQ(back.size(), lent.size()) << where;
}

std::vector<std::byte> blackWindow(World& w) {
    ClipImage copy(w.host, w.output->layout());
    fill(copy, 0.0f);
    return copy.memory();
}

std::vector<std::byte> untouched(World& w) {
    ClipImage copy(w.host, w.output->layout());
    fill(copy, marker);
    return copy.memory();
}

// The clean reply of a scenario, its calls and (for a render) its output.
struct Clean {
    OfxStatus reply = kOfxStatOK;
    std::vector<Call> calls;
    std::vector<std::byte> output;
};

class FaultSweep : public ::testing::TestWithParam<std::size_t> {
protected:
    corvane::host::Bundle bundle{CORVANE_BUNDLE_PATH};

    Clean cleanRun(const Scenario& s) {
        World w(*bundle.plugin(0));
        s.prepare(w);
        w.host.clearCalls();
        Clean clean;
        {
            StderrCapture quiet;
            clean.reply = s.act(w);
            quiet.text();
        }
        clean.calls = w.host.calls();
        if (w.output) clean.output = w.output->memory();
        finish(w, s);
        return clean;
    }

    // Gives back what the host holds: destroys the instance the run left. After a destroy
    // action the record pointer may be stale (when clearing it was refused), so it is left.
    void finish(World& w, const Scenario& s, bool acted = true) {
        w.host.clearFaults();
        if (w.hasRecord() && !(acted && s.action == "OfxActionDestroyInstance")) {
            EXPECT_EQ(w.plugin.action("OfxActionDestroyInstance", w.instance->handle()), kOfxStatOK)
                << s.name;
        }
    }

    // One run of `s` with the `occurrence`-th call like `c` failing as `f`.
    void faultedRun(const Scenario& s, const Clean& clean, const Call& c, int occurrence,
                    const Injected& f, World* shared, std::map<std::string, int>& counts) {
        std::optional<World> own;
        if (!shared) own.emplace(*bundle.plugin(0));
        World& w = shared ? *shared : *own;
        w.reset();
        s.prepare(w);
        w.host.clearCalls();
        const std::size_t postedBefore = w.host.messages().size();
        const std::string where = s.name + ": " + c.function + " \"" + c.name + "\" #" +
                                  std::to_string(occurrence) + " answering " + describe(f);
        const std::optional<Expect> expect = rule(s, c, occurrence, f, clean.reply);
        if (!expect) {
            ADD_FAILURE() << "no rule for " << where;
            finish(w, s);
            return;
        }
        w.host.inject(Fault{c.function, c.name, f.status, occurrence, f.answer});
        OfxStatus reply = kOfxStatOK;
        {
            StderrCapture quiet;
            reply = s.act(w);
            quiet.text();
        }
        ++counts[s.name];
        // The fault met its call: the run made at least `occurrence` calls like it.
        const auto calls = w.host.calls();
        EXPECT_GE(std::count_if(calls.begin(), calls.end(),
                                [&](const Call& m) {
                                    return m.function == c.function &&
                                           (c.name.empty() || m.name == c.name);
                                }),
                  occurrence)
            << where;
        EXPECT_EQ(reply, expect->reply) << where;
        expectReturned(w, where);

        if (s.action == "OfxActionCreateInstance") {
            EXPECT_EQ(w.hasRecord(), reply == kOfxStatOK) << where;
        }
        if (s.action == "OfxActionDestroyInstance" && reply != kOfxStatOK) {
            // A failed destroy leaves the record for the host's next attempt.
            w.host.clearFaults();
            EXPECT_EQ(w.plugin.action("OfxActionDestroyInstance", w.instance->handle()), kOfxStatOK)
                << where;
        }
        if (s.action == "OfxActionInstanceChanged" && reply != kOfxStatOK &&
            reply != kOfxStatReplyDefault) {
            const auto posted = w.host.messages();
            EXPECT_GT(posted.size(), postedBefore) << where;
            if (posted.size() > postedBefore) {
                EXPECT_EQ(posted.back().text, "The host refused this settings update (status " +
                                                  std::to_string(reply) + ").")
                    << where;
            }
        }
        if (w.output) checkOutput(w, s, clean, *expect, reply, where);
        finish(w, s);
    }

    void checkOutput(World& w, const Scenario& s, const Clean& clean, const Expect& expect,
                     OfxStatus reply, const std::string& where) {
        const auto persistent = w.host.persistent(w.instance->handle());
        EXPECT_EQ(persistent.has_value(), expect.posts) << where;
        if (persistent) {
            EXPECT_EQ(persistent->id, "talvik.corvane.render") << where;
        }
        switch (expect.out) {
        case Out::any:
            break;
        case Out::untouched:
            EXPECT_TRUE(w.output->memory() == untouched(w)) << where;
            break;
        case Out::rendered:
            EXPECT_TRUE(w.output->memory() == clean.output) << where;
            break;
        case Out::black:
            EXPECT_TRUE(w.output->memory() == blackWindow(w)) << where;
            break;
        }
        static_cast<void>(reply);
        // Whatever happened, the instance renders the clean picture next.
        w.host.clearFaults();
        fill(*w.output, marker);
        EXPECT_EQ(s.act(w), kOfxStatOK) << where;
        EXPECT_TRUE(w.output->memory() == clean.output) << where << " (next render)";
    }
};

std::string signatureOf(const Scenario& s, const Clean& clean) {
    std::string signature = s.action + " " + std::to_string(clean.reply);
    for (const Call& c : clean.calls)
        signature += "|" + c.function + " " + c.name + " " + std::to_string(c.number);
    return signature;
}

// One action (an instance-changed action for one parameter, for instance) per test.
TEST_P(FaultSweep, EveryCallRefusedInTurnFollowsItsRule) {
    const std::vector<Scenario> all = scenarios();
    const Scenario& s = all[GetParam()];
    const Clean clean = cleanRun(s);
    if (s.action == "OfxActionUnload") {
        EXPECT_TRUE(clean.calls.empty()) << "unload calls the host";
        EXPECT_EQ(clean.reply, kOfxStatOK);
        return;
    }
    ASSERT_FALSE(clean.calls.empty());
    ASSERT_NE(clean.reply, kOfxStatFailed);
    if (std::string_view(CORVANE_SANITIZER) == "thread")
        GTEST_SKIP() << "one thread: nothing for the thread sanitizer to see";
    // A run of an action that makes exactly the calls, and gives the reply, of a run of the
    // same action in an earlier test (instance changed for most parameters) meets the same
    // rules call for call: it is not swept again.
    const std::string signature = signatureOf(s, clean);
    for (std::size_t k = 0; k < GetParam(); ++k)
        if (all[k].action == s.action && signatureOf(all[k], cleanRun(all[k])) == signature)
            GTEST_SKIP() << "makes the calls of " << all[k].name;

    // Which faults each call gets, settled on a world of its own that is finished before the
    // runs: each run's host replaces the suites the plug-in calls.
    std::vector<std::vector<Injected>> planned;
    {
        World probe(*bundle.plugin(0));
        s.prepare(probe);
        for (const Call& c : clean.calls)
            planned.push_back(faultsFor(c, probe));
        finish(probe, s, false);
    }
    std::map<std::string, int> counts;
    std::optional<World> shared;
    if (s.shared()) shared.emplace(*bundle.plugin(0));
    std::map<std::pair<std::string, std::string>, int> seenByName;
    std::map<std::string, int> seenByFunction;
    for (std::size_t i = 0; i < clean.calls.size(); ++i) {
        const Call& c = clean.calls[i];
        // Occurrences counted as the host matches faults: by function alone when the call is
        // about nothing in particular.
        const int occurrence =
            c.name.empty() ? ++seenByFunction[c.function] : ++seenByName[{c.function, c.name}];
        if (!c.name.empty()) ++seenByFunction[c.function];
        for (const Injected& f : planned[i])
            faultedRun(s, clean, c, occurrence, f, shared ? &*shared : nullptr, counts);
    }
    std::printf("fault sweep: %-36s %5d faulted runs over %zu calls\n", s.name.c_str(),
                counts[s.name], clean.calls.size());
}

std::string testName(const ::testing::TestParamInfo<std::size_t>& info) {
    std::string name;
    bool upper = true;
    const std::string scenario = scenarios()[info.param].name;
    for (char ch : scenario) {
        const bool alnum =
            (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        if (!alnum) {
            upper = true;
            continue;
        }
        name += upper && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
        upper = false;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Actions, FaultSweep, ::testing::Range<std::size_t>(0, scenarios().size()),
                         testName);

} // namespace
