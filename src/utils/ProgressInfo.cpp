#include "utils/ProgressInfo.h"

#include "utils/KvAssert.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

ProgressInfo::ProgressInfo(int minimum, int maximum, ProgressInfo* parent, int weight)
    : ProgressInfo(QString(), QString(), minimum, maximum, parent, weight)
{
}

ProgressInfo::ProgressInfo(const QString& name, int minimum, int maximum, ProgressInfo* parent, int weight)
    : ProgressInfo(name, QString(), minimum, maximum, parent, weight)
{
}

ProgressInfo::ProgressInfo(const QString& name, const QString& description, int minimum, int maximum,
                           ProgressInfo* parent, int weight)
    : QObject(nullptr),
      parent_(parent),
      name_(name),
      description_(description),
      minimum_(minimum),
      maximum_(maximum),
      progress_(minimum),
      weight_(weight)
{
    KV_ASSERT(weight_ > 0);
    if (parent_) {
        cancelled_.store(parent_->cancelled_.load());
        parent_->children_.push_back(this);
        connect(this, &ProgressInfo::progressUpdated, parent_, &ProgressInfo::childProgressUpdated,
                Qt::DirectConnection);
    }
}

ProgressInfo::~ProgressInfo()
{
    while (!children_.empty()) {
        ProgressInfo* child = children_.back();
        children_.pop_back();
        child->parent_ = nullptr;
        delete child;
    }
    // A sub-task deleted on its own must not stay in its parent's list.
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void ProgressInfo::setProgress(int value)
{
    if (!children_.empty()) {
        std::fputs("Warning: setProgress() ignored due to sub-tasks\n", stderr);
        return;
    }
    if (progress_.exchange(value) != value)
        emit progressUpdated(value);
}

int ProgressInfo::getProgress() const
{
    if (children_.empty())
        return progress_.load();

    // Kept in integers between sub-tasks on purpose: the figure a dialog
    // shows must not depend on the order of rounding in the floats.
    long long totalWeight = 0;
    int accumulated = 0;
    for (const ProgressInfo* child : children_) {
        totalWeight += child->weight_;
        const float fraction = child->getPercentage() * 0.01f;
        double f = double(fraction);
        if (!(f >= 0.0)) // also catches NaN
            f = 0.0;
        f = std::min(f, 1.0);
        accumulated = int(double(accumulated) + double(child->weight_) * f);
    }
    if (totalWeight <= 0)
        return minimum_;
    // Only weights the constructor refused can take the share outside 0..1.
    const float share = std::clamp(float(accumulated) / float(totalWeight), 0.0f, 1.0f);
    const float range = float(int64_t(maximum_) - int64_t(minimum_));
    const int64_t value = int64_t(minimum_) + int64_t(range * share);
    return int(std::clamp<int64_t>(value, std::min(minimum_, maximum_), std::max(minimum_, maximum_)));
}

float ProgressInfo::getPercentage() const
{
    const int64_t range = int64_t(maximum_) - int64_t(minimum_);
    const int progress = getProgress();
    if (range == 0)
        return progress >= maximum_ ? 100.0f : 0.0f;
    return float(int64_t(progress) - int64_t(minimum_)) * 100.0f / float(range);
}

ProgressInfo* ProgressInfo::getChild(int index) const
{
    if (index < 0 || index >= int(children_.size()))
        return nullptr;
    return children_[size_t(index)];
}

void ProgressInfo::setCancelled(bool cancelled)
{
    cancelled_.store(cancelled);
    for (ProgressInfo* child : children_)
        child->setCancelled(cancelled);
}

void ProgressInfo::childProgressUpdated()
{
    emit progressUpdated(getProgress());
}
