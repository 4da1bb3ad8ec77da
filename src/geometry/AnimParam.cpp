#include "geometry/AnimParam.h"

AnimParam::AnimParam(const Param& param)
    : param_(param.clone())
{
}

AnimParam::AnimParam(const AnimParam& other)
    : UniqueLabel(other), param_(other.param_->clone()), enabled_(other.enabled_)
{
}

AnimParam& AnimParam::operator=(const AnimParam& other)
{
    if (this != &other) {
        UniqueLabel::operator=(other);
        param_.reset(other.param_->clone());
        enabled_ = other.enabled_;
    }
    return *this;
}

AnimParam::~AnimParam() = default;

void AnimParam::setEnabled(bool enabled)
{
    enabled_ = enabled;
}

bool AnimParam::isEnabled() const
{
    return enabled_;
}
