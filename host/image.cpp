#include "host/image.h"

#include <algorithm>
#include <set>

namespace corvane::host {

namespace {

// Every live ClipImage, so that clipReleaseImage can find the lender of an image.
std::mutex registryMutex;
std::set<ClipImage*>& registry() {
    static std::set<ClipImage*> images;
    return images;
}

std::size_t extent(int from, int to) {
    return to > from ? static_cast<std::size_t>(static_cast<long long>(to) - from) : 0;
}

} // namespace

ClipImage::ClipImage(Host& host, ImageLayout layout)
    : ClipImage(host, std::move(layout), nullptr) {}

ClipImage::ClipImage(Host& host, ImageLayout layout, float* pixels)
    : host_(host), layout_(std::move(layout)), properties_(host) {
    const std::size_t columns = extent(layout_.bounds.x1, layout_.bounds.x2);
    const std::size_t rows = extent(layout_.bounds.y1, layout_.bounds.y2);
    rowStride_ =
        columns * static_cast<std::size_t>(std::max(layout_.floatsPerPixel, 0)) * sizeof(float) +
        static_cast<std::size_t>(std::max(layout_.padding, 0));
    size_ = rows * rowStride_;
    if (pixels) {
        // The lent memory starts at the lowest row in memory: the first row, or the last one
        // for a top-down layout.
        std::byte* const first = reinterpret_cast<std::byte*>(pixels);
        base_ = layout_.topDown && rows > 0
                    ? first - static_cast<std::ptrdiff_t>((rows - 1) * rowStride_)
                    : first;
    } else {
        memory_.assign(size_, std::byte{0});
        base_ = memory_.data();
    }

    PropertySet& p = properties_;
    p.declare("OfxPropType", "OfxTypeImage");
    p.declare("OfxImageEffectPropPixelDepth", layout_.depth.c_str());
    p.declare("OfxImageEffectPropComponents", layout_.components.c_str());
    p.declare("OfxImagePropField", layout_.field.c_str());
    p.declare("OfxImageEffectPropPreMultiplication", layout_.premultiplication.c_str());
    p.declare("OfxImagePropPixelAspectRatio", layout_.pixelAspect);
    p.declare("OfxImageEffectPropRenderScale", PropertySet::Value{std::vector<double>{1.0, 1.0}});
    p.declare("OfxImagePropData", static_cast<void*>(data()));
    p.declare("OfxImagePropRowBytes", static_cast<int>(rowBytes()));
    const OfxRectI& b = layout_.bounds;
    p.declare("OfxImagePropBounds", PropertySet::Value{std::vector<int>{b.x1, b.y1, b.x2, b.y2}});
    if (layout_.regionOfDefinition) {
        const OfxRectI& r = *layout_.regionOfDefinition;
        p.declare("OfxImagePropRegionOfDefinition",
                  PropertySet::Value{std::vector<int>{r.x1, r.y1, r.x2, r.y2}});
    }
    p.declare("OfxImagePropUniqueIdentifier", "corvane.host.image");

    std::lock_guard lock(registryMutex);
    registry().insert(this);
}

ClipImage::~ClipImage() {
    std::lock_guard lock(registryMutex);
    registry().erase(this);
}

float* ClipImage::data() noexcept {
    if (size_ == 0 || !base_) return nullptr;
    const std::size_t rows = size_ / rowStride_;
    const std::size_t first = layout_.topDown ? (rows - 1) * rowStride_ : 0;
    return reinterpret_cast<float*>(base_ + first);
}

std::ptrdiff_t ClipImage::rowBytes() const noexcept {
    const auto stride = static_cast<std::ptrdiff_t>(rowStride_);
    return layout_.topDown ? -stride : stride;
}

float* ClipImage::pixel(int x, int y) noexcept {
    const std::ptrdiff_t offset =
        (static_cast<std::ptrdiff_t>(y) - layout_.bounds.y1) * rowBytes() +
        (static_cast<std::ptrdiff_t>(x) - layout_.bounds.x1) * layout_.floatsPerPixel *
            static_cast<std::ptrdiff_t>(sizeof(float));
    return reinterpret_cast<float*>(reinterpret_cast<std::byte*>(data()) + offset);
}

const float* ClipImage::pixel(int x, int y) const noexcept {
    return const_cast<ClipImage*>(this)->pixel(x, y);
}

std::vector<std::byte> ClipImage::memory() const {
    return std::vector<std::byte>(base_, base_ + size_);
}

int ClipImage::lent() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(loans_.size());
}

int ClipImage::released() const {
    std::lock_guard lock(mutex_);
    return released_;
}

std::vector<double> ClipImage::times() const {
    std::lock_guard lock(mutex_);
    return times_;
}

std::vector<OfxPropertySetHandle> ClipImage::handles() const {
    std::lock_guard lock(mutex_);
    std::vector<OfxPropertySetHandle> all;
    for (const Loan& loan : loans_)
        all.push_back(loan.image->handle());
    return all;
}

OfxPropertySetHandle ClipImage::lend(double time) {
    auto image = std::make_unique<PropertySet>(host_);
    image->copyFrom(properties_);
    const OfxPropertySetHandle handle = image->handle();
    std::lock_guard lock(mutex_);
    loans_.push_back(Loan{std::move(image), false});
    times_.push_back(time);
    return handle;
}

bool ClipImage::takeBack(const PropertySet* image) {
    std::lock_guard lock(mutex_);
    for (Loan& loan : loans_) {
        if (loan.image.get() != image) continue;
        if (loan.returned) return false;
        loan.returned = true;
        ++released_;
        return true;
    }
    return false;
}

OfxStatus releaseImage(const PropertySet* image) {
    std::lock_guard lock(registryMutex);
    for (ClipImage* lender : registry())
        if (lender->takeBack(image)) return kOfxStatOK;
    return kOfxStatErrBadHandle;
}

} // namespace corvane::host
