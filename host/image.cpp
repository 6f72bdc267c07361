/*
 * Lends pictures to a plug-in and tracks their return. A ClipImage lays out its own fenced memory
 * or adopts the caller's, describes it in a template property set, and enters itself in a
 * process-wide registry. lend fills a new set from the template and keeps it as a loan;
 * releaseImage walks the registry until one ClipImage's takeBack recognises the pointer. The
 * registry has its own mutex, and each ClipImage has another for its loans, times and release
 * count.
 */
#include "host/image.h"

#include <algorithm>
#include <set>

namespace corvane::host {

namespace {

// Every live ClipImage, so that clipReleaseImage can find the lender of an image.
std::mutex registryMutex;
// Callers must hold registryMutex for as long as they use the returned set.
std::set<ClipImage*>& registry() {
    static std::set<ClipImage*> images;
    return images;
}

// Empty or reversed ranges give 0. Widening before the subtraction avoids int overflow for
// far-apart bounds; from -3 to 5 gives 8.
std::size_t extent(int from, int to) {
    return to > from ? static_cast<std::size_t>(static_cast<long long>(to) - from) : 0;
}

} // namespace

ClipImage::ClipImage(Host& host, ImageLayout layout)
    : ClipImage(host, std::move(layout), nullptr) {}

ClipImage::ClipImage(Host& host, ImageLayout layout, float* pixels)
    : host_(host), layout_(std::move(layout)), properties_(host) {
    const std::size_t columns = extent(layout_.bounds.x1, layout_.bounds.x2);
    rows_ = extent(layout_.bounds.y1, layout_.bounds.y2);
    // Lent memory is the caller's: it has no fence of canaries.
    guard_ = pixels ? 0 : static_cast<std::size_t>(std::max(layout_.canary, 0));
    pixelBytes_ = static_cast<std::size_t>(std::max(layout_.floatsPerPixel, 0)) * sizeof(float);
    rowPixels_ = columns * pixelBytes_;
    // With 4 columns, 3 rows, 4 floats per pixel, canary 1 and padding 8, a pixel takes 16 bytes,
    // a row (4 + 2) * 16 + 8 = 104, and the whole memory (3 + 2) * 104 = 520.
    rowStride_ = (columns + 2 * guard_) * pixelBytes_ +
                 static_cast<std::size_t>(std::max(layout_.padding, 0));
    size_ = rows_ > 0 && rowStride_ > 0 ? (rows_ + 2 * guard_) * rowStride_ : 0;
    if (pixels) {
        // The lent memory starts at the lowest row in memory: the first row, or the last one
        // for a top-down layout.
        std::byte* const first = reinterpret_cast<std::byte*>(pixels);
        // data() adds the same distance back, so it returns `pixels` itself. For 3 top-down rows
        // of 64 bytes, base_ lies 128 bytes below `pixels`.
        base_ = layout_.topDown && rows_ > 0
                    ? first - static_cast<std::ptrdiff_t>((rows_ - 1) * rowStride_)
                    : first;
    } else if (size_ > 0) {
        // Everything is filled with the fence byte first and only the pixels are then zeroed,
        // which leaves the canaries and the padding marked.
        const std::byte fence = guard_ > 0 ? canaryByte : std::byte{0};
        memory_.assign(size_, fence);
        for (std::size_t row = 0; row < rows_; ++row)
            std::fill_n(memory_.begin() + static_cast<std::ptrdiff_t>((guard_ + row) * rowStride_ +
                                                                      guard_ * pixelBytes_),
                        rowPixels_, std::byte{0});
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
    // data() and rowBytes() read base_, size_ and rowStride_, so these must be final before the
    // properties are declared.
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

    // Registering comes last, so releaseImage on another thread never meets a half-built
    // ClipImage.
    std::lock_guard lock(registryMutex);
    registry().insert(this);
}

// Waits for a running releaseImage and leaves the registry before the members go. The lent
// property sets die with the loans, so their handles end here too.
ClipImage::~ClipImage() {
    std::lock_guard lock(registryMutex);
    registry().erase(this);
}

float* ClipImage::data() noexcept {
    if (size_ == 0 || !base_) return nullptr;
    // Row y1 is the lowest stored row, or the highest one when top-down. In the 520-byte example
    // above, data() lies at byte 104 + 16 = 120, or at 3 * 104 + 16 = 328 when top-down.
    const std::size_t row = guard_ + (layout_.topDown ? rows_ - 1 : 0);
    return reinterpret_cast<float*>(base_ + row * rowStride_ + guard_ * pixelBytes_);
}

std::ptrdiff_t ClipImage::rowBytes() const noexcept {
    const auto stride = static_cast<std::ptrdiff_t>(rowStride_);
    return layout_.topDown ? -stride : stride;
}

float* ClipImage::pixel(int x, int y) noexcept {
    // The arithmetic is signed because rowBytes() is negative for top-down layouts. With 64-byte
    // rows of 4-float pixels, one row up and two pixels right is 64 + 32 = 96 bytes, or -64 + 32 =
    // -32 when top-down.
    const std::ptrdiff_t offset =
        (static_cast<std::ptrdiff_t>(y) - layout_.bounds.y1) * rowBytes() +
        (static_cast<std::ptrdiff_t>(x) - layout_.bounds.x1) * layout_.floatsPerPixel *
            static_cast<std::ptrdiff_t>(sizeof(float));
    return reinterpret_cast<float*>(reinterpret_cast<std::byte*>(data()) + offset);
}

const float* ClipImage::pixel(int x, int y) const noexcept {
    return const_cast<ClipImage*>(this)->pixel(x, y);
}

// Covers whole strides, so lent memory must also hold the padding after its last row.
std::vector<std::byte> ClipImage::memory() const {
    return std::vector<std::byte>(base_, base_ + size_);
}

bool ClipImage::canariesIntact() const {
    if (guard_ == 0) return true;
    for (std::size_t i = 0; i < size_; ++i) {
        // Splits the byte index into a row and a byte column. In the 520-byte example, byte 120 is
        // row 1, column 16, the first pixel byte; byte 184 is column 80, in the right-hand canary.
        const std::size_t row = i / rowStride_;
        const std::size_t column = i % rowStride_;
        const bool pixel = row >= guard_ && row < guard_ + rows_ &&
                           column >= guard_ * pixelBytes_ &&
                           column < guard_ * pixelBytes_ + rowPixels_;
        if (!pixel && base_[i] != canaryByte) return false;
    }
    return true;
}

// Loans stay in the list after their return, so this counts all fetches; lent() minus released()
// is what is still owed.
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

// The handle must be read before the set is moved into the loan. loans_ and times_ grow under the
// same lock, so equal indexes in handles() and times() belong to the same fetch.
OfxPropertySetHandle ClipImage::lend(double time) {
    auto image = std::make_unique<PropertySet>(host_);
    image->copyFrom(properties_);
    const OfxPropertySetHandle handle = image->handle();
    std::lock_guard lock(mutex_);
    loans_.push_back(Loan{std::move(image), false});
    times_.push_back(time);
    return handle;
}

// Compares addresses only. Returned sets are kept alive, so no later loan can reuse an address,
// and a second return of the same image is refused without being counted.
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
    // Holding the registry lock keeps each lender alive during takeBack. takeBack locks the
    // lender's own mutex inside this one, so code holding that mutex must not take registryMutex.
    std::lock_guard lock(registryMutex);
    for (ClipImage* lender : registry())
        if (lender->takeBack(image)) return kOfxStatOK;
    return kOfxStatErrBadHandle;
}

} // namespace corvane::host
