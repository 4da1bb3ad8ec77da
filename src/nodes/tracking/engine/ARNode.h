#pragma once

#include "nodes/tracking/engine/ARMoments.h"
#include "nodes/tracking/engine/ARPoint.h"
#include "nodes/tracking/engine/NearestDistances.h"

#include <memory>
#include <vector>

// A two-dimensional tree over matched points that answers, for any query
// position, the ARMoments of all points weighted by a Gaussian of their
// distance whose width follows the local density (the distance to the k-th
// nearest point). Nodes keep the sums of their points so that a far subtree
// over which the kernel hardly varies is taken whole.
//
// Use: addPoint() every point to the root, setCell() a rectangle that holds
// them, build() once, then query. Points stay owned by the caller and must
// outlive the tree. Queries do not change the tree.
class ARNode
{
public:
    ARNode();
    ~ARNode();

    ARNode(const ARNode&) = delete;
    ARNode& operator=(const ARNode&) = delete;

    // Appends the point and grows the bounding box (the first sets it).
    void addPoint(const ARPoint* point);

    void setCell(double x0, double y0, double x1, double y1);

    // Splits at the bounding box's midpoint along its longer side until each
    // leaf holds one point, or several that no midpoint can separate
    // (coincident or adjacent in single precision). A cell that does not hold
    // the points is widened to their box. Nothing for a node without points.
    void build();

    // The moment sums of all points at (x, y): a point at distance r counts
    // with its moments times E(r^2 c)^2, E the fast exp(-v) of kernelWeight()
    // and c = 1 / (a d^2), d the k-th nearest distance (itself included) or
    // NearestDistances::FAR with fewer than k points. A subtree is taken as
    // a whole when the kernel varies over it by at most about the tolerance
    // relative to the weight gathered so far; 0 takes whole only subtrees
    // over which it does not vary at all. excludeSelf leaves out points at
    // the query position and takes no subtree whole. Zero sums when a is not
    // positive.
    ARMoments weightedMoments(double x, double y, double tolerance, int k, double a, bool excludeSelf) const;

    // The two steps of weightedMoments(), exposed for callers that keep the
    // kernel width between queries.
    void findNearestNeighboursDistance(double x, double y, NearestDistances& list) const;
    ARMoments sumWeightedContrib(double x, double y, double tolerance, double coefficient, double weightSoFar,
                                 double& outWeight, bool excludeSelf) const;

    // exp(-v) to within a few percent for 0 <= v <= 50 (the double whose high
    // word is 1072632447 - v 2^20 / ln 2 and whose low word is 0), 0 above 50
    // and for NaN.
    static double kernelWeight(double v);

    bool isLeaf() const { return !left_; }
    const ARNode* left() const { return left_.get(); }
    const ARNode* right() const { return right_.get(); }
    int count() const { return count_; }
    const ARMoments& moments() const { return moments_; }
    const std::vector<const ARPoint*>& points() const { return points_; }
    double minX() const { return minX_; }
    double minY() const { return minY_; }
    double maxX() const { return maxX_; }
    double maxY() const { return maxY_; }
    double cellX0() const { return cellX0_; }
    double cellY0() const { return cellY0_; }
    double cellX1() const { return cellX1_; }
    double cellY1() const { return cellY1_; }

private:
    bool cellContains(double x, double y) const;
    bool cellReached(double x, double y, double radius) const;
    void makeLeaf();
    // sumWeightedContrib() adding into sum, which saves a copy of the
    // twelve sums at every node.
    void accumulate(double x, double y, double tolerance, double coefficient, double weightSoFar, double& outWeight,
                    bool excludeSelf, ARMoments& sum) const;

    std::vector<const ARPoint*> points_;
    std::unique_ptr<ARNode> left_;
    std::unique_ptr<ARNode> right_;
    double minX_ = 0.0, minY_ = 0.0, maxX_ = 0.0, maxY_ = 0.0;
    double cellX0_ = 0.0, cellY0_ = 0.0, cellX1_ = 0.0, cellY1_ = 0.0;
    int count_ = 0;
    ARMoments moments_;
};
