#pragma once

#include "batch/ClipTemplate.h"
#include "geometry/types/IntRectangle.h"

#include <string>

// One reduced size of a clip template. The clip generator makes one proxy
// source per record smaller than the imported footage, named after the clip
// with " proxy" appended, and gives it these attributes.
class ClipTemplate::Proxy
{
public:
    Proxy() = default;
    Proxy(const std::string& proxyName, const IntRectangle& proxyWindow, int proxyPixelType, int proxyAttributes)
        : name(proxyName), window(proxyWindow), pixelType(proxyPixelType), attributes(proxyAttributes)
    {
    }

    std::string name;
    // Inclusive.
    IntRectangle window;
    int pixelType = 0;
    int attributes = 0;
};
