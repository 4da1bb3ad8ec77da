#include "fileio/PictureClaimCheck.h"

#include "raster/Raster.h"

#include <sys/stat.h>

#include <limits>

bool pictureClaimPlausible(int64_t width, int64_t height, uint64_t fileBytes, uint64_t maxPixelsPerByte)
{
    if (width < 1 || height < 1 || width > Raster::MAX_SIDE || height > Raster::MAX_SIDE)
        return false;
    if (!Raster::validWindow(Extents(0, int32_t(width - 1), 0, int32_t(height - 1))))
        return false;
    if (maxPixelsPerByte == 0)
        return true;
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    // Saturates instead of wrapping: a file that large holds any valid window.
    const uint64_t room = fileBytes > std::numeric_limits<uint64_t>::max() / maxPixelsPerByte
                              ? std::numeric_limits<uint64_t>::max()
                              : fileBytes * maxPixelsPerByte;
    return pixels <= room;
}

bool pictureClaimPlausible(int64_t width, int64_t height, const std::string& path, uint64_t maxPixelsPerByte)
{
    if (maxPixelsPerByte == 0)
        return pictureClaimPlausible(width, height, 0, 0);
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || status.st_size < 0)
        return false;
    return pictureClaimPlausible(width, height, uint64_t(status.st_size), maxPixelsPerByte);
}
