/* The OFX boundary: plain types, handles, the host and plug-in records, the main entry and the
 * status codes. C-compatible declarations of the published binary interface, written for this
 * project; member order fixes the layout, so every member is present even where unused. */
#ifndef CORVANE_OFX_CORE_H
#define CORVANE_OFX_CORE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef int OfxStatus;
typedef double OfxTime;

/* Handles: each a pointer to its own incomplete struct, so they never convert into each other. */
typedef struct OfxPropertySetStruct* OfxPropertySetHandle;
typedef struct OfxImageEffectStruct* OfxImageEffectHandle;
typedef struct OfxImageClipStruct* OfxImageClipHandle;
typedef struct OfxParamSetStruct* OfxParamSetHandle;
typedef struct OfxParamStruct* OfxParamHandle;
typedef struct OfxImageMemoryStruct* OfxImageMemoryHandle;

typedef struct OfxRectI {
    int x1, y1, x2, y2;
} OfxRectI;

typedef struct OfxRectD {
    double x1, y1, x2, y2;
} OfxRectD;

typedef struct OfxPointD {
    double x, y;
} OfxPointD;

typedef struct OfxRangeD {
    double min, max;
} OfxRangeD;

/* The main entry: one named action on a handle (null for load and unload) with its arguments. */
typedef OfxStatus(OfxPluginEntryPoint)(const char* action, const void* handle,
                                       OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs);

/* The host record handed to the plug-in: the host's own property set and the suite fetch, which
 * answers a suite record or null. */
typedef struct OfxHost {
    OfxPropertySetHandle host;
    const void* (*fetchSuite)(OfxPropertySetHandle host, const char* suiteName, int suiteVersion);
} OfxHost;

/* The plug-in record returned by OfxGetPlugin. */
typedef struct OfxPlugin {
    const char* pluginApi;
    int apiVersion;
    const char* pluginIdentifier;
    unsigned int pluginVersionMajor;
    unsigned int pluginVersionMinor;
    void (*setHost)(OfxHost* host);
    OfxPluginEntryPoint* mainEntry;
} OfxPlugin;

/* Status codes. */
#define kOfxStatOK 0
#define kOfxStatFailed 1
#define kOfxStatErrFatal 2
#define kOfxStatErrUnknown 3
#define kOfxStatErrMissingHostFeature 4
#define kOfxStatErrUnsupported 5
#define kOfxStatErrExists 6
#define kOfxStatErrFormat 7
#define kOfxStatErrMemory 8
#define kOfxStatErrBadHandle 9
#define kOfxStatErrBadIndex 10
#define kOfxStatErrValue 11
#define kOfxStatReplyYes 12
#define kOfxStatReplyNo 13
#define kOfxStatReplyDefault 14
#define kOfxStatErrUnlicensed 15
#define kOfxStatErrImageFormat 1000

/* The two discovery functions every plug-in library exports with C linkage. */
OfxPlugin* OfxGetPlugin(int nth);
int OfxGetNumberOfPlugins(void);

#ifdef __cplusplus
}
#endif

#endif
