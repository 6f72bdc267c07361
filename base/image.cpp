/*
 * Tests a float image view in one ordered chain of checks, where later arithmetic relies on
 * earlier ones, and turns any failure into the same exception.
 */
#include "base/image.h"

#include <limits>
#include <stdexcept>

namespace corvane {

void validate(Image const& image) {
    constexpr std::int64_t maxExtent = 32768;
    std::int64_t const w = width(image.bounds);
    std::int64_t const h = height(image.bounds);
    bool const ok = [&] {
        if (image.data == nullptr) return false;
        if (w <= 0) return false;
        if (h <= 0) return false;
        if (w > maxExtent) return false;
        if (h > maxExtent) return false;
        if (image.components != 4 && image.components != 1) return false;
        // This value has no positive counterpart, so negating it below would overflow.
        if (image.rowBytes == std::numeric_limits<std::int64_t>::min()) return false;
        auto const magnitude =
            static_cast<std::uint64_t>(image.rowBytes < 0 ? -image.rowBytes : image.rowBytes);
        // Both factors are already known positive and small, so nothing wraps: 1920 RGBA pixels
        // need 1920 * 4 * 4 = 30720 bytes.
        auto const rowSize = static_cast<std::uint64_t>(w) *
                             static_cast<std::uint64_t>(image.components) * sizeof(float);
        if (magnitude < rowSize) return false;
        return image.rowBytes % 4 == 0;
    }();
    if (!ok) throw std::invalid_argument("Unsupported or invalid float image layout");
}

} // namespace corvane
