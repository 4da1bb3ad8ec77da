#include "metadata/MetaDataClipFactory.h"

#include <mutex>

namespace {

std::mutex& hooksMutex()
{
    static std::mutex mutex;
    return mutex;
}

MetaDataClipFactory::Hooks& currentHooks()
{
    static MetaDataClipFactory::Hooks hooks;
    return hooks;
}

MetaDataClipFactory::Hooks hooks()
{
    std::lock_guard<std::mutex> lock(hooksMutex());
    return currentHooks();
}

} // namespace

void MetaDataClipFactory::install(const Hooks& installed)
{
    std::lock_guard<std::mutex> lock(hooksMutex());
    currentHooks() = installed;
}

bool MetaDataClipFactory::installed()
{
    return hooks().createFromXML != nullptr;
}

RasterClip* MetaDataClipFactory::createFromXML(const XMLElement* element)
{
    const Hooks h = hooks();
    return h.createFromXML ? h.createFromXML(element) : nullptr;
}

XMLElement* MetaDataClipFactory::getXML(const RasterClip& clip)
{
    const Hooks h = hooks();
    return h.getXML ? h.getXML(clip) : nullptr;
}

RasterClip* MetaDataClipFactory::clone(const RasterClip& clip)
{
    const Hooks h = hooks();
    return h.clone ? h.clone(clip) : nullptr;
}

void MetaDataClipFactory::destroy(RasterClip* clip)
{
    const Hooks h = hooks();
    if (clip && h.destroy)
        h.destroy(clip);
}
