// The consistency check after each automatic tracking step: tracks whose
// motion disagrees with that of the other tracks are ended, so that features
// that slid along an edge or jumped to a similar patch do not survive.

#include "nodes/tracking/Auto2DNode.h"

#include "geometry/FundamentalMatrix.h"
#include "geometry/Homography.h"
#include "geometry/MatrixUtils.h"
#include "nodes/tracking/NeighbourOffsetScore.h"
#include "nodes/tracking/StopTrack.h"
#include "nodes/tracking/engine/ARNode.h"
#include "nodes/tracking/engine/TrackClip.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "tree/SceneObject.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace {

// The diagonal of a PAL frame (720 x 576), to which thresholds are scaled.
const double referenceDiagonal = std::sqrt(850176.0);

bool visibleAt(const UserTrackData* data, int a, int b)
{
    return data && !data->isHidden(a) && !data->isHidden(b);
}

} // namespace

void Auto2DNode::checkConsistency(int kind, const std::vector<UserTrack*>& steps, const TrackClip* clip, int a, int b,
                                  int w0, int h0, float fx, float fy, const IntRectangle& region, int direction)
{
    if (kind == 0 || trackers_.empty() || !clip || w0 <= 0 || h0 <= 0 || fx <= 0.0f || fy <= 0.0f)
        return;
    const UniqueId clipId = clip->trackClipId();

    // Manual tracks of the input help the fit but are never ended.
    std::vector<std::pair<const UserTrack*, const UserTrackData*>> guides;
    if (guided_) {
        if (const SceneObject* input = getInputSceneObject(0)) {
            for (const UserTrack* track : input->getTrackers()) {
                if (!track || track->isAuto() || track->getGroup() != currentId_)
                    continue;
                const UserTrackData* data = track->getTrackData(clipId);
                if (data && data->isValidFrame(a) && data->isValidFrame(b))
                    guides.emplace_back(track, data);
            }
        }
    }

    const double width = double(w0) / fx;
    const double height = double(h0) / fy;
    std::vector<UserTrack*> removal;

    auto markSteps = [&] {
        for (UserTrack* track : steps)
            if (track && !track->trackFailed_)
                track->autoSkip_ = true;
    };

    if (kind == 1 || kind == 2) {
        std::vector<Vector3> from, to;
        std::vector<UserTrack*> owners;
        auto addPair = [&](UserTrack* owner, const UserTrackData* data) {
            const Point2 pa = data->getPosition(a);
            const Point2 pb = data->getPosition(b);
            from.emplace_back(pa.x, pa.y, 1.0);
            to.emplace_back(pb.x, pb.y, 1.0);
            owners.push_back(owner);
        };
        for (UserTrack* track : trackers_) {
            track->autoSkip_ = false;
            const UserTrackData* data = track->getTrackData(clipId);
            if (visibleAt(data, a, b))
                addPair(track, data);
        }
        for (const auto& guide : guides)
            addPair(nullptr, guide.second);
        markSteps();

        const int n = int(from.size());
        const double tau = 2.0 * std::hypot(width, height) / referenceDiagonal;
        std::vector<unsigned char> inlier(size_t(n), 1);
        if (n >= 4) {
            double fundamentalScore = std::numeric_limits<double>::infinity();
            Matrix3 f;
            if (kind == 1 && n >= 8) {
                double fraction = 0.0;
                f = FundamentalMatrix::solveRobust(n, from.data(), to.data(), tau, fundamentalScore, fraction, false,
                                                   -1);
            }
            Matrix3 h;
            double homographyScore = std::numeric_limits<double>::infinity();
            Homography::solveRobust(h, n, from.data(), to.data(), tau, &homographyScore, nullptr);
            // Lower scores are better; a tie goes to the simpler model.
            if (kind == 1 && n >= 8 && homographyScore > fundamentalScore)
                FundamentalMatrix::classifyInliers(n, from.data(), to.data(), f, inlier.data(), tau, tau);
            else
                Homography::computeInliers(n, from.data(), to.data(), h, inlier.data(), tau, tau);
        }
        for (int i = 0; i < n; ++i)
            if (owners[size_t(i)] && owners[size_t(i)]->autoSkip_ && !inlier[size_t(i)])
                removal.push_back(owners[size_t(i)]);
    } else {
        double angleDegrees = 10.0, distance = 5.0;
        if (kind == 3) {
            angleDegrees = 35.0;
            distance = 15.0;
        } else if (kind == 4) {
            angleDegrees = 20.0;
            distance = 10.0;
        }
        const double angle = angleDegrees * std::numbers::pi / 180.0;
        const Extents image = clip->getTrackImageExtents();
        const double t = distance * std::hypot(double(image.width()), double(image.height())) / referenceDiagonal;
        const double lengthWeight = 1.0 / (t * 0.5 * 0.5 * t);
        // The working region in image coordinates, for predicted windows.
        const double rx0 = region.xmin / fx, rx1 = region.xmax / fx;
        const double ry0 = region.ymin / fy, ry1 = region.ymax / fy;

        for (int pass = 0; pass < 2; ++pass) {
            std::vector<ARPoint> points;
            points.reserve(trackers_.size() + guides.size());
            double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
            auto addPoint = [&](const UserTrackData* data, float weight) {
                const Point2 pa = data->getPosition(a);
                const Point2 pb = data->getPosition(b);
                points.push_back({float(pa.x / width), float(pa.y / height), float(pb.x / width),
                                  float(pb.y / height), weight});
                if (points.size() == 1) {
                    minX = maxX = pa.x;
                    minY = maxY = pa.y;
                } else {
                    minX = std::min(minX, pa.x);
                    maxX = std::max(maxX, pa.x);
                    minY = std::min(minY, pa.y);
                    maxY = std::max(maxY, pa.y);
                }
            };
            for (UserTrack* track : trackers_) {
                track->autoSkip_ = false;
                const UserTrackData* data = track->getTrackData(clipId);
                if (visibleAt(data, a, b))
                    addPoint(data, pass == 0 ? 1.0f : track->motionWeight_);
            }
            for (const auto& guide : guides)
                addPoint(guide.second, pass == 0 ? 1.0f : guide.first->motionWeight_);
            markSteps();
            if (points.empty())
                continue;

            // The points are added only now: the vector no longer moves.
            ARNode tree;
            for (const ARPoint& point : points)
                tree.addPoint(&point);
            tree.setCell((minX - 1.0) / width, (minY - 1.0) / height, (maxX + 1.0) / width, (maxY + 1.0) / height);
            tree.build();

            for (UserTrack* track : trackers_) {
                if (pass == 1 && !track->autoSkip_)
                    continue;
                UserTrackData* data = track->getTrackData(clipId);
                if (!visibleAt(data, a, b))
                    continue;
                const Point2 pa = data->getPosition(a);
                const Point2 pb = data->getPosition(b);
                const double u = pa.x / width, v = pa.y / height;
                const ARMoments m = tree.weightedMoments(u, v, 0.0, 8, 0.5, true);
                Matrix3 normal;
                normal.m[0] = m[0];
                normal.m[1] = normal.m[3] = m[1];
                normal.m[2] = normal.m[6] = m[2];
                normal.m[4] = m[3];
                normal.m[5] = normal.m[7] = m[4];
                normal.m[8] = m[5];
                const Matrix3 inverse = mat3Inverse(normal);
                double cx[3], cy[3];
                for (int r = 0; r < 3; ++r) {
                    cx[r] = inverse(r, 0) * m[6] + inverse(r, 1) * m[7] + inverse(r, 2) * m[8];
                    cy[r] = inverse(r, 0) * m[9] + inverse(r, 1) * m[10] + inverse(r, 2) * m[11];
                }
                const Point2 predicted(pa.x + (cx[0] + cx[1] * u + cx[2] * v) * width,
                                       pa.y + (cy[0] + cy[1] * u + cy[2] * v) * height);
                const double score = neighbourOffsetScore(pa, predicted, pb, angle, lengthWeight, 1.0);
                if (pass == 0) {
                    track->motionWeight_ = float(score);
                    continue;
                }
                if (score >= 0.6)
                    continue;
                if (!predict_) {
                    removal.push_back(track);
                    continue;
                }
                data->setKey(b, UserTrackData::KEYED, predicted, 0.0f, Vector3());
                FloatRectangle window = data->patternWindow_;
                window.centreOn(float(predicted.x), float(predicted.y));
                const bool inside = std::floor(window.xmin) >= rx0 && std::ceil(window.xmax) <= rx1
                                    && std::floor(window.ymin) >= ry0 && std::ceil(window.ymax) <= ry1;
                if (!inside)
                    removal.push_back(track);
            }
        }
    }

    for (UserTrack* track : removal) {
        stopTrack(track);
        if (UserTrackData* data = track->getTrackData(clipId)) {
            if (direction > 0)
                data->setEndFrame(a);
            else
                data->setStartFrame(a);
        }
    }
}
