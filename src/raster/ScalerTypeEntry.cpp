#include "raster/ScalerTypeEntry.h"

#include "raster/BoxFilterRasterScaler.h"
#include "raster/IterativeRasterScaler.h"
#include "raster/SimpleRasterScaler.h"
#include "raster/SplineFilterRasterScaler.h"
#include "utils/KvAssert.h"

#include <array>
#include <memory>

namespace
{

ScalerTypeEntry entryOf(const char* typeKey, RasterScaler* scaler)
{
    std::unique_ptr<RasterScaler> owned(scaler);
    return ScalerTypeEntry{typeKey, owned->getDisplayName()};
}

const std::array<ScalerTypeEntry, NUM_SCALER_TYPES>& table()
{
    static const std::array<ScalerTypeEntry, NUM_SCALER_TYPES> entries = {
        entryOf(SimpleRasterScaler::TYPE, new SimpleRasterScaler),
        entryOf(BoxFilterRasterScaler::TYPE, new BoxFilterRasterScaler),
        entryOf(SplineFilterRasterScaler::TYPE, new SplineFilterRasterScaler(FilterRasterScaler::LANCZOS)),
        entryOf(IterativeRasterScaler::TYPE, new IterativeRasterScaler),
    };
    return entries;
}

} // namespace

const ScalerTypeEntry& scalerTypeTable(int index)
{
    KV_ASSERT(index >= 0 && index < NUM_SCALER_TYPES);
    if (index < 0 || index >= NUM_SCALER_TYPES)
        index = 0;
    return table()[size_t(index)];
}

RasterScaler* createScalerFromTypeKey(const std::string& typeKey)
{
    if (typeKey == SimpleRasterScaler::TYPE)
        return new SimpleRasterScaler;
    if (typeKey == BoxFilterRasterScaler::TYPE)
        return new BoxFilterRasterScaler;
    if (typeKey == SplineFilterRasterScaler::TYPE)
        return new SplineFilterRasterScaler(FilterRasterScaler::LANCZOS);
    if (typeKey == IterativeRasterScaler::TYPE)
        return new IterativeRasterScaler;
    return nullptr;
}
