#include "fileio/RasterTypeCheck.h"

#include "utils/KvAssert.h"

bool acceptRasterType(bool accepted, const char* file, int line, const char* function)
{
    if (!accepted)
        kvAssertionFailed(file, line, function, "raster type accepted");
    return accepted;
}
