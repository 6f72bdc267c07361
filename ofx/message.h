/* The message suite, "OfxMessageSuite" version 2: a message shown to the user once, and a
 * persistent message that stays on the effect until cleared. Version 1 is the first member
 * alone. The format and its arguments follow printf. */
#ifndef CORVANE_OFX_MESSAGE_H
#define CORVANE_OFX_MESSAGE_H

#include "ofx/core.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OfxMessageSuiteV2 {
    OfxStatus (*message)(void* handle, const char* messageType, const char* messageId,
                         const char* format, ...);
    OfxStatus (*setPersistentMessage)(void* handle, const char* messageType, const char* messageId,
                                      const char* format, ...);
    OfxStatus (*clearPersistentMessage)(void* handle);
} OfxMessageSuiteV2;

#ifdef __cplusplus
}
#endif

#endif
