#pragma once

#include "geometry/TextNumbers.h"
#include "utils/XMLElement.h"

// The components of a point parameter as children of its element, one
// child a component: written with "%.17g" so that they read back bit for
// bit, read with "%lg". A child that is missing or does not read leaves
// its component as it was.
namespace ComponentXML {

inline void write(XMLElement* element, const char* const* names, const double* values, int count)
{
    for (int i = 0; i < count; ++i)
        element->addChild(new XMLElement(names[i], cFormat("%.17g", values[i])));
}

inline void read(const XMLElement& element, const char* const* names, double* values, int count)
{
    for (int i = 0; i < count; ++i) {
        double value = 0.0;
        const XMLElement* child = element.findChild(names[i], 0);
        if (child && cScan(child->getValue(), "%lg", &value) == 1)
            values[i] = value;
    }
}

} // namespace ComponentXML
