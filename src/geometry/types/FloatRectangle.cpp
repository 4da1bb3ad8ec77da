#include "geometry/types/FloatRectangle.h"

#include <utility>

void FloatRectangle::extend(float x, float y)
{
    if (x < xmin)
        xmin = x;
    if (x > xmax)
        xmax = x;
    if (y < ymin)
        ymin = y;
    if (y > ymax)
        ymax = y;
}

void FloatRectangle::normalise()
{
    if (xmin > xmax)
        std::swap(xmin, xmax);
    if (ymin > ymax)
        std::swap(ymin, ymax);
}

void FloatRectangle::translate(float dx, float dy)
{
    xmin += dx;
    xmax += dx;
    ymin += dy;
    ymax += dy;
}

void FloatRectangle::centreOn(float x, float y)
{
    translate(x - (xmin + xmax) * 0.5f, y - (ymin + ymax) * 0.5f);
}
