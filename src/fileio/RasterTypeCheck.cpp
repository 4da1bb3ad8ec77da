#include "fileio/RasterTypeCheck.h"

#include "utils/KvAssert.h"

bool acceptRasterType(bool accepted, std::source_location where)
{
    if (!accepted)
        kvAssertionFailed(where.file_name(), int(where.line()), where.function_name(), "raster type accepted");
    return accepted;
}
