/* The parameter suite, "OfxParameterSuite" version 1: parameter definition and lookup, values,
 * keyframes and edit brackets. The value functions are variadic: one pointer (getters) or one
 * value (setters) per component of the parameter's type. */
#ifndef CORVANE_OFX_PARAM_H
#define CORVANE_OFX_PARAM_H

#include "ofx/core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the table of function pointers through which a plug-in defines, finds, reads, writes
   and animates its parameters. Definition and lookup start from a parameter set handle; lookup
   yields the parameter handle that the value and keyframe calls take. Results come back through
   pointer arguments, while the return value carries only a status. Member order is part of the
   binary interface, so entries must not be moved or removed. */
typedef struct OfxParameterSuiteV1 {
    OfxStatus (*paramDefine)(OfxParamSetHandle paramSet, const char* paramType, const char* name,
                             OfxPropertySetHandle* properties);
    OfxStatus (*paramGetHandle)(OfxParamSetHandle paramSet, const char* name, OfxParamHandle* param,
                                OfxPropertySetHandle* properties);
    OfxStatus (*paramSetGetPropertySet)(OfxParamSetHandle paramSet,
                                        OfxPropertySetHandle* properties);
    OfxStatus (*paramGetPropertySet)(OfxParamHandle param, OfxPropertySetHandle* properties);
    /* The compiler can't check the variadic arguments, so pointer types and count must match the
       parameter exactly. */
    OfxStatus (*paramGetValue)(OfxParamHandle param, ...);
    OfxStatus (*paramGetValueAtTime)(OfxParamHandle param, OfxTime time, ...);
    OfxStatus (*paramGetDerivative)(OfxParamHandle param, OfxTime time, ...);
    OfxStatus (*paramGetIntegral)(OfxParamHandle param, OfxTime time1, OfxTime time2, ...);
    /* Default argument promotion applies: a float passed here arrives as a double. */
    OfxStatus (*paramSetValue)(OfxParamHandle param, ...);
    OfxStatus (*paramSetValueAtTime)(OfxParamHandle param, OfxTime time, ...);
    OfxStatus (*paramGetNumKeys)(OfxParamHandle param, unsigned int* count);
    /* The index is unsigned, while paramGetKeyIndex reports a signed one. */
    OfxStatus (*paramGetKeyTime)(OfxParamHandle param, unsigned int nthKey, OfxTime* time);
    OfxStatus (*paramGetKeyIndex)(OfxParamHandle param, OfxTime time, int direction, int* index);
    OfxStatus (*paramDeleteKey)(OfxParamHandle param, OfxTime time);
    OfxStatus (*paramDeleteAllKeys)(OfxParamHandle param);
    /* The destination comes first and the source second. */
    OfxStatus (*paramCopy)(OfxParamHandle paramTo, OfxParamHandle paramFrom, OfxTime dstOffset,
                           const OfxRangeD* frameRange);
    /* Pair each call with paramEditEnd on the same parameter set. */
    OfxStatus (*paramEditBegin)(OfxParamSetHandle paramSet, const char* name);
    OfxStatus (*paramEditEnd)(OfxParamSetHandle paramSet);
} OfxParameterSuiteV1;

#ifdef __cplusplus
}
#endif

#endif
