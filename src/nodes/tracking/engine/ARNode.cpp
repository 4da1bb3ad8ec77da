#include "nodes/tracking/engine/ARNode.h"

#include "utils/KvAssert.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

ARNode::ARNode() = default;
ARNode::~ARNode() = default;

void ARNode::addPoint(const ARPoint* point)
{
    if (points_.empty()) {
        minX_ = maxX_ = point->x;
        minY_ = maxY_ = point->y;
    } else {
        minX_ = std::min<double>(minX_, point->x);
        maxX_ = std::max<double>(maxX_, point->x);
        minY_ = std::min<double>(minY_, point->y);
        maxY_ = std::max<double>(maxY_, point->y);
    }
    points_.push_back(point);
}

void ARNode::setCell(double x0, double y0, double x1, double y1)
{
    cellX0_ = x0;
    cellY0_ = y0;
    cellX1_ = x1;
    cellY1_ = y1;
}

void ARNode::makeLeaf()
{
    left_.reset();
    right_.reset();
    count_ = int(points_.size());
    moments_ = ARMoments();
    for (const ARPoint* p : points_)
        moments_ += ARMoments::of(*p);
}

void ARNode::build()
{
    if (points_.empty())
        return;
    cellX0_ = std::min(cellX0_, minX_);
    cellY0_ = std::min(cellY0_, minY_);
    cellX1_ = std::max(cellX1_, maxX_);
    cellY1_ = std::max(cellY1_, maxY_);
    if (points_.size() == 1) {
        makeLeaf();
        return;
    }
    left_ = std::make_unique<ARNode>();
    right_ = std::make_unique<ARNode>();
    const float mx = float((minX_ + maxX_) * 0.5);
    const float my = float((minY_ + maxY_) * 0.5);
    const bool onX = !(maxX_ - minX_ < maxY_ - minY_);
    for (const ARPoint* p : points_)
        (((onX ? p->x : p->y) <= (onX ? mx : my)) ? left_ : right_)->addPoint(p);
    // Points that coincide, or lie so close that the single-precision
    // midpoint equals the larger coordinate, all fall on one side: splitting
    // them again would never end, so they share one leaf.
    if (left_->points_.empty() || right_->points_.empty()) {
        makeLeaf();
        return;
    }
    if (onX) {
        left_->setCell(cellX0_, cellY0_, mx, cellY1_);
        right_->setCell(mx, cellY0_, cellX1_, cellY1_);
    } else {
        left_->setCell(cellX0_, cellY0_, cellX1_, my);
        right_->setCell(cellX0_, my, cellX1_, cellY1_);
    }
    points_.clear();
    points_.shrink_to_fit();
    left_->build();
    right_->build();
    moments_ = left_->moments_ + right_->moments_;
    count_ = left_->count_ + right_->count_;
}

bool ARNode::cellContains(double x, double y) const
{
    return cellX0_ <= x && x <= cellX1_ && cellY0_ <= y && y <= cellY1_;
}

bool ARNode::cellReached(double x, double y, double radius) const
{
    if (cellContains(x, y))
        return true;
    const double gx = x < cellX0_ ? cellX0_ - x : (x > cellX1_ ? x - cellX1_ : 0.0);
    const double gy = y < cellY0_ ? cellY0_ - y : (y > cellY1_ ? y - cellY1_ : 0.0);
    if (gx == 0.0 || gy == 0.0)
        return std::max(gx, gy) < radius;
    return gx * gx + gy * gy < radius * radius;
}

void ARNode::findNearestNeighboursDistance(double x, double y, NearestDistances& list) const
{
    const ARNode* node = this;
    while (node->left_ && node->right_) {
        const bool inLeft = node->left_->cellContains(x, y);
        const ARNode* nearer = inLeft ? node->left_.get() : node->right_.get();
        const ARNode* other = inLeft ? node->right_.get() : node->left_.get();
        nearer->findNearestNeighboursDistance(x, y, list);
        if (!other->cellReached(x, y, list.kth()))
            return;
        node = other;
    }
    const bool match = !node->points_.empty();
    KV_ASSERT(match);
    for (const ARPoint* p : node->points_) {
        const double dx = double(p->x) - x, dy = double(p->y) - y;
        list.insert(std::sqrt(dx * dx + dy * dy));
    }
}

double ARNode::kernelWeight(double v)
{
    if (!(v <= 50.0))
        return 0.0;
    if (v < 0.0)
        v = 0.0;
    const auto high = uint32_t(int32_t(1072632447.0 - v * 1512775.3951951857));
    return std::bit_cast<double>(uint64_t(high) << 32);
}

namespace
{

// r^2 c, where a point on the query counts as at distance 0 even for an
// infinite coefficient (a k-th distance of 0).
inline double kernelArgument(double squaredDistance, double coefficient)
{
    return squaredDistance == 0.0 ? 0.0 : squaredDistance * coefficient;
}

} // namespace

ARMoments ARNode::sumWeightedContrib(double x, double y, double tolerance, double coefficient, double weightSoFar,
                                     double& outWeight, bool excludeSelf) const
{
    ARMoments sum;
    accumulate(x, y, tolerance, coefficient, weightSoFar, outWeight, excludeSelf, sum);
    return sum;
}

void ARNode::accumulate(double x, double y, double tolerance, double coefficient, double weightSoFar,
                        double& outWeight, bool excludeSelf, ARMoments& sum) const
{
    outWeight = 0.0;
    const bool match = !points_.empty() || (left_ && right_);
    KV_ASSERT(match);
    if (!match)
        return;
    const double nx = x < minX_ ? minX_ - x : (x > maxX_ ? x - maxX_ : 0.0);
    const double ny = y < minY_ ? minY_ - y : (y > maxY_ ? y - maxY_ : 0.0);
    const double nearest = kernelArgument(nx * nx + ny * ny, coefficient);
    // Beyond the kernel's cut-off every point of the box weighs exactly 0:
    // skipping the box changes no sum and no weight, whatever the flags.
    if (!(nearest <= 50.0))
        return;
    if (left_ && right_) {
        const bool outside = nx > 0.0 || ny > 0.0;
        if (!excludeSelf && outside) {
            // The kernel's range over the box: its largest value at the
            // box's nearest point (beside a side that is no corner) and its
            // smallest at the farthest corner.
            const double fx = std::max(std::fabs(x - minX_), std::fabs(x - maxX_));
            const double fy = std::max(std::fabs(y - minY_), std::fabs(y - maxY_));
            const double wMax = kernelWeight(nearest);
            const double wMin = kernelWeight(kernelArgument(fx * fx + fy * fy, coefficient));
            if ((count_ * wMin + weightSoFar) * (tolerance * 2.0) >= wMax - wMin) {
                // A node taken whole reports no weight of its own.
                const double m = (wMin + wMax) * 0.5;
                sum += moments_ * m * m;
                return;
            }
        }
        double leftWeight = 0.0, rightWeight = 0.0;
        left_->accumulate(x, y, tolerance, coefficient, weightSoFar, leftWeight, excludeSelf, sum);
        right_->accumulate(x, y, tolerance, coefficient, weightSoFar + leftWeight, rightWeight, excludeSelf, sum);
        outWeight = leftWeight + rightWeight;
        return;
    }
    for (const ARPoint* p : points_) {
        const double dx = double(p->x) - x, dy = double(p->y) - y;
        const double v = kernelArgument(dy * dy + dx * dx, coefficient);
        const double w = (excludeSelf && v < 1e-6) ? 0.0 : kernelWeight(v);
        if (w == 0.0)
            continue;
        outWeight += w;
        const ARMoments& own = points_.size() == 1 ? moments_ : ARMoments::of(*p);
        for (size_t i = 0; i < sum.m.size(); ++i)
            sum.m[i] += own.m[i] * w * w;
    }
}

ARMoments ARNode::weightedMoments(double x, double y, double tolerance, int k, double a, bool excludeSelf) const
{
    KV_ASSERT(a > 0.0);
    if (!(a > 0.0))
        return ARMoments();
    NearestDistances nearest(k);
    findNearestNeighboursDistance(x, y, nearest);
    const double d = nearest.kth();
    const double c = 1.0 / (d * a * d);
    double weight = 0.0;
    return sumWeightedContrib(x, y, tolerance, c, 0.0, weight, excludeSelf);
}
