#include "fuzz/host_session.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "host/colour_management.h"
#include "host/effect.h"
#include "host/host.h"
#include "host/image.h"
#include "host/keyframes.h"
#include "host/param_set.h"
#include "host/plugin.h"
#include "host/render_args.h"

namespace corvane::fuzz {
namespace {

[[noreturn]] void fail(char const* what) {
    std::fprintf(stderr, "corvane host session check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

void check(bool ok, char const* what) {
    if (!ok) fail(what);
}

void say(char const* format, long long a = 0, long long b = 0, long long c = 0, long long d = 0) {
    if (describeSession) {
        std::printf(format, a, b, c, d);
        std::printf("\n");
    }
}

// Reads the input front to back; bytes past its end read as zero.
class Reader {
public:
    Reader(std::uint8_t const* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return w;
    }
    std::uint64_t wide() { return word() | (static_cast<std::uint64_t>(word()) << 32); }
    int small() { return static_cast<std::int8_t>(byte()); } // -128 to 127
    bool done() const { return at_ >= size_; }

private:
    std::uint8_t const* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

constexpr std::uint32_t sentinelBits = 0x7fc0deadu; // output prefill; no render writes it
constexpr char const* filter = "OfxImageEffectContextFilter";

template <class T, std::size_t N>
T const& pick(T const (&table)[N], std::uint8_t b) {
    return table[b % N];
}

// A double from a table of ordinary and edge values, or the raw bits of the next 8 bytes.
double hostileDouble(Reader& r, double const (&table)[8]) {
    std::uint8_t const mode = r.byte();
    if (mode < 200) return pick(table, mode);
    return std::bit_cast<double>(r.wide());
}

OfxRectI grown(OfxRectI r, Reader& in) {
    // Each edge moves by -2 to 2 (most inputs: not at all).
    auto const edge = [&]() {
        std::uint8_t const b = in.byte();
        return b < 128 ? 0 : static_cast<int>(b % 5) - 2;
    };
    r.x1 -= edge();
    r.y1 -= edge();
    r.x2 += edge();
    r.y2 += edge();
    return r;
}

bool inside(OfxRectI const& r, int x, int y) {
    return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
}

// The images of one render and what a render may do to them.
struct Images {
    std::shared_ptr<host::ClipImage> source;
    std::shared_ptr<host::ClipImage> output;
    std::vector<std::byte> sourceBefore;
    std::size_t sourceLoans = 0; // loans of the source before this render
};

host::ImageLayout layoutOf(OfxRectI bounds, Reader& in) {
    host::ImageLayout layout;
    layout.bounds = bounds;
    std::uint8_t const rows = in.byte();
    layout.topDown = (rows & 1u) != 0;
    layout.padding = 4 * static_cast<int>((rows >> 1) % 4);
    layout.canary = 1;
    return layout;
}

// Fills the pixels: a scene with a bright tube, or raw bits from the input (never the
// sentinel's).
void paint(host::ClipImage& image, Reader& in) {
    OfxRectI const b = image.layout().bounds;
    bool const raw = in.byte() >= 192;
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) {
            float* p = image.pixel(x, y);
            if (raw && !in.done()) {
                for (int c = 0; c < 4; ++c) {
                    std::uint32_t w = in.word();
                    if (w == sentinelBits) w ^= 1u;
                    p[c] = std::bit_cast<float>(w);
                }
                continue;
            }
            p[0] = 0.05f + 0.01f * static_cast<float>(x - b.x1);
            p[1] = 0.06f;
            p[2] = 0.09f + 0.01f * static_cast<float>(y - b.y1);
            p[3] = 1.0f;
            if ((y - b.y1) == (b.y2 - b.y1) / 2) p[0] = p[2] = 1.4f;
        }
}

void prefill(host::ClipImage& image) {
    OfxRectI const b = image.layout().bounds;
    float const sentinel = std::bit_cast<float>(sentinelBits);
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x)
            std::fill_n(image.pixel(x, y), 4, sentinel);
}

// The checks after one render (see the header).
void checkRender(host::Host const& host, Images const& images, OfxRectI window, OfxStatus status,
                 bool honest) {
    check(status != kOfxStatErrFatal, "the reply of an unknown exception (2)");
    // Counted from the calls, since a host that fails clipReleaseImage does not take the
    // image back.
    std::vector<host::Call> const calls = host.calls();
    for (auto const* image : {&images.source, &images.output}) {
        if (!*image) continue;
        std::vector<OfxPropertySetHandle> handles = (*image)->handles();
        if (image == &images.source)
            handles.erase(handles.begin(),
                          handles.begin() + static_cast<std::ptrdiff_t>(
                                                std::min(images.sourceLoans, handles.size())));
        for (OfxPropertySetHandle lent : handles) {
            std::ptrdiff_t const releases =
                std::count_if(calls.begin(), calls.end(), [&](auto const& c) {
                    return c.function == "clipReleaseImage" && c.handle == lent;
                });
            check(releases == 1, "a lent image was not given back exactly once");
        }
        check((*image)->canariesIntact(), "a write outside an image");
    }
    if (images.source)
        check(images.source->memory() == images.sourceBefore, "the source was written");
    if (!images.output) return;
    OfxRectI const b = images.output->layout().bounds;
    OfxRectI const clipped{std::max(window.x1, b.x1), std::max(window.y1, b.y1),
                           std::min(window.x2, b.x2), std::min(window.y2, b.y2)};
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) {
            float const* p = images.output->pixel(x, y);
            bool const written = status == kOfxStatOK && inside(clipped, x, y);
            for (int c = 0; c < 4; ++c) {
                bool const same = std::bit_cast<std::uint32_t>(p[c]) == sentinelBits;
                if (!written) check(same, "an output pixel outside the window was written");
                if (written && honest) check(!same, "a window pixel was not written");
            }
        }
}

// Sets the parameter's value from the input: kept, a small grid value, or raw bits.
void hostileValue(host::Param& param, Reader& in) {
    std::uint8_t const mode = in.byte();
    if (mode < 96) return;
    if (param.storage() == host::Storage::doubles) {
        for (double& v : param.doubles)
            v = mode < 232 ? static_cast<double>(in.small()) / 16.0
                           : std::bit_cast<double>(in.wide());
    } else if (param.storage() == host::Storage::ints) {
        for (int& v : param.ints)
            v = mode < 232 ? static_cast<int>(in.byte() % 20) - 2 : std::bit_cast<int>(in.word());
    }
}

host::Param* nthValued(host::Effect& effect, std::uint8_t n) {
    std::vector<host::Param*> valued;
    for (auto const& p : effect.params().params())
        if (p->storage() == host::Storage::doubles || p->storage() == host::Storage::ints)
            valued.push_back(p.get());
    if (valued.empty()) return nullptr;
    return valued[n % valued.size()];
}

OfxStatus instanceChanged(host::Plugin& plugin, host::Host& host, host::Effect& effect,
                          std::string const& name, bool clip, double time) {
    host::PropertySet& args = host.makePropertySet();
    args.declare("OfxPropType", clip ? "OfxTypeClip" : "OfxTypeParameter");
    args.declare("OfxPropName", name.c_str());
    args.declare("OfxPropChangeReason", "OfxChangeUserEdited");
    args.declare("OfxPropTime", time);
    args.declare("OfxImageEffectPropRenderScale",
                 host::PropertySet::Value{std::vector<double>{1.0, 1.0}});
    return plugin.action("OfxActionInstanceChanged", effect.handle(), &args);
}

// Suite functions a host may lack, by suite and member.
void removeFunction(host::Host& host, std::uint8_t which) {
    switch (which % 10) {
    case 0:
        host.messageSuite().setPersistentMessage = nullptr;
        break;
    case 1:
        host.messageSuite().clearPersistentMessage = nullptr;
        break;
    case 2:
        host.messageSuite().message = nullptr;
        break;
    case 3:
        host.imageEffectSuite().abort = nullptr;
        break;
    case 4:
        host.imageEffectSuite().clipGetRegionOfDefinition = nullptr;
        break;
    case 5:
        host.imageEffectSuite().clipGetPropertySet = nullptr;
        break;
    case 6:
        host.propertySuite().propGetDimension = nullptr;
        break;
    case 7:
        host.propertySuite().propGetStringN = nullptr;
        break;
    case 8:
        host.parameterSuite().paramGetValueAtTime = nullptr;
        break;
    default:
        host.parameterSuite().paramGetNumKeys = nullptr;
        break;
    }
}

char const* const suiteNames[] = {"OfxMessageSuite", "OfxParameterSuite", "OfxImageEffectSuite",
                                  "OfxPropertySuite"};

char const* const faultFunctions[] = {
    "propGetString",
    "propGetInt",
    "propGetIntN",
    "propGetDouble",
    "propGetPointer",
    "propGetDimension",
    "propSetString",
    "propSetInt",
    "clipGetImage",
    "clipGetPropertySet",
    "clipGetRegionOfDefinition",
    "clipReleaseImage",
    "clipGetHandle",
    "paramGetValueAtTime",
    "paramGetValue",
    "paramGetNumKeys",
    "paramGetHandle",
    "setPersistentMessage",
    "clearPersistentMessage",
    "abort",
    "getPropertySet",
    "getParamSet",
    "",
};

char const* const faultNames[] = {
    "",
    "OfxImageEffectPropPixelDepth",
    "OfxImageEffectPropComponents",
    "OfxImagePropField",
    "OfxImagePropData",
    "OfxImagePropRowBytes",
    "OfxImagePropBounds",
    "OfxImagePropRegionOfDefinition",
    "OfxImageEffectPropPreMultiplication",
    "OfxImagePropPixelAspectRatio",
    "OfxImageEffectPropRenderWindow",
    "OfxImageEffectPropRenderScale",
    "OfxPropTime",
    "OfxImageEffectPropMetalEnabled",
    "OfxImageClipPropFieldOrder",
    "OfxPropInstanceData",
    "OfxImageEffectPropColourManagementStyle",
    "OfxImageEffectPropColourManagementConfig",
    "OfxImageClipPropColourspace",
    "Source",
    "Output",
    "processing",
    "mix",
    "space",
};

OfxStatus const faultStatuses[] = {1, 3, 5, 8, 9, 10, 11, 14, 1000};

char const* const depths[] = {"OfxBitDepthFloat", "OfxBitDepthByte", "OfxBitDepthHalf", ""};
char const* const componentNames[] = {"OfxImageComponentRGBA", "OfxImageComponentRGB",
                                      "OfxImageComponentAlpha", ""};
char const* const fields[] = {"OfxFieldNone", "OfxFieldBoth", "OfxFieldLower", ""};
char const* const premultiplications[] = {"OfxImageAlphaUnPremultiplied",
                                          "OfxImageAlphaPremultiplied", "OfxImageOpaque", ""};
char const* const styles[] = {nullptr,
                              "OfxImageEffectColourManagementNone",
                              "OfxImageEffectColourManagementBasic",
                              "OfxImageEffectColourManagementCore",
                              "OfxImageEffectColourManagementFull",
                              "OfxImageEffectColourManagementOCIO",
                              ""};
char const* const configs[] = {nullptr, "ofx-native-v1.5_aces-v1.3_ocio-v2.3", "studio", ""};
char const* const colourspaces[] = {nullptr,
                                    "acescg",
                                    "lin_rec709_srgb",
                                    "srgb_display",
                                    "ofx_raw",
                                    "lin_rec2020",
                                    "davinci_intermediate_widegamut",
                                    "rec1886_rec709_display",
                                    "ACEScct",
                                    ""};

// Overrides some of an image's descriptive properties with the input's choices.
void describeImage(host::ClipImage& image, Reader& in) {
    std::uint8_t const mask = in.byte();
    if (mask < 160) return;
    host::PropertySet& p = image.properties();
    if (mask & 1u) p.declare("OfxImageEffectPropPixelDepth", pick(depths, in.byte()));
    if (mask & 2u) p.declare("OfxImageEffectPropComponents", pick(componentNames, in.byte()));
    if (mask & 4u) p.declare("OfxImagePropField", pick(fields, in.byte()));
    if (mask & 8u)
        p.declare("OfxImageEffectPropPreMultiplication", pick(premultiplications, in.byte()));
    if (mask & 16u) {
        double const aspects[8] = {1.0, 2.0, 0.5, 0.0, -1.0, 1e-300, 1e300, 1.0 / 3.0};
        p.declare("OfxImagePropPixelAspectRatio", hostileDouble(in, aspects));
    }
    if (mask & 32u) {
        std::vector<int> rod(4);
        for (int& v : rod)
            v = in.small();
        if (in.byte() >= 128)
            rod[static_cast<std::size_t>(in.byte() % 4)] = std::bit_cast<int>(in.word());
        p.declare("OfxImagePropRegionOfDefinition", host::PropertySet::Value{rod});
    }
}

// A host with the plug-in loaded and described on it. Parameter-sequence runs and host-answers
// runs on a host with every suite share one, so that each run costs an instance and its renders
// rather than a whole description; it is replaced every 256 runs, which bounds what the host
// accumulates (recorded calls, messages, argument sets).
struct Session {
    explicit Session(host::Bundle& opened) : bundle(&opened), plugin(host, *opened.plugin(0)) {}
    host::Bundle* bundle;
    host::Host host;
    host::Plugin plugin;
    host::Keyframes keyframes{host}; // no keys outside a parameter-sequence run
    bool loaded = false;    // setHost and load done on this host since another host last loaded
    bool described = false; // described in the filter context
    int runs = 0;
};

std::unique_ptr<Session>& sharedSession() {
    static std::unique_ptr<Session> session;
    return session;
}

// The shared session for `bundle`, renewed every 256 runs.
Session& sharedFor(host::Bundle& bundle) {
    std::unique_ptr<Session>& shared = sharedSession();
    if (shared && (shared->bundle != &bundle || shared->runs >= 256)) {
        if (shared->loaded) shared->plugin.unload();
        shared.reset();
    }
    if (!shared) shared = std::make_unique<Session>(bundle);
    return *shared;
}

// Loads (again, when another host loaded since) and describes the plug-in; false when refused.
bool ready(Session& s) {
    if (!s.loaded) {
        s.plugin.setHost();
        if (s.plugin.load() != kOfxStatOK) return false;
        s.loaded = true;
    }
    if (!s.described) {
        if (s.plugin.describe() != kOfxStatOK) return false;
        if (s.plugin.describeInContext(filter) != kOfxStatOK) return false;
        s.described = true;
    }
    return true;
}

// Forgets what a run left on a shared session's host: the calls and messages it recorded and the
// argument sets made since `sets`. A run that frees what it allocated keeps libFuzzer from
// running a leak check after it (it runs one after every run with more allocations than frees).
void forgetRun(host::Host& host, std::size_t sets) {
    host.clearCalls();
    host.clearMessages();
    host.dropPropertySets(sets);
}

} // namespace

void runHostAnswers(host::Bundle& bundle, std::uint8_t const* data, std::size_t size) {
    Reader in(data, size);

    // Suites and functions the host has, and its own colour management.
    std::uint8_t const suites = in.byte();
    std::uint8_t const functions = in.byte();
    std::uint8_t const removed = functions >= 224 ? in.byte() : 0;
    std::uint8_t const hostStyle = in.byte();
    bool const plain = suites < 240 && functions < 224 && hostStyle < 128;
    std::unique_ptr<Session> own;
    Session* session = nullptr;
    std::unique_ptr<Session>& shared = sharedSession();
    if (plain) {
        session = &sharedFor(bundle);
    } else {
        own = std::make_unique<Session>(bundle);
        session = own.get();
        if (shared) shared->loaded = false; // the plug-in now holds this host's suites
        if (suites >= 240) {
            own->host.withdraw(pick(suiteNames, suites));
            say("withdrawn suite %lld", suites % 4);
        }
        if (functions >= 224) {
            removeFunction(own->host, removed);
            say("a suite function removed");
        }
        if (hostStyle >= 128)
            host::offerColourManagement(own->host, pick(styles, hostStyle),
                                        {"ofx-native-v1.5_aces-v1.3_ocio-v2.3"});
    }
    ++session->runs;
    host::Host& host = session->host;
    host::Plugin& plugin = session->plugin;
    std::size_t const sets = host.propertySetCount();

    if (!ready(*session)) {
        say("the plug-in did not load");
        if (plain) shared.reset();
        return;
    }
    OfxStatus created = kOfxStatFailed;
    host::Effect* effect = &plugin.createInstance(filter, created);
    if (created != kOfxStatOK) {
        say("the instance was not created");
        host.discard(*effect);
        forgetRun(host, sets);
        return;
    }
    std::uint8_t const style = in.byte();
    host::useColourManagement(*effect, pick(styles, style), pick(configs, in.byte()));
    host::Clip& sourceClip = *effect->clip("Source");
    host::Clip& outputClip = *effect->clip("Output");
    host::tagColourspace(sourceClip, pick(colourspaces, in.byte()));

    // Geometry: a frame of 1 to 24 pixels a side (or up to 256 x 256), at a small origin.
    std::uint8_t const big = in.byte();
    int width = 1 + in.byte() % 24;
    int height = 1 + in.byte() % 24;
    if (big >= 240) {
        width = 1 + static_cast<int>(in.byte()) % 256;
        height = std::max(1, std::min(256, 65536 / width) - static_cast<int>(in.byte()) % 64);
    }
    int const x0 = in.small() / 4;
    int const y0 = in.small() / 4;
    OfxRectI const frame{x0, y0, x0 + width, y0 + height};
    say("frame %lld %lld %lld %lld", frame.x1, frame.y1, frame.x2, frame.y2);

    Images images;
    std::uint8_t const present = in.byte();
    if (present < 240) {
        images.source = std::make_shared<host::ClipImage>(host, layoutOf(grown(frame, in), in));
        paint(*images.source, in);
        describeImage(*images.source, in);
        images.sourceBefore = images.source->memory();
        sourceClip.image = images.source;
    }
    images.output = std::make_shared<host::ClipImage>(host, layoutOf(grown(frame, in), in));
    prefill(*images.output);
    describeImage(*images.output, in);
    outputClip.image = images.output;

    // Region of definition, render scale and aspect.
    double const scales[8] = {1.0, 0.5, 0.37, 0.25, 1.0, 2.0, 1e-3, 0.0};
    double const scaleX = hostileDouble(in, scales);
    double const scaleY = in.byte() < 192 ? scaleX : hostileDouble(in, scales);
    double const aspect = images.source ? images.source->layout().pixelAspect : 1.0;
    std::uint8_t const rodMode = in.byte();
    if (rodMode < 224) {
        // The float scales the shell converts with (1 where they are unusable: the render then
        // fails on the scale itself).
        auto const usable = [](double v) {
            auto const f = static_cast<double>(static_cast<float>(v));
            return std::isfinite(f) && f != 0.0 ? f : 1.0;
        };
        double const sx = usable(scaleX);
        double const sy = usable(scaleY);
        sourceClip.regionOfDefinition =
            OfxRectD{frame.x1 * aspect / sx, frame.y1 / sy, frame.x2 * aspect / sx, frame.y2 / sy};
    } else {
        double const edges[8] = {0.0, 1.0, -1.0, 1e6, -1e7, 1e300, 0.5, 48.0};
        sourceClip.regionOfDefinition =
            OfxRectD{hostileDouble(in, edges), hostileDouble(in, edges), hostileDouble(in, edges),
                     hostileDouble(in, edges)};
    }

    host::RenderArguments arguments;
    arguments.scaleX = scaleX;
    arguments.scaleY = scaleY;
    OfxRectI window = images.output->layout().bounds;
    std::uint8_t const windowMode = in.byte();
    if (windowMode >= 96 && windowMode < 240) {
        window.x1 += in.small() / 8;
        window.y1 += in.small() / 8;
        window.x2 += in.small() / 8;
        window.y2 += in.small() / 8;
    } else if (windowMode >= 240) {
        window = OfxRectI{std::bit_cast<int>(in.word()), std::bit_cast<int>(in.word()),
                          std::bit_cast<int>(in.word()), std::bit_cast<int>(in.word())};
    }
    arguments.window = window;
    std::uint8_t const timeMode = in.byte();
    if (timeMode >= 224) arguments.time = std::bit_cast<double>(in.wide());
    if (in.byte() >= 240) arguments.metal = in.byte() % 2;

    // Parameter values, in definition order.
    for (auto const& param : effect->params().params())
        hostileValue(*param, in);

    // Abort schedule and faults.
    bool honest = true;
    std::uint8_t const abortMode = in.byte();
    if (abortMode >= 200) {
        host.abortAfter(in.byte() % 48);
        honest = false;
        say("abort after some polls");
    }
    int const faults = in.byte() % 4;
    for (int i = 0; i < faults; ++i) {
        host::Fault fault;
        fault.function = pick(faultFunctions, in.byte());
        fault.name = pick(faultNames, in.byte());
        fault.status = pick(faultStatuses, in.byte());
        fault.occurrence = in.byte() % 4;
        say("fault with status %lld", fault.status);
        if (describeSession)
            std::printf("  on %s / %s\n", fault.function.c_str(), fault.name.c_str());
        host.inject(fault);
        honest = false;
    }
    // A render after only a part of the setup may legitimately leave the output as it was.
    if (!plain) honest = false;
    // Hostile image properties or scales may make the render fail, never write partly.
    OfxStatus const status = host::render(plugin, *effect, arguments);
    say("render replied %lld", status);
    checkRender(host, images, window, status,
                honest && status == kOfxStatOK && images.source && present < 240);

    host.clearFaults();
    host.setAbort(false);
    plugin.destroyInstance(*effect);
    if (!plain) plugin.unload();
    checkRender(host, images, window, status, false);
    forgetRun(host, sets);
}

void endHostSessions() {
    std::unique_ptr<Session>& shared = sharedSession();
    if (shared && shared->loaded) shared->plugin.unload();
    shared.reset();
}

void runParamSequence(host::Bundle& bundle, std::uint8_t const* data, std::size_t size) {
    Reader in(data, size);
    Session& session = sharedFor(bundle);
    ++session.runs;
    host::Host& host = session.host;
    host::Plugin& plugin = session.plugin;
    host::Keyframes& keyframes = session.keyframes;
    std::size_t const sets = host.propertySetCount();
    check(ready(session), "the plug-in did not load on an honest host");
    OfxStatus created = kOfxStatFailed;
    host::Effect* effect = &plugin.createInstance(filter, created);
    check(created == kOfxStatOK, "no instance on an honest host");
    std::vector<host::Param*> keyed; // keys to remove before the instance goes
    host::useColourManagement(*effect, nullptr, nullptr);
    host::Clip& sourceClip = *effect->clip("Source");
    host::tagColourspace(sourceClip, nullptr);

    int const width = 1 + in.byte() % 20;
    int const height = 1 + in.byte() % 16;
    OfxRectI const frame{0, 0, width, height};
    sourceClip.regionOfDefinition =
        OfxRectD{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
    Images images;
    images.source = std::make_shared<host::ClipImage>(host, layoutOf(frame, in));
    paint(*images.source, in);
    images.sourceBefore = images.source->memory();
    sourceClip.image = images.source;

    // The last render's output, to compare with a repeat when nothing changed since.
    std::optional<std::vector<std::byte>> last;
    OfxRectI lastWindow{};
    double lastTime = 0.0;
    for (int step = 0; step < 32 && !in.done(); ++step) {
        std::uint8_t const op = in.byte();
        switch (op % 8) {
        case 0:
        case 1: { // edit a value, then tell the plug-in (mostly)
            host::Param* p = nthValued(*effect, in.byte());
            if (!p) break;
            hostileValue(*p, in);
            say("edit %lld", op);
            if (in.byte() < 200) instanceChanged(plugin, host, *effect, p->name(), false, 0.0);
            last.reset();
            break;
        }
        case 2: { // key a value at one to three times
            host::Param* p = nthValued(*effect, in.byte());
            if (!p) break;
            std::vector<host::Key> keys;
            int const count = in.byte() % 4;
            for (int k = 0; k < count; ++k) {
                host::Key key;
                key.time = static_cast<double>(k * 10 + in.byte() % 10);
                for (int c = 0; c < p->components(); ++c)
                    key.value.push_back(p->storage() == host::Storage::ints
                                            ? static_cast<double>(in.byte() % 20) - 2.0
                                            : static_cast<double>(in.small()) / 16.0);
                keys.push_back(key);
            }
            keyframes.set(*p, keys);
            keyed.push_back(p);
            say("keys %lld", count);
            last.reset();
            break;
        }
        case 3: { // instance changed for any parameter (buttons included) or the clip
            auto const& all = effect->params().params();
            std::uint8_t const which = in.byte();
            if (which >= 240) {
                instanceChanged(plugin, host, *effect, "Source", true, 0.0);
            } else if (!all.empty()) {
                instanceChanged(plugin, host, *effect, all[which % all.size()]->name(), false,
                                static_cast<double>(in.byte() % 40));
            }
            last.reset();
            break;
        }
        case 4: { // edit brackets and sync
            char const* const actions[] = {"OfxActionBeginInstanceChanged",
                                           "OfxActionEndInstanceChanged",
                                           "OfxActionBeginInstanceEdit", "OfxActionEndInstanceEdit",
                                           "OfxActionSyncPrivateData"};
            plugin.action(pick(actions, in.byte()), effect->handle());
            last.reset();
            break;
        }
        default: { // render, perhaps repeating the previous render exactly
            bool const repeat = op % 8 == 7 && last;
            OfxRectI window = frame;
            double time = lastTime;
            if (repeat) {
                window = lastWindow;
            } else {
                window.x1 += in.small() / 32;
                window.y1 += in.small() / 32;
                window.x2 += in.small() / 32;
                window.y2 += in.small() / 32;
                time = static_cast<double>(in.byte() % 40);
            }
            images.output = std::make_shared<host::ClipImage>(host, layoutOf(frame, in));
            prefill(*images.output);
            effect->clip("Output")->image = images.output;
            host::RenderArguments arguments;
            arguments.window = window;
            arguments.time = time;
            // Releases are counted per render: a freed image's handle may come back.
            host.clearCalls();
            images.sourceLoans = images.source->handles().size();
            OfxStatus const status = host::render(plugin, *effect, arguments);
            say("render at %lld replied %lld", static_cast<long long>(time), status);
            checkRender(host, images, window, status, status == kOfxStatOK);
            // Compare the pixels, whatever each image's row order.
            std::vector<std::byte> pixels;
            for (int y = frame.y1; y < frame.y2; ++y)
                for (int x = frame.x1; x < frame.x2; ++x) {
                    auto const* p = reinterpret_cast<std::byte const*>(images.output->pixel(x, y));
                    pixels.insert(pixels.end(), p, p + 16);
                }
            if (repeat && status == kOfxStatOK)
                check(pixels == *last, "a repeated render gave other pixels");
            if (status == kOfxStatOK) {
                last = pixels;
                lastWindow = window;
                lastTime = time;
            } else {
                last.reset();
            }
            break;
        }
        }
    }
    for (host::Param* p : keyed)
        keyframes.set(*p, {});
    plugin.destroyInstance(*effect);
    images.output.reset(); // checked after its own render
    images.source.reset(); // likewise
    forgetRun(host, sets);
}

namespace {

using Seed = std::vector<std::uint8_t>;

} // namespace

std::vector<Seed> hostAnswersSeeds() {
    // Plain renders: all selectors 0 (honest host, 1 x 1 frame, scene pixels, every parameter
    // at its default), then a few shapes, windows, aborts and faults.
    std::vector<Seed> seeds;
    seeds.push_back(Seed(64, 0));
    // An 11 x 7 frame at (-2, 3) with padded top-down images and a window over an edge.
    seeds.push_back(Seed{0, 0, 0, 0, 0, 0, 0, 10, 6, 0xf8, 12, 0,   0x80, 0x81, 0x84, 0x83,
                         3, 0, 0, 0, 0, 0, 5, 0,  0, 0,    0,  120, 0xf0, 0x10, 0xf8, 0x08});
    // A 24 x 24 frame at half scale.
    seeds.push_back(
        Seed{0, 0, 0, 0, 0, 0, 0, 23, 23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0});
    // Abort after 5 polls.
    Seed aborting(48, 0);
    aborting[40] = 0xff;
    seeds.push_back(aborting);
    // Fault: clipGetImage answers 9 once.
    Seed faulted(64, 0);
    faulted[40] = 0;
    faulted[41] = 1;
    faulted[42] = 8;
    faulted[43] = 0;
    faulted[44] = 4;
    faulted[45] = 1;
    seeds.push_back(faulted);
    // Raw pixels.
    Seed raw(24, 0);
    raw[7] = 3;
    raw[8] = 3;
    raw[14] = 0xff;
    for (std::uint32_t w : {0x7fc00001u, 0xff800000u, 0x00000001u, 0x7149f2cau, 0xbf800000u,
                            0x3f800000u, 0x40a00000u, 0x00000000u})
        for (int i = 0; i < 4; ++i)
            raw.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    seeds.push_back(raw);
    return seeds;
}

std::vector<Seed> paramSequenceSeeds() {
    std::vector<Seed> seeds;
    // 12 x 9 frame; render, repeat, edit mix and tell, render, repeat.
    seeds.push_back(
        Seed{11, 8, 0, 0, 5, 0, 0, 0, 0, 3, 0, 7, 0, 0, 0, 0, 5, 0, 0, 0, 0, 3, 0, 7, 0});
    // Keys on several parameters, renders at several times.
    seeds.push_back(Seed{7, 7, 1,  0, 2, 3, 3, 1, 40, 8, 90, 5,  0,  0, 0, 0, 12, 0, 5,  0, 0,
                         0, 0, 35, 0, 7, 0, 2, 9, 2,  0, 4,  11, 30, 5, 0, 0, 0,  0, 20, 0});
    // Edit brackets and button presses between renders.
    seeds.push_back(Seed{19, 15, 0, 0,  4, 0, 3,    200, 4,    1, 5, 0, 0, 0, 0,
                         0,  0,  3, 17, 2, 5, 0xf0, 0,   0x10, 0, 0, 0, 7, 0});
    return seeds;
}

} // namespace corvane::fuzz
