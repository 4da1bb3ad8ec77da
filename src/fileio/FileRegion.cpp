#include "fileio/FileRegion.h"

#include <algorithm>

FileRegion FileRegion::clip(int x0, int x1, int y0, int y1, int fileX, int fileY, int64_t pictureX0,
                            int64_t pictureX1, int64_t pictureY0, int64_t pictureY1)
{
    FileRegion region;
    region.xmin = std::max<int64_t>(fileX, pictureX0);
    region.xmax = std::min<int64_t>(int64_t(fileX) + (int64_t(x1) - x0), pictureX1);
    region.ymin = std::max<int64_t>(fileY, pictureY0);
    region.ymax = std::min<int64_t>(int64_t(fileY) + (int64_t(y1) - y0), pictureY1);
    return region;
}
