#include "fileio/RasterFileIOParam.h"

#include "utils/KvAssert.h"

#include "geometry/Param.h"

namespace
{

Param* cloneParam(const Param* param)
{
    return param ? param->clone() : nullptr;
}

} // namespace

RasterFileIOParam::RasterFileIOParam(const RasterFileIOParam& other)
    : name_(other.name_)
    , param_(cloneParam(other.param_))
    , defaultParam_(cloneParam(other.defaultParam_))
    , advanced_(other.advanced_)
    , visible_(other.visible_)
{
}

RasterFileIOParam& RasterFileIOParam::operator=(const RasterFileIOParam& other)
{
    if (this == &other)
        return *this;
    // Clone first so that a throwing clone leaves this entry intact.
    Param* param = cloneParam(other.param_);
    Param* defaultParam = cloneParam(other.defaultParam_);
    release();
    name_ = other.name_;
    param_ = param;
    defaultParam_ = defaultParam;
    advanced_ = other.advanced_;
    visible_ = other.visible_;
    return *this;
}

RasterFileIOParam::~RasterFileIOParam()
{
    release();
}

void RasterFileIOParam::release()
{
    delete param_;
    delete defaultParam_;
    param_ = nullptr;
    defaultParam_ = nullptr;
}

void RasterFileIOParam::define(const std::string& name, const Param& prototype, bool advanced, bool visible)
{
    KV_ASSERT(param_ == NULL);
    KV_ASSERT(defaultParam_ == NULL);
    release();
    name_ = name;
    param_ = cloneParam(&prototype);
    defaultParam_ = cloneParam(&prototype);
    advanced_ = advanced;
    visible_ = visible;
}
