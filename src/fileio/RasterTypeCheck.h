#pragma once

#include <source_location>

// Answers accepted. A format is handed only rasters of the types it reads,
// so a refused type is the caller's mistake: it is reported as a failed
// check at the format's own place (file, line and function), and the
// format then refuses the raster.
//
//     if (!acceptRasterType(canRead(raster.pixelType())))
//         return false;
bool acceptRasterType(bool accepted, std::source_location where = std::source_location::current());
