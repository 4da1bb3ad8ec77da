#pragma once

/* The C interface between the program and colour plug-ins, usable from C and
 * C++ plug-ins alike.
 *
 * A colour plug-in is a shared library in one of the plug-in folders. It
 * exports kvColourPluginDefine and kvColourPluginLookup (and, if it wants,
 * the optional entry points below); inside Define it builds its LUT with the
 * host functions and returns it. The program owns every LUT from then on and
 * calls the entry points with copies of it.
 *
 * Host functions check what they are given: a null LUT, an index that is not
 * below the count given to kvColourPluginCreate (negative ones included), a
 * component the parameter does not have, a kind outside 1..7 or a kind the
 * call does not serve is refused (false, 0, an empty text or no effect). Null
 * texts count as empty texts. Texts are copied; the plug-in keeps its own.
 */

#include <stddef.h>

#ifdef __cplusplus
class PluginColourLUT;
typedef PluginColourLUT KvColourPluginLUT;
typedef bool KvBool;
#define KV_COLOUR_PLUGIN_C extern "C"
#else
typedef struct PluginColourLUT KvColourPluginLUT;
typedef _Bool KvBool;
#define KV_COLOUR_PLUGIN_C
#endif

#define KV_COLOUR_PLUGIN_EXPORT __attribute__((visibility("default")))

/* Parameter kinds. Toggle, integer, float, colour and enumeration are read
 * and written as float components (a colour has three); strings and file
 * names only as texts. */
enum
{
    KV_PARAM_TOGGLE = 1,
    KV_PARAM_INT = 2,
    KV_PARAM_FLOAT = 3,
    KV_PARAM_STRING = 4,
    KV_PARAM_FILENAME = 5,
    KV_PARAM_RGB = 6,
    KV_PARAM_ENUM = 7
};

/* Limit modes of kvColourPluginSetParamLimits; any other value means none. */
enum
{
    KV_LIMIT_NONE = 0,
    KV_LIMIT_MIN = 1,
    KV_LIMIT_MAX = 2,
    KV_LIMIT_BOTH = 3
};

/* Entry points a plug-in exports (the first two are required). */
typedef KvColourPluginLUT* (*KvColourPluginDefineFn)(void);
typedef void (*KvColourPluginLookupFn)(KvColourPluginLUT* lut, float* red, float* green, float* blue);
typedef void (*KvColourPluginParamsChangedFn)(KvColourPluginLUT* lut, int count, const int* indices);
typedef int (*KvColourPluginHasEffectFn)(KvColourPluginLUT* lut);
typedef void* (*KvColourPluginCopyUserDataFn)(const KvColourPluginLUT* source, void* sourceUserData);
typedef void (*KvColourPluginDeleteUserDataFn)(KvColourPluginLUT* lut, void* userData);

/* The program's heap, shared with plug-ins. */
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT void* kvMalloc(size_t size);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT void* kvRealloc(void* pointer, size_t size);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT void kvFree(void* pointer);

/* Null for a null or empty name, a negative count or no memory. */
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT KvColourPluginLUT* kvColourPluginCreate(const char* name, int numGroups,
                                                                                  int numParams);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT KvBool kvColourPluginParamGroupDefine(KvColourPluginLUT* lut, int index,
                                                                                const char* name, const char* label);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT KvBool kvColourPluginParamDefine(KvColourPluginLUT* lut, int index,
                                                                           int group, const char* name,
                                                                           const char* label, int kind);
/* False also for a negative count, or a null list with a positive count. */
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT KvBool kvColourPluginEnumParamDefine(KvColourPluginLUT* lut, int index,
                                                                               int group, const char* name,
                                                                               const char* label, int count,
                                                                               const char** items);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT KvBool kvColourPluginSetParamLimits(KvColourPluginLUT* lut, int index,
                                                                              float min, float max, int mode);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT KvBool kvColourPluginSetDefaultParamValue(KvColourPluginLUT* lut, int index,
                                                                                    float value);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT KvBool kvColourPluginSetDefaultParamComponentValue(KvColourPluginLUT* lut,
                                                                                             int index, int component,
                                                                                             float value);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT void kvColourPluginSetDefaultParamStringValue(KvColourPluginLUT* lut,
                                                                                        int index, const char* text);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT void kvColourPluginSetParamRowColumnHint(KvColourPluginLUT* lut, int index,
                                                                                   int row, int column);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT void kvColourPluginSetParamValue(KvColourPluginLUT* lut, int index,
                                                                           float value);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT void kvColourPluginSetParamComponentValue(KvColourPluginLUT* lut, int index,
                                                                                    int component, float value);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT void kvColourPluginSetParamStringValue(KvColourPluginLUT* lut, int index,
                                                                                 const char* text);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT float kvColourPluginGetParamValue(KvColourPluginLUT* lut, int index);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT float kvColourPluginGetParamComponentValue(KvColourPluginLUT* lut, int index,
                                                                                     int component);
/* Always a new text from kvMalloc (empty when there is none, null only when
 * memory runs out); the plug-in frees it with kvFree. */
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT char* kvColourPluginGetParamStringValue(KvColourPluginLUT* lut, int index);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT void kvColourPluginSetUserData(KvColourPluginLUT* lut, void* data);
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT void* kvColourPluginGetUserData(KvColourPluginLUT* lut);

#ifdef __cplusplus
// The number of host functions above. The plug-in loader calls it so that
// linking the loader into a program always brings the host functions along
// (static libraries drop objects nothing refers to), and with ENABLE_EXPORTS
// the program then exports them to the plug-ins it loads.
int kvColourPluginHostFunctionCount();
#endif
