// The records of the binary interface keep their published sizes: a missing or extra member
// changes the size. (Member order is fixed by the host's suites, which assign members by name
// in declaration order.)
#include <gtest/gtest.h>

#include "ofx/core.h"
#include "ofx/image_effect.h"
#include "ofx/message.h"
#include "ofx/param.h"
#include "ofx/property.h"

namespace {

TEST(OfxAbi, RecordSizes) {
    EXPECT_EQ(sizeof(OfxHost), 16u);
    EXPECT_EQ(sizeof(OfxPlugin), 48u);
    EXPECT_EQ(sizeof(OfxPropertySuiteV1), 18u * 8u);
    EXPECT_EQ(sizeof(OfxImageEffectSuiteV1), 13u * 8u);
    EXPECT_EQ(sizeof(OfxParameterSuiteV1), 18u * 8u);
    EXPECT_EQ(sizeof(OfxMessageSuiteV2), 3u * 8u);
}

TEST(OfxAbi, PlainTypes) {
    EXPECT_EQ(sizeof(OfxStatus), sizeof(int));
    EXPECT_EQ(sizeof(OfxTime), sizeof(double));
    EXPECT_EQ(sizeof(OfxRectI), 4 * sizeof(int));
    EXPECT_EQ(sizeof(OfxRectD), 4 * sizeof(double));
    EXPECT_EQ(sizeof(OfxPointD), 2 * sizeof(double));
    EXPECT_EQ(sizeof(OfxRangeD), 2 * sizeof(double));
}

TEST(OfxAbi, PluginRecordOffsets) {
    // The two unsigned versions share one 8-byte slot after the identifier.
    EXPECT_EQ(offsetof(OfxPlugin, pluginApi), 0u);
    EXPECT_EQ(offsetof(OfxPlugin, apiVersion), 8u);
    EXPECT_EQ(offsetof(OfxPlugin, pluginIdentifier), 16u);
    EXPECT_EQ(offsetof(OfxPlugin, pluginVersionMajor), 24u);
    EXPECT_EQ(offsetof(OfxPlugin, pluginVersionMinor), 28u);
    EXPECT_EQ(offsetof(OfxPlugin, setHost), 32u);
    EXPECT_EQ(offsetof(OfxPlugin, mainEntry), 40u);
}

TEST(OfxAbi, StatusCodes) {
    const int codes[] = {kOfxStatOK,
                         kOfxStatFailed,
                         kOfxStatErrFatal,
                         kOfxStatErrUnknown,
                         kOfxStatErrMissingHostFeature,
                         kOfxStatErrUnsupported,
                         kOfxStatErrExists,
                         kOfxStatErrFormat,
                         kOfxStatErrMemory,
                         kOfxStatErrBadHandle,
                         kOfxStatErrBadIndex,
                         kOfxStatErrValue,
                         kOfxStatReplyYes,
                         kOfxStatReplyNo,
                         kOfxStatReplyDefault,
                         kOfxStatErrUnlicensed};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(codes[i], i);
    EXPECT_EQ(kOfxStatErrImageFormat, 1000);
}

} // namespace
