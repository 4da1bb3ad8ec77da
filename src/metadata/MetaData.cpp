#include "metadata/MetaData.h"

MetaData::MetaData() = default;

MetaData::~MetaData() = default;

MetaData* MetaData::copy(bool) const
{
    return nullptr;
}
