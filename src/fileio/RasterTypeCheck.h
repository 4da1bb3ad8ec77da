#pragma once

// Answers accepted. A format is handed only rasters of the types it reads,
// so a refused type is the caller's mistake: it is reported as a failed
// check at the format's own place (file, line and function, filled in at
// the call), and the format then refuses the raster.
//
//     if (!acceptRasterType(canRead(raster.pixelType())))
//         return false;
//
// The built-ins rather than std::source_location: the sanitizer builds use
// a clang whose standard library lacks the latter.
bool acceptRasterType(bool accepted, const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                      const char* function = __builtin_FUNCTION());
