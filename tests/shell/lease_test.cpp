// Host image leases: what a lease exposes, checked directly on the shell library, and every
// refusal of a Source or Output image reached through a render of the real bundle, with its
// reply, its message, each lent image given back once and the output untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/image.h"
#include "render_fixture.h"
#include "shell/lease.h"
#include "shell/status_error.h"
#include "shell/suites.h"

namespace {

using corvane::host::ClipImage;
using corvane::host::Fault;
using corvane::host::Host;
using corvane::host::ImageLayout;
using corvane::shell::Lease;
using corvane::shell::StatusError;

// The shell library's own suite pointers aimed at a project host, so that leases can be made
// and inspected without the bundle.
class LeaseTest : public ::testing::Test {
protected:
    // Leases in these tests call the host through these two library globals, so both must point at
    // this host before the first Lease is made. The clip is declared unfielded because an image
    // with an empty field takes the clip's answer.
    void SetUp() override {
        corvane::shell::prop = &host.propertySuite();
        corvane::shell::effect = &host.imageEffectSuite();
        clip.properties().declare("OfxImageClipPropFieldOrder", "OfxFieldNone");
    }
    // The pointers are globals and outlive the fixture, while the host is a member that dies with
    // it. Left set, they would dangle into whatever test runs next in this process.
    void TearDown() override {
        corvane::shell::prop = nullptr;
        corvane::shell::effect = nullptr;
    }

    // The clip and the fixture share ownership, so a test can still read the image's lent and
    // released counts after its lease has ended. A second call replaces the image in both places,
    // so do not use a reference from an earlier call after it.
    ClipImage& lend(ImageLayout layout) {
        image = std::make_shared<ClipImage>(host, std::move(layout));
        clip.image = image;
        return *image;
    }
    static ImageLayout layoutOf(OfxRectI bounds) {
        ImageLayout layout;
        layout.bounds = bounds;
        return layout;
    }
    // Counts the recorded release calls for whichever image, since the host's call record was last
    // cleared. Tests that lend several images therefore compare against an earlier count instead
    // of expecting one.
    int releases() const {
        int n = 0;
        for (const auto& call : host.calls())
            n += call.function == "clipReleaseImage";
        return n;
    }

    // The host must stay declared before the clip and the image, which are built from it: members
    // are constructed in this order and destroyed in reverse.
    Host host;
    corvane::host::Clip clip{host, "Source"};
    std::shared_ptr<ClipImage> image;
};

// The inner block ends the lease before the call record is read, so the check covers the
// destructor as well as the constructor.
TEST_F(LeaseTest, ANullClipIsAnEmptyLeaseWithoutAnyHostCall) {
    {
        const Lease lease(nullptr, 0.0);
        EXPECT_EQ(lease.handle, nullptr);
        EXPECT_EQ(lease.image.data, nullptr);
        EXPECT_EQ(lease.image.components, 4);
        EXPECT_EQ(lease.image.rowBytes, 0);
        EXPECT_FALSE(lease.hasRegionOfDefinition);
    }
    EXPECT_TRUE(host.calls().empty());
}

// Nothing was lent, so the clip has no image to give. The lease turns that into an empty one
// instead of throwing, unlike the failures in the next test, and its end must not release
// anything.
TEST_F(LeaseTest, NoImageAtThisTimeIsAnEmptyLease) {
    {
        const Lease lease(clip.handle(), 2.0);
        EXPECT_EQ(lease.handle, nullptr);
        EXPECT_EQ(lease.image.data, nullptr);
        EXPECT_EQ(lease.image.bounds.x2, 0);
    }
    EXPECT_EQ(releases(), 0);
}

TEST_F(LeaseTest, FetchFailuresPassTheHostsStatusOn) {
    // With a real image in place, a failure can come only from the injected fault and not from an
    // image that is missing.
    lend(layoutOf({0, 0, 8, 8}));
    for (OfxStatus status : {kOfxStatErrMemory, kOfxStatErrBadHandle, kOfxStatErrUnknown}) {
        // Disarms the fault of the previous round, which could otherwise answer with the earlier
        // status.
        host.clearFaults();
        host.inject(Fault{"clipGetImage", "", status});
        try {
            const Lease lease(clip.handle(), 0.0);
            // Reached only if the constructor did not throw, which is the failure this test looks
            // for.
            ADD_FAILURE() << "accepted";
        } catch (StatusError const& e) {
            EXPECT_EQ(e.status, status);
        }
    }
    // Success without an image.
    host.clearFaults();
    // The fault answers OK without handing over an image. The lease must not take that for an
    // ordinary empty frame, so it reports a bad handle.
    host.inject(Fault{"clipGetImage", "", kOfxStatOK});
    try {
        const Lease lease(clip.handle(), 0.0);
        ADD_FAILURE() << "accepted";
    } catch (StatusError const& e) {
        EXPECT_EQ(e.status, kOfxStatErrBadHandle);
    }
    // A constructor that throws runs no destructor, and here no image was obtained either, so a
    // release would give back something never lent.
    EXPECT_EQ(image->lent(), 0);
    EXPECT_EQ(releases(), 0);
}

// The lease shows the host memory as it lies, whatever the row order and padding, and gives
// the image back once at the end.
TEST_F(LeaseTest, ExposesTheHostMemoryAndGivesItBackOnce) {
    struct Case {
        OfxRectI bounds;
        bool topDown;
        int padding;
    };
    // The cases mix both row orders with zero and nonzero padding, and put bounds at negative
    // origins and at both ends of the coordinate range, so an address computed from zero instead
    // of from the bounds would show.
    const Case cases[] = {
        {{0, 0, 8, 4}, false, 0},
        {{-5, 3, 7, 9}, true, 0},
        {{10, -20, 13, -2}, true, 48},
        {{-1000000, -1000000, -999990, -999996}, false, 8},
        {{999990, 999996, 1000000, 1000000}, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bounds.x1);
        ImageLayout layout = layoutOf(c.bounds);
        layout.topDown = c.topDown;
        layout.padding = c.padding;
        ClipImage& lent = lend(layout);
        // The call record keeps growing over the cases, so each one measures its own releases from
        // this starting count.
        const auto before = releases();
        {
            const Lease lease(clip.handle(), 0.0);
            ASSERT_NE(lease.handle, nullptr);
            EXPECT_EQ(lease.image.components, 4);
            EXPECT_EQ(lease.image.bounds.x1, c.bounds.x1);
            EXPECT_EQ(lease.image.bounds.y1, c.bounds.y1);
            EXPECT_EQ(lease.image.bounds.x2, c.bounds.x2);
            EXPECT_EQ(lease.image.bounds.y2, c.bounds.y2);
            // A pixel is four floats, 16 bytes. The bounds from 10 to 13 with 48 bytes of padding
            // give 3 * 16 + 48 = 96, reported as -96 because top-down rows lie at falling
            // addresses as y rises.
            const std::int64_t stride = (c.bounds.x2 - c.bounds.x1) * 16 + c.padding;
            EXPECT_EQ(lease.image.rowBytes, c.topDown ? -stride : stride);
            // The four corners are enough to pin the origin, the pixel step and the signed row
            // step. Upper bounds are exclusive, so the last pixel is at x2 - 1, y2 - 1.
            for (int y : {c.bounds.y1, c.bounds.y2 - 1})
                for (int x : {c.bounds.x1, c.bounds.x2 - 1})
                    EXPECT_EQ(corvane::pixelAddress(lease.image, x, y), lent.pixel(x, y));
            EXPECT_FALSE(lease.hasRegionOfDefinition);
            // While the lease lives the image must stay with it, since the plug-in still reads
            // that memory. The single release is expected only after the block closes.
            EXPECT_EQ(releases(), before);
        }
        EXPECT_EQ(lent.lent(), 1);
        EXPECT_EQ(lent.released(), 1);
        EXPECT_EQ(releases(), before + 1);
    }
}

TEST_F(LeaseTest, AcceptsTheLargestBoundsAndRowsStoredTopDown) {
    // The limits are inclusive: 32768 pixels on a side, and coordinates of exactly 1,000,000
    // either way. The refusal rows further down go one past each of them.
    const OfxRectI accepted[] = {
        {0, 0, 32768, 1}, {0, 0, 1, 32768}, {999990, 0, 1000000, 4}, {-1000000, 0, -999999, 1}};
    for (const OfxRectI& bounds : accepted) {
        SCOPED_TRACE(bounds.x2);
        ImageLayout layout = layoutOf(bounds);
        layout.topDown = true;
        lend(layout);
        const Lease lease(clip.handle(), 0.0);
        EXPECT_NE(lease.handle, nullptr);
        // For the row 32768 pixels wide this is -524288 bytes. No padding is set, so the step is
        // the pixels alone.
        EXPECT_EQ(lease.image.rowBytes, -std::int64_t{bounds.x2 - bounds.x1} * 16);
    }
}

TEST_F(LeaseTest, UnfieldedImagesAndTheClipsFieldOrder) {
    // An image that cannot answer its field counts as unfielded.
    lend(layoutOf({0, 0, 4, 4})).properties().remove("OfxImagePropField");
    // The temporary lease ends with this statement, so the image is already given back when the
    // next one is lent.
    EXPECT_NE(Lease(clip.handle(), 0.0).handle, nullptr);
    // An empty answer defers to the clip.
    lend(layoutOf({0, 0, 4, 4})).properties().declare("OfxImagePropField", "");
    // The clip's answer is the unfielded order declared in SetUp; without it this image would be
    // refused.
    EXPECT_NE(Lease(clip.handle(), 0.0).handle, nullptr);
    EXPECT_EQ(image->released(), 1);
}

TEST_F(LeaseTest, ThePixelRegionOfDefinition) {
    ImageLayout layout = layoutOf({0, 0, 8, 8});
    layout.regionOfDefinition = OfxRectI{-4, 2, 20, 30}; // need not lie inside the bounds
    lend(layout);
    {
        const Lease lease(clip.handle(), 0.0);
        ASSERT_TRUE(lease.hasRegionOfDefinition);
        EXPECT_EQ(lease.regionOfDefinition.x1, -4);
        EXPECT_EQ(lease.regionOfDefinition.y1, 2);
        EXPECT_EQ(lease.regionOfDefinition.x2, 20);
        EXPECT_EQ(lease.regionOfDefinition.y2, 30);
    }
    // A host that does not know or support the property reports no region.
    lend(layoutOf({0, 0, 8, 8}));
    EXPECT_FALSE(Lease(clip.handle(), 0.0).hasRegionOfDefinition);
    // The region is present again, so its absence from the next lease can come only from the
    // refused read.
    lend(layout);
    host.inject(Fault{"propGetIntN", "OfxImagePropRegionOfDefinition", kOfxStatErrUnsupported});
    // A named lease, because two of its members are checked. It ends before the fixture's TearDown
    // clears the suite pointers its release needs.
    const Lease unsupported(clip.handle(), 0.0);
    EXPECT_NE(unsupported.handle, nullptr);
    EXPECT_FALSE(unsupported.hasRegionOfDefinition);
}

// Every refusal of a lease inside a render: the reply, the message (if any), the images given back
// and the output untouched, for the Source and the Output image alike.
class LeaseRefusal : public corvane::test::RenderTest {
protected:
    // Changes the refused image's properties or arms host faults; the int is the ordinal of the
    // refused image's calls among the render's image calls.
    using Adjust = std::function<void(ClipImage&, Host&, int)>;
    // Either function may be null, and then that stage is skipped. A row whose fetch itself fails
    // sets the last member to 0, because the host never lent that image.
    struct Row {
        const char* label;
        std::function<void(ImageLayout&)> layout; // changes the lent image's shape
        Adjust adjust;                            // then its properties, or host faults
        OfxStatus reply;
        const char* message; // the persistent error, or null for none
        int lent = 1;        // images the host lends for the refused clip
    };

    // The order matters. The layout shapes the memory and so is changed before lending, properties
    // are changed on the finished image, and faults are armed last. One fixture serves all rows,
    // so faults, calls and the persistent message of the previous row are cleared first.
    void refuse(const Row& row, bool onOutput) {
        SCOPED_TRACE(std::string(row.label) + (onOutput ? " (Output)" : " (Source)"));
        host.clearFaults();
        host.clearCalls();
        host.clearPersistent(effect->handle());
        ImageLayout refused = sceneLayout();
        if (row.layout) row.layout(refused);
        lendSource(onOutput ? sceneLayout() : refused);
        lendOutput(onOutput ? refused : sceneLayout());
        ClipImage& target = onOutput ? *outputImage : *sourceImage;
        // A fault aimed at an image call hits the Output's call, the second, or the Source's.
        if (row.adjust) row.adjust(target, host, onOutput ? 2 : 1);
        // Copied just before the render, so a byte changed by a render that ends in a refusal
        // shows up in the comparison below.
        const std::vector<std::byte> outputBefore = outputImage->memory();

        EXPECT_EQ(renderFrame(), row.reply);
        const auto posted = persistentMessage();
        if (row.message) {
            ASSERT_TRUE(posted.has_value());
            EXPECT_EQ(posted->text, row.message);
            EXPECT_EQ(posted->type, "OfxMessageError");
            EXPECT_EQ(posted->id, "talvik.corvane.render");
        } else {
            EXPECT_FALSE(posted.has_value());
        }
        EXPECT_TRUE(host.messages().empty());
        EXPECT_TRUE(outputImage->memory() == outputBefore);
        // A refused Source means the Output is never fetched.
        EXPECT_EQ(outputImage->lent(), onOutput ? row.lent : 0);
        EXPECT_EQ(target.lent(), row.lent);
        // When the Output is refused the Source is already leased, so the failing render has to
        // give back both images.
        expectReturned();
    }

    // The lambda copies the pointers and not the text, so pass string literals or strings that
    // outlive the row.
    static Adjust property(const char* name, const char* value) {
        return [=](ClipImage& image, Host&, int) { image.properties().declare(name, value); };
    }
    // A removed property cannot be answered at all, which differs from an empty answer: for the
    // field, the first counts as unfielded and the second asks the clip.
    static Adjust without(const char* name) {
        return [=](ClipImage& image, Host&, int) { image.properties().remove(name); };
    }
    // The ordinal is known only when the row runs, so the fault is built then: 1 hits the Source's
    // call and 2 the Output's.
    static Adjust fault(const char* function, const char* name, OfxStatus status) {
        return [=](ClipImage&, Host& h, int nth) { h.inject(Fault{function, name, status, nth}); };
    }
    static std::function<void(ImageLayout&)> bounds(OfxRectI b) {
        return [=](ImageLayout& layout) { layout.bounds = b; };
    }
    static std::function<void(ImageLayout&)> region(OfxRectI r) {
        return [=](ImageLayout& layout) { layout.regionOfDefinition = r; };
    }
    // A layout can hold only four integers, so a region of the wrong count or type is declared
    // directly on the finished image.
    static Adjust regionValue(corvane::host::PropertySet::Value v) {
        return [=](ClipImage& image, Host&, int) {
            image.properties().declare("OfxImagePropRegionOfDefinition", v);
        };
    }
};

// These texts are compared in full with the posted message, so a change of wording in the plug-in
// has to be repeated here.
constexpr const char* deinterlace =
    "Deinterlace the source before processing; fielded frames are unsupported";
constexpr const char* layoutFault = "Unsupported or invalid float image layout";
constexpr const char* malformed =
    "Malformed image pixel region of definition: four integers required";
constexpr const char* beyond = "Image pixel region of definition exceeds supported coordinates";
constexpr const char* emptyRegion = "Image pixel region of definition is empty or reversed";

TEST_F(LeaseRefusal, EveryRowOfTheRefusalsForSourceAndOutput) {
    // Wrong formats and bad bounds reply a status without a message, while fields, memory layout
    // and malformed regions reply kOfxStatFailed with one. Each row should break a single rule:
    // bounds from 999991 to 1000001 are only 10 wide, so the coordinate limit alone can refuse
    // them.
    const Row rows[] = {
        {"8-bit", nullptr, property("OfxImageEffectPropPixelDepth", "OfxBitDepthByte"),
         kOfxStatErrImageFormat, nullptr},
        {"16-bit", nullptr, property("OfxImageEffectPropPixelDepth", "OfxBitDepthShort"),
         kOfxStatErrImageFormat, nullptr},
        {"half float", nullptr, property("OfxImageEffectPropPixelDepth", "OfxBitDepthHalf"),
         kOfxStatErrImageFormat, nullptr},
        {"depth unanswered", nullptr, without("OfxImageEffectPropPixelDepth"),
         kOfxStatErrImageFormat, nullptr},
        {"RGB", nullptr, property("OfxImageEffectPropComponents", "OfxImageComponentRGB"),
         kOfxStatErrImageFormat, nullptr},
        {"alpha only", nullptr, property("OfxImageEffectPropComponents", "OfxImageComponentAlpha"),
         kOfxStatErrImageFormat, nullptr},
        {"components unanswered", nullptr, without("OfxImageEffectPropComponents"),
         kOfxStatErrImageFormat, nullptr},
        {"both fields", nullptr, property("OfxImagePropField", "OfxFieldBoth"), kOfxStatFailed,
         deinterlace},
        {"lower field", nullptr, property("OfxImagePropField", "OfxFieldLower"), kOfxStatFailed,
         deinterlace},
        {"upper field", nullptr, property("OfxImagePropField", "OfxFieldUpper"), kOfxStatFailed,
         deinterlace},
        {"single field", nullptr, property("OfxImagePropField", "OfxFieldSingle"), kOfxStatFailed,
         deinterlace},
        {"doubled fields", nullptr, property("OfxImagePropField", "OfxFieldDoubled"),
         kOfxStatFailed, deinterlace},
        {"empty field, clip without a field order", nullptr, property("OfxImagePropField", ""),
         kOfxStatFailed, deinterlace},
        {"empty field, clip properties refused", nullptr,
         [](ClipImage& image, Host& h, int) {
             image.properties().declare("OfxImagePropField", "");
             // The empty field sends the lease to the clip's properties, where this fault waits.
             // The ordinal stays 1 for the Output too, because the intact Source image does not
             // ask its clip.
             h.inject(Fault{"clipGetPropertySet", "", kOfxStatErrMemory, 1});
         },
         kOfxStatErrMemory, nullptr},
        {"fetch refused", nullptr, fault("clipGetImage", "", kOfxStatErrMemory), kOfxStatErrMemory,
         nullptr, 0},
        {"fetch without an image", nullptr, fault("clipGetImage", "", kOfxStatOK),
         kOfxStatErrBadHandle, nullptr, 0},
        {"bounds unanswered", nullptr, without("OfxImagePropBounds"), kOfxStatErrUnknown, nullptr},
        {"bounds refused", nullptr, fault("propGetIntN", "OfxImagePropBounds", kOfxStatErrFatal),
         kOfxStatErrFatal, nullptr},
        {"wider than 32768", bounds({0, 0, 32769, 1}), nullptr, kOfxStatErrValue, nullptr},
        {"taller than 32768", bounds({0, 0, 1, 32769}), nullptr, kOfxStatErrValue, nullptr},
        {"zero width", bounds({5, 0, 5, 10}), nullptr, kOfxStatErrValue, nullptr},
        {"reversed height", bounds({0, 10, 4, 2}), nullptr, kOfxStatErrValue, nullptr},
        {"x2 beyond 1,000,000", bounds({999991, 0, 1000001, 4}), nullptr, kOfxStatErrValue,
         nullptr},
        {"x1 beyond -1,000,000", bounds({-1000001, 0, -999991, 4}), nullptr, kOfxStatErrValue,
         nullptr},
        {"y1 beyond -1,000,000", bounds({0, -1000001, 4, -999991}), nullptr, kOfxStatErrValue,
         nullptr},
        {"y2 beyond 1,000,000", bounds({0, 999991, 4, 1000001}), nullptr, kOfxStatErrValue,
         nullptr},
        {"no data", nullptr, without("OfxImagePropData"), kOfxStatFailed, layoutFault},
        {"no row bytes", nullptr, without("OfxImagePropRowBytes"), kOfxStatFailed, layoutFault},
        {"rows too short", nullptr,
         [](ClipImage& image, Host&, int) {
             // A full row of 48 pixels takes 768 bytes; 764 is one float short.
             image.properties().declare("OfxImagePropRowBytes", 48 * 16 - 4);
         },
         kOfxStatFailed, layoutFault},
        {"stride not a multiple of 4", nullptr,
         [](ClipImage& image, Host&, int) {
             // 770 bytes are enough for the row, so only the rule that the step must be a multiple
             // of four can refuse it.
             image.properties().declare("OfxImagePropRowBytes", 48 * 16 + 2);
         },
         kOfxStatFailed, layoutFault},
        {"region of two integers", nullptr,
         regionValue(corvane::host::PropertySet::Value{std::vector<int>{0, 0}}), kOfxStatFailed,
         malformed},
        {"region of doubles", nullptr,
         regionValue(corvane::host::PropertySet::Value{std::vector<double>{0, 0, 48, 32}}),
         kOfxStatFailed, malformed},
        {"region beyond -1,000,000", region({-1000001, 0, 48, 32}), nullptr, kOfxStatFailed,
         beyond},
        {"region beyond 1,000,000", region({0, 0, 48, 1000001}), nullptr, kOfxStatFailed, beyond},
        {"region zero", region({0, 0, 0, 0}), nullptr, kOfxStatFailed, emptyRegion},
        {"region reversed", region({48, 0, 0, 32}), nullptr, kOfxStatFailed, emptyRegion},
        {"region refused", region({0, 0, 48, 32}),
         fault("propGetIntN", "OfxImagePropRegionOfDefinition", kOfxStatErrMemory),
         kOfxStatErrMemory, nullptr},
    };
    for (const Row& row : rows) {
        refuse(row, false);
        refuse(row, true);
    }
}

// What a lease accepts renders: an empty field with the clip's "OfxFieldNone", an image without
// a field, and rows stored top-down.
TEST_F(LeaseRefusal, AcceptedImagesRender) {
    // Without this the first row would end in the deinterlace error, as the row for a clip without
    // a field order shows above.
    source().properties().declare("OfxImageClipPropFieldOrder", "OfxFieldNone");
    const Row rows[] = {
        {"empty field, unfielded clip", nullptr, property("OfxImagePropField", ""), kOfxStatOK,
         nullptr},
        {"field unanswered", nullptr, without("OfxImagePropField"), kOfxStatOK, nullptr},
        {"top-down rows", [](ImageLayout& l) { l.topDown = true; }, nullptr, kOfxStatOK, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        host.clearCalls();
        ImageLayout layout = sceneLayout();
        if (row.layout) row.layout(layout);
        lendSource(layout);
        lendOutput();
        if (row.adjust) row.adjust(*sourceImage, host, 1);
        EXPECT_EQ(renderFrame(), kOfxStatOK);
        // Only the Source varies between the rows, so all of them must produce the same frame,
        // byte for byte. Top-down rows would give a flipped picture here if the sign of the row
        // step were lost.
        EXPECT_TRUE(outputImage->memory() ==
                    expected(corvane::Params{}, corvane::test::RenderTest::sceneGeometry()));
        expectReturned();
    }
}

} // namespace
