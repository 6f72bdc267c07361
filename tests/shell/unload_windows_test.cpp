// The working memory a render leaves cached in the Win64 bundle is given back to the system when
// the host closes the bundle, and the bundle is then out of the process.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "process_facts.h"
#include "render_fixture.h"

namespace {

using corvane::host::ImageLayout;
using corvane::test::RenderTest;

// Bytes of this process's committed private allocations that start on a 2 MiB boundary and are
// whole 2 MiB pages long: the page cache's large blocks (heap blocks have other sizes).
std::size_t largeBlockBytes() {
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    std::size_t total = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<char*>(region.BaseAddress) + region.RegionSize) {
        auto const base = reinterpret_cast<std::uintptr_t>(region.BaseAddress);
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE &&
            region.BaseAddress == region.AllocationBase && base % huge == 0 &&
            region.RegionSize % huge == 0)
            total += region.RegionSize;
        if (base + region.RegionSize < base) break;
    }
    return total;
}

class Unload : public RenderTest {};

TEST_F(Unload, ClosingTheBundleReleasesTheCachedWorkingMemory) {
    ImageLayout layout;
    layout.bounds = OfxRectI{0, 0, 1280, 720};
    lendSource(layout);
    lendOutput(layout);
    source().regionOfDefinition = OfxRectD{0.0, 0.0, 1280.0, 720.0};
    arguments.window = layout.bounds;

    std::size_t const before = largeBlockBytes();
    ASSERT_EQ(renderFrame(), kOfxStatOK);
    ASSERT_EQ(renderFrame(), kOfxStatOK);
    std::size_t const cached = largeBlockBytes();
    // At least the 1280 x 720 pixels of the result buffer stay cached between renders.
    EXPECT_GE(cached - before, std::size_t{1280} * 720 * 16);

    ASSERT_EQ(plugin.destroyInstance(*effect), kOfxStatOK);
    effect = nullptr;
    ASSERT_EQ(plugin.unload(), kOfxStatOK);
    bundle.close();
    EXPECT_FALSE(corvane::test::libraryLoaded(CORVANE_BUNDLE_PATH));
    EXPECT_EQ(largeBlockBytes(), before);
}

} // namespace
