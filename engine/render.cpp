#include "engine/render.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "engine/composite_pass.h"
#include "engine/context_pass.h"
#include "engine/decode_pass.h"
#include "engine/emission_pass.h"
#include "engine/glow_layers.h"
#include "engine/page_buffer.h"
#include "engine/picture.h"
#include "engine/plan.h"
#include "engine/pyramid.h"
#include "engine/row_pass.h"
#include "look/look.h"

namespace corvane {

namespace {

Rect clipTo(Rect const& window, Rect const& bounds) noexcept {
    return Rect{std::max(window.x1, bounds.x1), std::max(window.y1, bounds.y1),
                std::min(window.x2, bounds.x2), std::min(window.y2, bounds.y2)};
}

bool inside(Rect const& inner, Rect const& outer) noexcept {
    return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 &&
           inner.y2 <= outer.y2;
}

bool sameRect(Rect const& a, Rect const& b) noexcept {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

std::size_t pixelCount(Rect const& r) noexcept {
    return static_cast<std::size_t>(width(r)) * static_cast<std::size_t>(height(r));
}

// The source over the window, on the calling thread, into `result` (w x h, unwritten): each
// row's columns inside the source are copied as one block and the rest are set to (0, 0, 0, 0),
// as sampling gives them. `source` holds four components.
void copySource(Image const& source, Rect const& window, Pixel* result,
                std::function<bool()> const& abort) {
    auto const w = static_cast<std::ptrdiff_t>(width(window));
    std::int32_t const from = std::max(window.x1, source.bounds.x1);
    std::int32_t const to = std::min(window.x2, source.bounds.x2);
    Pixel* row = result;
    for (std::int32_t y = window.y1; y < window.y2; ++y, row += w) {
        checkAbort(abort);
        if (from >= to || y < source.bounds.y1 || y >= source.bounds.y2) {
            std::fill(row, row + w, Pixel{});
            continue;
        }
        std::ptrdiff_t const left = std::ptrdiff_t{from} - window.x1;
        std::ptrdiff_t const right = std::ptrdiff_t{to} - window.x1;
        std::fill(row, row + left, Pixel{});
        std::memcpy(static_cast<void*>(row + left), pixelAddress(source, from, y),
                    static_cast<std::size_t>(right - left) * sizeof(Pixel));
        std::fill(row + right, row + w, Pixel{});
    }
    checkAbort(abort);
}

void renderGlow(Image const& source, Rect const& window, Geometry const& geometry,
                Params const& params, std::function<bool()> const& abort, RenderThreads threads,
                PixelBuffer& result) {
    Rect const frame = geometry.frame;
    if (isEmpty(frame) || !inside(frame, source.bounds))
        throw std::runtime_error("Host supplied an incomplete source region; full-frame glow "
                                 "requires the whole source.");
    if (width(frame) * height(frame) > renderPixelBudget)
        throw std::runtime_error("Image exceeds the development memory budget");

    Look const look = resolveLook(params);
    GlowPlan const plan = planGlow(geometry, params);
    Rect const picture =
        params.bars != 0 ? activePicture(source, frame, look.space, look.premultiplied) : frame;

    PixelBuffer ownLinear;
    Pixel* linear = result.data();
    if (!sameRect(window, frame)) {
        ownLinear = PixelBuffer(pixelCount(frame));
        linear = ownLinear.data();
    }
    bool const glowOn = plan.glowOn;
    bool const emissionNeeded = glowOn || look.view == 2;

    // Pass A and the context measurement; the context's reduced planes have the sizes of the
    // emission pyramid's levels and lend it their memory.
    ContextField context;
    std::vector<Plane3> spent;
    decodeAndMeasureContext(source, frame, picture, look, plan.context, abort, threads, linear,
                            context, glowOn ? &spent : nullptr);

    // Pass C builds the first levels of the emission pyramid while the rows are at hand.
    std::int32_t const early = glowOn ? std::min(plan.maxLevel, emissionPassLevels) : 0;
    if (spent.size() < static_cast<std::size_t>(early))
        spent.resize(static_cast<std::size_t>(early));
    Plane3 emission;
    if (emissionNeeded)
        emitFrame(linear, context, frame, picture, look, emission, abort, threads, spent.data(),
                  early, look.boundary);
    checkAbort(abort);

    GlowLayers layers;
    if (glowOn) {
        blurGlow(emission, plan, look, abort, layers, threads, std::move(spent), early);
        prepareBands(plan, frame, window, abort, layers, threads);
    }
    checkAbort(abort);

    CompositeInputs in;
    in.source = source;
    in.frame = frame;
    in.picture = picture;
    in.window = window;
    in.linear = linear;
    in.context = &context;
    in.emission = emissionNeeded ? &emission : nullptr;
    in.glow = &layers;
    in.plan = &plan;
    in.look = &look;
    compositeWindow(in, result.data(), abort, threads);
    checkAbort(abort);
}

// Copies the finished window into the output image: one row pass without abort checks, so
// that nothing can stop it half way. Its only possible failure is a worker that cannot be
// started (after the started ones have been joined); the whole window is then copied again on
// the calling thread, so the output always receives every row of the finished window.
void writeOut(Image const& output, Rect const& window, PixelBuffer const& result,
              RenderThreads threads) noexcept {
    auto const w = static_cast<std::size_t>(width(window));
    auto const rows = static_cast<int>(height(window));
    auto const copyRow = [&](int r) {
        std::memcpy(pixelAddress(output, window.x1, window.y1 + r),
                    result.data() + static_cast<std::size_t>(r) * w, w * sizeof(Pixel));
    };
    try {
        runRowPass(rows, copyRow, {}, threads);
    } catch (...) {
        for (int r = 0; r < rows; ++r)
            copyRow(r);
    }
}

// The render on `passThreads`: every row pass runs on one crew of workers, started by the first
// parallel pass and joined before this returns or throws.
void render(Image const& source, Image const& output, Rect window, Geometry const& geometry,
            Params params, std::function<bool()> const& abort, PassThreads const& passThreads,
            SimdLevel level) {
    validate(source);
    validate(output);
    if (source.components != 4 || output.components != 4)
        throw std::invalid_argument("Source and output must be float RGBA");
    params = sanitize(params);
    checkAbort(abort);

    Rect const clipped = clipTo(window, output.bounds);
    if (isEmpty(clipped)) return;
    if (width(clipped) * height(clipped) > renderPixelBudget)
        throw std::runtime_error("Render window exceeds the development memory budget");

    WorkerCrew crew(passThreads);
    PassThreads const onCrew{passThreads.hardwareConcurrency, passThreads.startWorker, &crew};
    RenderThreads const threads{&onCrew, level};
    PixelBuffer result(pixelCount(clipped));
    // The copy path takes exactly the identity sets: Result or Compare with a zero mix, or
    // with neither strength nor grade. Every diagnostic view glows, whatever the mix.
    if (isIdentity(params))
        copySource(source, clipped, result.data(), abort);
    else
        renderGlow(source, clipped, geometry, params, abort, threads, result);
    writeOut(output, clipped, result, threads);
}

} // namespace

void renderCPU(Image const& source, Image const& output, Rect window, Geometry geometry,
               Params params, std::function<bool()> abort) {
    render(source, output, window, geometry, params, abort,
           PassThreads{std::thread::hardware_concurrency(), {}}, processSimdLevel());
}

void renderCPU(Image const& source, Image const& output, Rect window, Geometry geometry,
               Params params, std::function<bool()> abort, PassThreads const& threads) {
    render(source, output, window, geometry, params, abort, threads, processSimdLevel());
}

void renderCPU(Image const& source, Image const& output, Rect window, Geometry geometry,
               Params params, std::function<bool()> abort, PassThreads const& threads,
               SimdLevel level) {
    render(source, output, window, geometry, params, abort, threads, usableSimdLevel(level));
}

} // namespace corvane
