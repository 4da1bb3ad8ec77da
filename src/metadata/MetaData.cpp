#include "metadata/MetaData.h"

MetaData::MetaData() = default;

MetaData::~MetaData() = default;
