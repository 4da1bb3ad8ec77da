/* A colour plug-in for the plug-in tests, written in C against the host
 * interface alone. It grades with a gain (multiplied or added, by an
 * enumeration), an RGB offset, an inversion and a quantisation, keeps a note
 * in user data, and counts what the host asks of it so that the tests can see
 * every entry point and host function at work. Compile definitions make the
 * variants: no optional entry points, no lookup, an undefined parameter, a
 * define that gives nothing. */

#include "colour/ColourPluginHost.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#ifndef SAMPLE_TYPE_NAME
#define SAMPLE_TYPE_NAME "Sample Tint"
#endif

typedef struct SampleCounters
{
    int defines;
    int paramsChangedCalls;
    int lastCount;
    int lastIndices[8];
    int copies;
    int deletes;
    int liveUserData;
    int refusedCalls;
} SampleCounters;

typedef struct SampleData
{
    float scale;
    char* note;
} SampleData;

enum
{
    P_GAIN,
    P_INVERT,
    P_OFFSET,
    P_STEPS,
    P_MODE,
    P_NOTE,
    P_FILE,
    P_COUNT
};

static SampleCounters counters;

KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT SampleCounters* sampleColourPluginCounters(void)
{
    return &counters;
}

#ifndef SAMPLE_MINIMAL
static char* copyText(const char* text)
{
    size_t length = text ? strlen(text) : 0;
    char* copy = (char*)kvMalloc(length + 1);
    if (copy) {
        if (length)
            memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}
#endif

KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT KvColourPluginLUT* kvColourPluginDefine(void)
{
    KvColourPluginLUT* lut;
    SampleData* data;
    char name[16];
    const char* modes[3] = {"Multiply", "Add", "Screen"};

    counters.defines++;
#ifdef SAMPLE_WITHOUT_LOOKUP
    printf("define of a plug-in without lookup\n");
    fflush(stdout);
#endif
#ifdef SAMPLE_NULL_DEFINE
    return NULL;
#endif
    lut = kvColourPluginCreate(SAMPLE_TYPE_NAME, 2, P_COUNT);
    if (!lut)
        return NULL;

    /* The host copies texts: this buffer is overwritten straight away. */
    strcpy(name, "main");
    kvColourPluginParamGroupDefine(lut, 0, name, "Main");
    strcpy(name, "XXXX");
    kvColourPluginParamGroupDefine(lut, 1, "extra", "Extra");

    kvColourPluginParamDefine(lut, P_GAIN, 0, "gain", "Gain", KV_PARAM_FLOAT);
    kvColourPluginParamDefine(lut, P_INVERT, 0, "invert", "Invert", KV_PARAM_TOGGLE);
    kvColourPluginParamDefine(lut, P_OFFSET, 0, "offset", "Offset", KV_PARAM_RGB);
    kvColourPluginParamDefine(lut, P_STEPS, 1, "steps", "Steps", KV_PARAM_INT);
    kvColourPluginEnumParamDefine(lut, P_MODE, 1, "mode", "Mode", 3, modes);
#ifndef SAMPLE_UNDEFINED_PARAM
    kvColourPluginParamDefine(lut, P_NOTE, 1, "note", "Note", KV_PARAM_STRING);
#endif
    kvColourPluginParamDefine(lut, P_FILE, 1, "lutFile", "LUT File", KV_PARAM_FILENAME);

    /* Calls the host must refuse. */
    if (kvColourPluginParamDefine(lut, P_COUNT, 0, "beyond", "Beyond", KV_PARAM_FLOAT))
        counters.refusedCalls = -1000;
    if (kvColourPluginParamGroupDefine(lut, -1, "negative", "Negative"))
        counters.refusedCalls = -1000;
    if (!kvColourPluginSetParamLimits(lut, P_INVERT, 0.0f, 1.0f, KV_LIMIT_BOTH))
        counters.refusedCalls++;
    if (!kvColourPluginSetDefaultParamValue(lut, P_FILE, 1.0f))
        counters.refusedCalls++;

    kvColourPluginSetDefaultParamValue(lut, P_GAIN, 1.0f);
    kvColourPluginSetParamLimits(lut, P_GAIN, 0.0f, 4.0f, KV_LIMIT_BOTH);
    kvColourPluginSetDefaultParamComponentValue(lut, P_OFFSET, 0, 0.25f);
    kvColourPluginSetParamLimits(lut, P_STEPS, 0.0f, 100.0f, KV_LIMIT_MIN);
    kvColourPluginSetDefaultParamStringValue(lut, P_NOTE, "hello");
    kvColourPluginSetParamRowColumnHint(lut, P_OFFSET, 0, 1);

#ifdef SAMPLE_MINIMAL
    /* Never told to release it, so nothing of the heap. */
    {
        static SampleData fixed = {1.0f, NULL};
        data = &fixed;
    }
#else
    data = (SampleData*)kvMalloc(sizeof *data);
    if (data) {
        data->scale = 1.0f;
        data->note = copyText("hello");
        counters.liveUserData++;
    }
#endif
    kvColourPluginSetUserData(lut, data);
    return lut;
}

#ifndef SAMPLE_WITHOUT_LOOKUP
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT void kvColourPluginLookup(KvColourPluginLUT* lut, float* red, float* green,
                                                                    float* blue)
{
    float* colour[3];
    const float gain = kvColourPluginGetParamValue(lut, P_GAIN);
    const int invert = kvColourPluginGetParamValue(lut, P_INVERT) != 0.0f;
    const int steps = (int)kvColourPluginGetParamValue(lut, P_STEPS);
    const int mode = (int)kvColourPluginGetParamValue(lut, P_MODE);
    const SampleData* data = (const SampleData*)kvColourPluginGetUserData(lut);
    const float scale = data ? data->scale : 1.0f;
    int c;

    colour[0] = red;
    colour[1] = green;
    colour[2] = blue;
    for (c = 0; c < 3; ++c) {
        float x = *colour[c];
        x = (mode == 1 ? x + (gain - 1.0f) : x * gain) + kvColourPluginGetParamComponentValue(lut, P_OFFSET, c);
        if (invert)
            x = 1.0f - x;
        if (steps > 0)
            x = floorf(x * (float)steps + 0.5f) / (float)steps;
        *colour[c] = x * scale;
    }
}
#endif

#ifndef SAMPLE_MINIMAL
KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT void kvColourPluginParamsChanged(KvColourPluginLUT* lut, int count,
                                                                           const int* indices)
{
    SampleData* data = (SampleData*)kvColourPluginGetUserData(lut);
    int i;

    counters.paramsChangedCalls++;
    counters.lastCount = count;
    for (i = 0; i < count && i < 8; ++i)
        counters.lastIndices[i] = indices[i];
    for (i = 0; i < count; ++i) {
        if (indices[i] == P_NOTE && data) {
            /* The note also names the LUT file: "<note>.cube". */
            char* note = kvColourPluginGetParamStringValue(lut, P_NOTE);
            size_t length = note ? strlen(note) : 0;
            char* grown = (char*)kvRealloc(data->note, length + 6);
            if (grown) {
                memcpy(grown, note ? note : "", length);
                memcpy(grown + length, ".cube", 6);
                data->note = grown;
                kvColourPluginSetParamStringValue(lut, P_FILE, grown);
            }
            kvFree(note);
        } else if (indices[i] == P_STEPS) {
            if (kvColourPluginGetParamValue(lut, P_STEPS) > 64.0f)
                kvColourPluginSetParamValue(lut, P_STEPS, 64.0f);
        } else if (indices[i] == P_GAIN) {
            /* A strong gain lifts the blue offset. */
            if (kvColourPluginGetParamValue(lut, P_GAIN) > 2.0f)
                kvColourPluginSetParamComponentValue(lut, P_OFFSET, 2, 0.5f);
        }
    }
}

KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT int kvColourPluginHasEffect(KvColourPluginLUT* lut)
{
    int c;
    if (kvColourPluginGetParamValue(lut, P_GAIN) != 1.0f || kvColourPluginGetParamValue(lut, P_INVERT) != 0.0f
        || kvColourPluginGetParamValue(lut, P_STEPS) != 0.0f)
        return 1;
    for (c = 0; c < 3; ++c)
        if (kvColourPluginGetParamComponentValue(lut, P_OFFSET, c) != 0.0f)
            return 1;
    return 0;
}

KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT void* kvColourPluginCopyUserData(const KvColourPluginLUT* source,
                                                                           void* sourceUserData)
{
    const SampleData* from = (const SampleData*)sourceUserData;
    SampleData* copy = (SampleData*)kvMalloc(sizeof *copy);
    (void)source;
    if (!copy)
        return NULL;
    copy->scale = from->scale;
    copy->note = copyText(from->note);
    counters.copies++;
    counters.liveUserData++;
    return copy;
}

KV_COLOUR_PLUGIN_C KV_COLOUR_PLUGIN_EXPORT void kvColourPluginDeleteUserData(KvColourPluginLUT* lut, void* userData)
{
    SampleData* data = (SampleData*)userData;
    (void)lut;
    counters.deletes++;
    counters.liveUserData--;
    kvFree(data->note);
    kvFree(data);
}
#endif
