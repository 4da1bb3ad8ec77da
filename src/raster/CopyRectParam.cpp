#include "raster/CopyRectParam.h"

CopyRectParam::CopyRectParam(const Raster* source, Raster* destination, const Extents& sourceRect,
                             const Extents& destinationRect)
    : source_(source)
    , destination_(destination)
    , sourceRect_(sourceRect)
    , destinationRect_(destinationRect)
{
}

CopyRectParam::~CopyRectParam() = default;

MultiThreaderParam* CopyRectParam::clone() const
{
    return new CopyRectParam(*this);
}
