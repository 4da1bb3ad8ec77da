#include "clips/RasterClip.h"

#include "metadata/MetaData.h"

RasterClip::RasterClip() = default;

RasterClip::~RasterClip()
{
    for (auto& entry : clipData_)
        delete entry.second;
}

MetaData* RasterClip::getClipData(const std::string& typeName)
{
    const auto it = clipData_.find(typeName);
    return it == clipData_.end() ? nullptr : it->second;
}

void RasterClip::addClipData(MetaData* data)
{
    if (!data)
        return;
    MetaData*& slot = clipData_[data->getTypeName()];
    if (slot != data)
        delete slot;
    slot = data;
}
