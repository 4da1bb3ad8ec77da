#pragma once

#include "geometry/types/IntRectangle.h"

#include <string>
#include <vector>

// A clip format that batch export and import work to: the full frame's name,
// pixel type, window, rate and pixel aspect, and the reduced sizes
// (proxies) made beside it. Only the values are held here; the templates'
// storage and editing belong to batch export.
class ClipTemplate
{
public:
    class Proxy;

    ClipTemplate();
    ClipTemplate(const ClipTemplate& other);
    ClipTemplate& operator=(const ClipTemplate& other);
    ~ClipTemplate();

    std::string name;
    int pixelType = 0;
    // Inclusive.
    IntRectangle window;
    float frameRate = 24.0f;
    bool dropFrame = false;
    float pixelAspect = 1.0f;
    // In the order the template lists them.
    std::vector<Proxy> proxies;
};
