#include "colour/ColourPluginHost.h"

#include "colour/PluginColourLUT.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Every function takes the plug-in's word for nothing: the LUT may be null,
// indices and counts negative, texts null. PluginColourLUT checks indices,
// kinds and components; here null LUTs are turned away.

extern "C" {

void* kvMalloc(size_t size)
{
    return std::malloc(size);
}

void* kvRealloc(void* pointer, size_t size)
{
    return std::realloc(pointer, size);
}

void kvFree(void* pointer)
{
    std::free(pointer);
}

KvColourPluginLUT* kvColourPluginCreate(const char* name, int numGroups, int numParams)
{
    if (!name || !*name || numGroups < 0 || numParams < 0)
        return nullptr;
    try {
        return new PluginColourLUT(name, numGroups, numParams);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

KvBool kvColourPluginParamGroupDefine(KvColourPluginLUT* lut, int index, const char* name, const char* label)
{
    return lut && lut->defineGroup(index, name, label);
}

KvBool kvColourPluginParamDefine(KvColourPluginLUT* lut, int index, int group, const char* name, const char* label,
                                 int kind)
{
    return lut && lut->defineParam(index, group, name, label, kind);
}

KvBool kvColourPluginEnumParamDefine(KvColourPluginLUT* lut, int index, int group, const char* name,
                                     const char* label, int count, const char** items)
{
    return lut && lut->defineParam(index, group, name, label, PluginColourLUT::ENUM_, count, items);
}

KvBool kvColourPluginSetParamLimits(KvColourPluginLUT* lut, int index, float min, float max, int mode)
{
    return lut && lut->setParamLimits(index, min, max, mode);
}

KvBool kvColourPluginSetDefaultParamValue(KvColourPluginLUT* lut, int index, float value)
{
    return lut && lut->setDefaultParamValue(index, value);
}

KvBool kvColourPluginSetDefaultParamComponentValue(KvColourPluginLUT* lut, int index, int component, float value)
{
    return lut && lut->setDefaultParamComponentValue(index, component, value);
}

void kvColourPluginSetDefaultParamStringValue(KvColourPluginLUT* lut, int index, const char* text)
{
    if (lut)
        lut->setDefaultParamStringValue(index, text);
}

void kvColourPluginSetParamRowColumnHint(KvColourPluginLUT* lut, int index, int row, int column)
{
    if (lut)
        lut->setParamRowColumnHint(index, row, column);
}

void kvColourPluginSetParamValue(KvColourPluginLUT* lut, int index, float value)
{
    if (lut)
        lut->setParamValue(index, value);
}

void kvColourPluginSetParamComponentValue(KvColourPluginLUT* lut, int index, int component, float value)
{
    if (lut)
        lut->setParamComponentValue(index, component, value);
}

void kvColourPluginSetParamStringValue(KvColourPluginLUT* lut, int index, const char* text)
{
    if (lut)
        lut->setParamStringValue(index, text);
}

float kvColourPluginGetParamValue(KvColourPluginLUT* lut, int index)
{
    return lut ? lut->getParamValue(index) : 0.0f;
}

float kvColourPluginGetParamComponentValue(KvColourPluginLUT* lut, int index, int component)
{
    return lut ? lut->getParamComponentValue(index, component) : 0.0f;
}

char* kvColourPluginGetParamStringValue(KvColourPluginLUT* lut, int index)
{
    const std::string value = lut ? lut->getParamStringValue(index) : std::string();
    auto* copy = static_cast<char*>(kvMalloc(value.size() + 1));
    if (copy)
        std::memcpy(copy, value.c_str(), value.size() + 1);
    return copy;
}

void kvColourPluginSetUserData(KvColourPluginLUT* lut, void* data)
{
    if (lut)
        lut->setUserData(data);
}

void* kvColourPluginGetUserData(KvColourPluginLUT* lut)
{
    return lut ? lut->getUserData() : nullptr;
}

} // extern "C"

int kvColourPluginHostFunctionCount()
{
    // Taking every address keeps the whole set in this object file's reach.
    static const void* const functions[] = {
        reinterpret_cast<const void*>(&kvMalloc),
        reinterpret_cast<const void*>(&kvRealloc),
        reinterpret_cast<const void*>(&kvFree),
        reinterpret_cast<const void*>(&kvColourPluginCreate),
        reinterpret_cast<const void*>(&kvColourPluginParamGroupDefine),
        reinterpret_cast<const void*>(&kvColourPluginParamDefine),
        reinterpret_cast<const void*>(&kvColourPluginEnumParamDefine),
        reinterpret_cast<const void*>(&kvColourPluginSetParamLimits),
        reinterpret_cast<const void*>(&kvColourPluginSetDefaultParamValue),
        reinterpret_cast<const void*>(&kvColourPluginSetDefaultParamComponentValue),
        reinterpret_cast<const void*>(&kvColourPluginSetDefaultParamStringValue),
        reinterpret_cast<const void*>(&kvColourPluginSetParamRowColumnHint),
        reinterpret_cast<const void*>(&kvColourPluginSetParamValue),
        reinterpret_cast<const void*>(&kvColourPluginSetParamComponentValue),
        reinterpret_cast<const void*>(&kvColourPluginSetParamStringValue),
        reinterpret_cast<const void*>(&kvColourPluginGetParamValue),
        reinterpret_cast<const void*>(&kvColourPluginGetParamComponentValue),
        reinterpret_cast<const void*>(&kvColourPluginGetParamStringValue),
        reinterpret_cast<const void*>(&kvColourPluginSetUserData),
        reinterpret_cast<const void*>(&kvColourPluginGetUserData),
    };
    int count = 0;
    for (const void* function : functions)
        count += function ? 1 : 0;
    return count;
}
