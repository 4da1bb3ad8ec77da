#include "fileio/ScaledRowPlacer.h"

#include "raster/ScaledIndex.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ScaledRowPlacer::ScaledRowPlacer(Raster& raster, const Extents& picture, bool keepAspect, bool upwards,
                                 uint64_t blockBytes)
    : raster_(raster)
    , picture_(picture)
    , upwards_(upwards)
    , blockBytes_(blockBytes)
{
    const double W = double(raster.width64());
    const double H = double(raster.height64());
    const double w = double(picture.width());
    const double h = double(picture.height());
    float sx = float((W - 1.0) / w);
    float sy = float((H - 1.0) / h);
    if (keepAspect) {
        const float s = sx < sy ? sx : sy;
        sx = s;
        sy = s;
    }
    const Extents& e = raster.extents();
    target_ = Extents(int32_t(e.x0 + int64_t((W - w * sx) * 0.5)), int32_t(e.x0 + int64_t((W + w * sx) * 0.5)),
                      int32_t(e.y0 + int64_t((H - h * sy) * 0.5)), int32_t(e.y0 + int64_t((H + h * sy) * 0.5)));
    const float step = float(picture.height()) / float(target_.height());
    const float start = step * 0.5f + float(picture.y0);
    rows_.resize(size_t(target_.height()));
    for (int64_t y = target_.y0; y <= target_.y1; ++y)
        rows_[size_t(y - target_.y0)] =
            scaledIndex(float(int32_t(y - target_.y0)) * step + start, picture.y0, picture.y1);
}

ScaledRowPlacer::~ScaledRowPlacer()
{
    flush();
}

bool ScaledRowPlacer::wants(int32_t row) const
{
    return std::binary_search(rows_.begin(), rows_.end(), row);
}

bool ScaledRowPlacer::take(const Raster& source, int32_t sourceRow, int32_t row)
{
    const auto [first, last] = std::equal_range(rows_.begin(), rows_.end(), row);
    if (first == last)
        return true;
    const Extents& s = source.extents();
    if (source.pixelType() != raster_.pixelType() || !source.hasPixels() || s.x0 > picture_.x0 ||
        s.x1 < picture_.x1 || sourceRow < s.y0 || sourceRow > s.y1)
        return false;
    const uint64_t rowBytes = Raster::dataSize(raster_.pixelType(), Extents(picture_.x0, picture_.x1, 0, 0), false);
    if (!block_) {
        const int64_t rows =
            std::clamp<int64_t>(int64_t(blockBytes_ / std::max<uint64_t>(rowBytes, 1)), 1, target_.height());
        block_.reset(
            createRaster("gathered", raster_.pixelType(), picture_.x0, picture_.x1, 0, int32_t(rows - 1), true));
        if (!block_ || !block_->hasPixels()) {
            block_.reset();
            return false;
        }
    }
    const int64_t blockRows = block_->height64();
    const int64_t ya = target_.y0 + (first - rows_.begin());
    const int64_t yb = target_.y0 + (last - rows_.begin()) - 1;
    for (int64_t k = 0; k <= yb - ya; ++k) {
        const int64_t y = upwards_ ? ya + k : yb - k;
        // A row beyond the block copies the run gathered on and starts the
        // block again at that row.
        if (filledLow_ > filledHigh_ || y < blockFirst_ || y >= blockFirst_ + blockRows) {
            flush();
            blockFirst_ = upwards_ ? y : y - blockRows + 1;
        }
        std::memcpy(block_->pixelAddress(picture_.x0, int32_t(y - blockFirst_)),
                    source.pixelAddress(picture_.x0, sourceRow), size_t(rowBytes));
        if (filledLow_ > filledHigh_)
            filledLow_ = filledHigh_ = y;
        filledLow_ = std::min(filledLow_, y);
        filledHigh_ = std::max(filledHigh_, y);
    }
    return true;
}

void ScaledRowPlacer::flush()
{
    if (!block_ || filledLow_ > filledHigh_)
        return;
    const Extents gathered(picture_.x0, picture_.x1, int32_t(filledLow_ - blockFirst_),
                           int32_t(filledHigh_ - blockFirst_));
    raster_.copyRect(*block_, gathered, Extents(target_.x0, target_.x1, int32_t(filledLow_), int32_t(filledHigh_)));
    filledLow_ = 1;
    filledHigh_ = 0;
}
