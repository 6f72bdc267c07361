// The working memory a render leaves cached in the bundle is given back to the system when the
// host closes the bundle, and closing it after renders is clean.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

#include "process_facts.h"
#include "render_fixture.h"

namespace {

using corvane::host::ImageLayout;
using corvane::test::RenderTest;

// Bytes of this process's mappings advised for transparent huge pages ("hg" among the VmFlags
// of /proc/self/smaps): the render's large working blocks, which nothing else here advises.
std::size_t hugeAdvisedBytes() {
    std::ifstream smaps("/proc/self/smaps");
    std::size_t total = 0;
    std::size_t size = 0;
    std::string line;
    while (std::getline(smaps, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "Size:") {
            fields >> size;
        } else if (key == "VmFlags:") {
            std::string flag;
            while (fields >> flag)
                if (flag == "hg") total += size * 1024;
        }
    }
    return total;
}

class Unload : public RenderTest {};

TEST_F(Unload, ClosingTheBundleUnmapsTheCachedWorkingMemory) {
    if (std::string(CORVANE_SANITIZER) == "address")
        GTEST_SKIP() << "AddressSanitizer builds cache no working memory";
    ImageLayout layout;
    layout.bounds = OfxRectI{0, 0, 1280, 720};
    lendSource(layout);
    lendOutput(layout);
    source().regionOfDefinition = OfxRectD{0.0, 0.0, 1280.0, 720.0};
    arguments.window = layout.bounds;

    std::size_t const before = hugeAdvisedBytes();
    ASSERT_EQ(renderFrame(), kOfxStatOK);
    ASSERT_EQ(renderFrame(), kOfxStatOK);
    std::size_t const cached = hugeAdvisedBytes();
    if (cached == before) GTEST_SKIP() << "this system keeps no huge-page advice";
    // At least the 1280 x 720 pixels of the result buffer stay cached between renders.
    EXPECT_GE(cached - before, std::size_t{1280} * 720 * 16);

    ASSERT_EQ(plugin.destroyInstance(*effect), kOfxStatOK);
    effect = nullptr;
    ASSERT_EQ(plugin.unload(), kOfxStatOK);
    bundle.close();
    EXPECT_FALSE(corvane::test::libraryLoaded(CORVANE_BUNDLE_PATH));
    EXPECT_EQ(hugeAdvisedBytes(), before);
}

} // namespace
