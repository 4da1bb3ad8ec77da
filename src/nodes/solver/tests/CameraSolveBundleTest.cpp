#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "geometry/MatrixUtils.h"
#include "geometry/MinimiseLM.h"
#include "geometry/SparseLM.h"
#include "nodes/solver/CameraSolveBundleData.h"
#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/CameraSolvePose.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "support/SyntheticScene.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/KvAssert.h"
#include "utils/QkvSolverLogEvent.h"

#include "testsupport/CoreApplicationEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

const auto* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment("CameraSolveBundleTest"));

// Plays the solver-log view: keeps the lines it is sent.
class LogSink : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QkvSolverLogEvent::kType) {
            lines.push_back(static_cast<QkvSolverLogEvent*>(e)->text().toStdString());
            return true;
        }
        return QObject::event(e);
    }
    std::vector<std::string> take()
    {
        QCoreApplication::sendPostedEvents(this);
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
    std::vector<std::string> lines;
};

constexpr int kKeyKind = 4;
constexpr double kEpsfcn = 1e-8;

// The node with the members the adjustment reads opened up.
class BundleNode : public CameraSolveNode
{
public:
    BundleNode() : CameraSolveNode("Bundle") {}
    using CameraSolveNode::bundleMinimiser_;
    using CameraSolveNode::bundleMinimiserContext_;
    using CameraSolveNode::cameras_;
    using CameraSolveNode::constInitialFocal_;
    using CameraSolveNode::initialFrameA_;
    using CameraSolveNode::lensModels_;
    using CameraSolveNode::refineTrackers_;
};

struct Options
{
    int trackers = 30;
    double imageNoise = 0.3;   // pixels
    bool disturb = true;       // start away from the truth
    int focalStatus = Camera::UNKNOWN;
    int translation = 3;       // "Normal"
    bool lockRoll = false;
    bool helper = false;
    bool lens = false;         // a lens model with estimation on
    bool stereo = false;       // a second eye through the node's rig
    unsigned seed = 1;
};

// A synthetic initial solution: a camera keyed at three frames moving
// sideways past a cloud of points, with the trackers' measurements
// (projections of the truth plus noise) and solved positions, and
// optionally a single-frame helper camera of a second clip. The start is
// the truth disturbed, except frame 0's pose, the reference of the
// adjustment.
struct Scene
{
    std::vector<int> frames{0, 5, 10};
    double focal = 1500.0;
    std::vector<Vector3> pos;
    std::vector<Quaternion> rot;
    std::vector<Vector3> points;
    Vector3 helperPos{0.2, 0.5, -0.5};
    Quaternion helperRot;
    int helperFrame = 3;
    double helperFocal = 1400.0;
    UniqueId clip = UniqueId::createRandom();
    UniqueId helperClip = UniqueId::createRandom();
    UniqueId stereoClip = UniqueId::createRandom();
    bool stereo = false;
    std::vector<std::unique_ptr<UserTrack>> tracks;
    BundleNode node;

    Camera* camera() const { return node.cameras_[0]; }
    LensModel* lens() const { return node.lensModels_[0]; }
    Camera* helper() const { return node.cameras_.size() > 1 ? node.cameras_[1] : nullptr; }
};

Point2 project(const Vector3& C, const Quaternion& q, double f, const Camera& cam, const Vector3& X)
{
    const Vector3 xc = mat3MulVec3(vec3Sub(X, C), mat3Transpose(mat3FromQuaternion(q)));
    const Point2 c = cam.getImageCentre();
    return {f * xc.x / xc.z + c.x, f * cam.pixelAspect_ * xc.y / xc.z + c.y};
}

Camera* makeCamera(const UniqueId& clip)
{
    Camera* cam = new Camera();
    cam->initFromFootage(IntRectangle(0, 1919, 0, 1079), 24.0, 1.0, 0, 20);
    cam->linkedId_ = clip;
    cam->setFocalType(Camera::CONSTANT);
    return cam;
}

void build(Scene& s, const Options& o)
{
    std::mt19937 rng(o.seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> g(0.0, 1.0);
    const double disturb = o.disturb ? 1.0 : 0.0;

    // An orbit of 10 degrees per key frame about the middle of the cloud,
    // which a deep cloud makes enough to fix the focal length; an
    // off-centre camera turns the same way about a pivot 0.1 in front.
    const Vector3 middle{0.0, 0.0, 12.0};
    for (size_t k = 0; k < s.frames.size(); ++k) {
        const Quaternion q = quatFromAxisAngleDegrees({0.0, 1.0, 0.0}, 10.0 * double(k));
        const Vector3 z = mat3MulVec3({0.0, 0.0, 1.0}, mat3FromQuaternion(q));
        s.rot.push_back(q);
        s.pos.push_back(o.translation == 1 ? offCentrePosition(Vector3(), Quaternion(), q, 0.1)
                                           : vec3Sub(middle, vec3Scale(z, 12.0)));
    }
    s.helperRot = quatFromAxisAngleDegrees({1.0, 0.0, 0.0}, 3.0);
    for (int i = 0; i < o.trackers; ++i)
        s.points.push_back({2.5 * u(rng), 1.5 * u(rng), 12.0 + 4.0 * u(rng)});

    Camera* cam = makeCamera(s.clip);
    cam->setFocalStatus(o.focalStatus);
    cam->translationConstraint_ = o.translation;
    cam->rotationConstraint_ = 1;
    cam->lockRoll_ = o.lockRoll;
    for (size_t k = 0; k < s.frames.size(); ++k) {
        Vector3 p = s.pos[k];
        Quaternion q = s.rot[k];
        if (k > 0) {
            p = vec3Add(p, vec3Scale({g(rng), g(rng), g(rng)}, 0.03 * disturb));
            q = quatMul(quatFromAxisAngleDegrees(vec3Normalised({u(rng), u(rng), u(rng)}), 0.3 * disturb), q);
        }
        cam->setTranslation(s.frames[k], p, kKeyKind, false);
        cam->setRotationQuaternion(s.frames[k], q, kKeyKind, false);
    }
    cam->setFocalLength(0, float(s.focal * (1.0 + 0.05 * disturb)), Camera::FOCAL_PIXELS, kKeyKind);
    s.node.cameras_.push_back(cam);
    LensModel* lens = nullptr;
    if (o.lens) {
        lens = new LensModel();
        lens->estimate_ = true;
    }
    s.node.lensModels_.push_back(lens);

    if (o.helper) {
        Camera* h = makeCamera(s.helperClip);
        h->helper_ = true;
        h->translationConstraint_ = 0;
        h->rotationConstraint_ = 0;
        h->setFocalStatus(Camera::UNKNOWN);
        h->setTranslation(s.helperFrame, s.helperPos, kKeyKind, false);
        h->setRotationQuaternion(s.helperFrame, s.helperRot, kKeyKind, false);
        h->setFocalLength(s.helperFrame, float(s.helperFocal), Camera::FOCAL_PIXELS, kKeyKind);
        h->setRange(s.helperFrame, s.helperFrame);
        s.node.cameras_.push_back(h);
        s.node.lensModels_.push_back(nullptr);
    }

    for (int i = 0; i < o.trackers; ++i) {
        auto t = std::make_unique<UserTrack>("Track" + std::to_string(i), false);
        t->solved_ = true;
        t->active_ = true;
        t->solvedPos_ = vec3Add(s.points[size_t(i)], vec3Scale({g(rng), g(rng), g(rng)}, 0.15 * disturb));
        UserTrackData d;
        d.clipId_ = s.clip;
        d.inPoint_ = s.frames.front();
        d.outPoint_ = s.frames.back();
        for (size_t k = 0; k < s.frames.size(); ++k) {
            const Point2 p = project(s.pos[k], s.rot[k], s.focal, *cam, s.points[size_t(i)]);
            d.setKey(s.frames[k], UserTrackData::KEYED, {p.x + o.imageNoise * g(rng), p.y + o.imageNoise * g(rng)},
                     1.0f, Vector3());
        }
        t->addTrackData(d);
        if (o.stereo) {
            // The second eye sees what the node's rig (6.5 cm, converged
            // at 10 m) makes of each key-frame pose.
            UserTrackData sd;
            sd.clipId_ = s.stereoClip;
            sd.inPoint_ = s.frames.front();
            sd.outPoint_ = s.frames.back();
            for (size_t k = 0; k < s.frames.size(); ++k) {
                Matrix3x4 P;
                stereoProjectionMatrix(P, s.pos[k], s.rot[k], s.focal / 1000.0,
                                       {s.node.getInterocular(s.frames[k], 3), 0.0, 0.0},
                                       {0.0, s.node.getConvergence(s.frames[k], 3), 0.0}, 1.0, cam->getImageCentre());
                const Vector3 h = mat34MulPoint(s.points[size_t(i)], P);
                sd.setKey(s.frames[k], UserTrackData::KEYED,
                          {h.x / h.z + o.imageNoise * g(rng), h.y / h.z + o.imageNoise * g(rng)}, 1.0f, Vector3());
            }
            t->addTrackData(sd);
        }
        if (o.helper) {
            UserTrackData hd;
            hd.clipId_ = s.helperClip;
            hd.inPoint_ = s.helperFrame;
            hd.outPoint_ = s.helperFrame;
            const Point2 p = project(s.helperPos, s.helperRot, s.helperFocal, *s.helper(), s.points[size_t(i)]);
            hd.setKey(s.helperFrame, UserTrackData::KEYED, p, 1.0f, Vector3());
            t->addTrackData(hd);
        }
        s.node.refineTrackers_.push_back(t.get());
        s.tracks.push_back(std::move(t));
    }
    s.node.initialFrameA_ = s.frames.front();
    s.stereo = o.stereo;
}

// The driver's three passes.
struct Pass
{
    bool robust, focal, offsets, lens, stereo;
};
constexpr Pass kPasses[3] = {
    {false, false, false, false, false}, {true, true, false, false, true}, {true, true, true, true, true}};

void runPass(Scene& s, const Pass& p, QObject* log = nullptr)
{
    s.node.bundleAdjustInitialMotion(p.robust, s.camera(), s.lens(), p.focal, p.offsets, p.lens,
                                     s.stereo ? s.stereoClip : UniqueId(), p.stereo, log);
}

double objectiveCost(CameraSolveBundleData& data, int m, int n, const std::vector<double>& x)
{
    std::vector<double> r(static_cast<size_t>(m));
    int mm = m, nn = n, flag = 1;
    CameraSolveNode::bundleObjectiveLM(&data, &mm, &nn, x.data(), r.data(), &flag);
    double c = 0.0;
    for (double e : r)
        c += e * e;
    return c;
}

// Failed checks are written to a temporary stream while it lives.
class AssertionCapture
{
public:
    AssertionCapture() : file_(std::tmpfile()) { kvSetAssertionStream(&file_); }
    ~AssertionCapture()
    {
        kvSetAssertionStream(nullptr);
        if (file_)
            std::fclose(file_);
    }
    std::string text()
    {
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        char buffer[512];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
            out.append(buffer, got);
        return out;
    }

private:
    FILE* file_;
};

// Everything the adjustment may write, to tell whether it wrote.
struct Snapshot
{
    std::vector<Vector3> positions;
    std::vector<Quaternion> rotations;
    float focal = 0.0f;
    float lowOrder = 0.0f;
    std::vector<Vector3> points;

    explicit Snapshot(const Scene& s)
    {
        for (int f : s.frames) {
            positions.push_back(s.camera()->getTranslation(f));
            rotations.push_back(s.camera()->getRotationQuaternion(f));
        }
        focal = s.camera()->getFocalLength(s.frames[0], Camera::FOCAL_PIXELS);
        lowOrder = s.lens() ? s.lens()->getLowOrder(0.0) : 0.0f;
        for (const auto& t : s.tracks)
            points.push_back(t->solvedPos_);
    }
    bool operator==(const Snapshot& o) const
    {
        auto same3 = [](const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
        for (size_t i = 0; i < positions.size(); ++i)
            if (!same3(positions[i], o.positions[i]) || rotations[i].x != o.rotations[i].x
                || rotations[i].y != o.rotations[i].y || rotations[i].z != o.rotations[i].z
                || rotations[i].w != o.rotations[i].w)
                return false;
        for (size_t i = 0; i < points.size(); ++i)
            if (!same3(points[i], o.points[i]))
                return false;
        return focal == o.focal && lowOrder == o.lowOrder;
    }
};

// RMS distance of the solved points and key-frame centres from the truth
// after the best similarity transform.
double alignedError(const Scene& s)
{
    std::vector<Vector3> solved, truth;
    for (size_t k = 0; k < s.frames.size(); ++k) {
        solved.push_back(s.camera()->getTranslation(s.frames[k]));
        truth.push_back(s.pos[k]);
    }
    for (size_t i = 0; i < s.tracks.size(); ++i) {
        solved.push_back(s.tracks[i]->solvedPos_);
        truth.push_back(s.points[i]);
    }
    return SyntheticScene::alignedRmsError(solved, truth);
}

// What a minimiser hook saw, and the objective at the start.
struct Probe
{
    int m = -1;
    int n = -1;
    double startMax = -1.0;
};

bool probeStart(void* context, CameraSolveBundleData& data, int m, int n, double* x)
{
    Probe& p = *static_cast<Probe*>(context);
    p.m = m;
    p.n = n;
    std::vector<double> r(static_cast<size_t>(m));
    int mm = m, nn = n, flag = 1;
    CameraSolveNode::bundleObjectiveLM(&data, &mm, &nn, x, r.data(), &flag);
    p.startMax = 0.0;
    for (double e : r)
        p.startMax = std::max(p.startMax, std::fabs(e));
    return false;
}

// At the noise-free truth every residual is zero, and each pass packs the
// variables its flags ask for: 6 per later key frame (5 with the roll
// locked), 7 for a helper frame with its focal length, one depth per
// tracker but the fixed one, the focal length from pass 2 on, two offsets
// per tracker and the lens term in pass 3.
TEST(CameraSolveBundleTest, ZeroResidualsAtTruthAndPackingPerPass)
{
    struct Case
    {
        const char* name;
        Options options;
        int expected[3];
    };
    const int T = 12;
    Options plain;
    plain.trackers = T;
    plain.imageNoise = 0.0;
    plain.disturb = false;
    Options lockRoll = plain;
    lockRoll.lockRoll = true;
    Options known = plain;
    known.focalStatus = Camera::KNOWN;
    Options helper = plain;
    helper.helper = true;
    Options lens = plain;
    lens.lens = true;
    Options offCentre = plain;
    offCentre.translation = 1;
    Options stereo = plain;
    stereo.stereo = true;
    const std::vector<Case> cases = {
        {"normal", plain, {12 + T - 1, 12 + T - 1 + 1, 12 + T - 1 + 1 + 2 * T}},
        {"lock roll", lockRoll, {10 + T - 1, 10 + T - 1 + 1, 10 + T - 1 + 1 + 2 * T}},
        {"focal known", known, {12 + T - 1, 12 + T - 1, 12 + T - 1 + 2 * T}},
        {"helper", helper, {18 + T - 1, 18 + T - 1 + 2, 18 + T - 1 + 2 + 2 * T}},
        {"lens", lens, {12 + T - 1, 12 + T - 1 + 1, 12 + T - 1 + 1 + 2 * T + 1}},
        // One radius and the rotations; depths follow the pivot and stay.
        {"off-centre", offCentre, {1 + 6, 1 + 6 + 1, 1 + 6 + 1 + 2 * T}},
        // The rig's interocular (unknown) and convergence (unknown) join
        // from pass 2 on; every frame also sees the second eye.
        {"stereo", stereo, {12 + T - 1, 12 + T - 1 + 3, 12 + T - 1 + 3 + 2 * T}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        build(s, c.options);
        const int views = c.options.helper ? 4 : c.options.stereo ? 6 : 3;
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(p + 1);
            AssertionCapture asserts;
            Probe probe;
            s.node.bundleMinimiser_ = probeStart;
            s.node.bundleMinimiserContext_ = &probe;
            runPass(s, kPasses[p]);
            EXPECT_EQ(probe.n, c.expected[p]);
            EXPECT_EQ(probe.m, 2 * views * T);
            EXPECT_LT(probe.startMax, 1e-6);
            EXPECT_EQ(asserts.text(), "");
        }
    }
}

// The three passes bring a disturbed initial solution closer to the truth:
// structure and camera path after the scale alignment, and the focal
// length. 30 trackers give more than 100 variables in pass 3, so that
// pass runs the sparse driver.
TEST(CameraSolveBundleTest, ThreePassesImproveANoisySolution)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        Scene s;
        Options o;
        o.seed = seed;
        build(s, o);
        const double before = alignedError(s);
        const double focalBefore = std::fabs(s.camera()->getFocalLength(0, Camera::FOCAL_PIXELS) - s.focal);
        AssertionCapture asserts;
        for (const Pass& p : kPasses)
            runPass(s, p);
        const double after = alignedError(s);
        const double focalAfter = std::fabs(s.camera()->getFocalLength(0, Camera::FOCAL_PIXELS) - s.focal);
        EXPECT_LT(after, 0.5 * before) << before << " -> " << after;
        EXPECT_LT(focalAfter, 0.75 * focalBefore) << focalBefore << " -> " << focalAfter;
        EXPECT_EQ(asserts.text(), "");
    }
}

// A helper camera's pose is refined with the main camera's.
TEST(CameraSolveBundleTest, HelperCameraMovesTowardsTheTruth)
{
    Scene s;
    Options o;
    o.helper = true;
    build(s, o);
    Camera* h = s.helper();
    const Vector3 start = vec3Add(s.helperPos, {0.05, -0.04, 0.03});
    h->setTranslation(s.helperFrame, start, kKeyKind, false);
    for (const Pass& p : kPasses)
        runPass(s, p);
    // Compare in the frame of the scaled solution.
    double num = 0.0, den = 0.0;
    for (size_t i = 0; i < s.tracks.size(); ++i) {
        num += vec3Dot(s.tracks[i]->solvedPos_, s.points[i]);
        den += vec3Dot(s.tracks[i]->solvedPos_, s.tracks[i]->solvedPos_);
    }
    const double scale = num / den;
    const double after = vec3Length(vec3Sub(vec3Scale(h->getTranslation(s.helperFrame), scale), s.helperPos));
    EXPECT_LT(after, 0.5 * vec3Length(vec3Sub(start, s.helperPos)));
}

// The refusals go to standard output and leave everything as it was.
TEST(CameraSolveBundleTest, RefusalsChangeNothing)
{
    struct Case
    {
        const char* name;
        const char* text;
        void (*prepare)(Scene&);
    };
    const std::vector<Case> cases = {
        {"no camera", "CAN'T BUNDLE: NO CAMERA\n", nullptr},
        {"one key", "CAN'T BUNDLE: NO FRAMES\n",
         [](Scene& s) {
             s.camera()->removeKey(5, Camera::TRANSLATION | Camera::ROTATION);
             s.camera()->removeKey(10, Camera::TRANSLATION | Camera::ROTATION);
         }},
        {"three trackers in the second frame", "CAN'T BUNDLE: NO FRAMES WITH STRUCTURE\n",
         [](Scene& s) {
             s.camera()->removeKey(10, Camera::TRANSLATION | Camera::ROTATION);
             for (size_t i = 3; i < s.tracks.size(); ++i)
                 s.tracks[i]->getTrackData(s.clip)->setEndFrame(4);
         }},
        // Two frames, four trackers, offsets: 6 + 3 + 1 + 8 variables for
        // 16 residuals.
        {"more variables than residuals", "",
         [](Scene& s) { s.camera()->removeKey(10, Camera::TRANSLATION | Camera::ROTATION); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        Options o;
        o.trackers = 4;
        build(s, o);
        if (c.prepare)
            c.prepare(s);
        const Snapshot before(s);
        testing::internal::CaptureStdout();
        s.node.bundleAdjustInitialMotion(true, c.prepare ? s.camera() : nullptr, nullptr, true, true, false,
                                         UniqueId(), false, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
        EXPECT_TRUE(Snapshot(s) == before);
    }
}

// A failed fit writes nothing, and the lens keeps its term even though the
// objective tried others on the way.
bool failAfterTrials(void* context, CameraSolveBundleData& data, int m, int n, double* x)
{
    int* trials = static_cast<int*>(context);
    std::vector<double> y(x, x + n);
    for (double step : {0.5, -0.7, 1.3}) {
        y[0] = x[0] + step; // the lens term leads the vector without an off-centre radius
        objectiveCost(data, m, n, y);
        ++*trials;
    }
    return false;
}

TEST(CameraSolveBundleTest, FailedFitLeavesTheLensAsItWas)
{
    Scene s;
    Options o;
    o.lens = true;
    build(s, o);
    s.lens()->setLowOrder(0.0, 0.05f);
    const Snapshot before(s);
    int trials = 0;
    s.node.bundleMinimiser_ = failAfterTrials;
    s.node.bundleMinimiserContext_ = &trials;
    runPass(s, kPasses[2]);
    EXPECT_EQ(trials, 3);
    EXPECT_EQ(s.lens()->getLowOrder(0.0), 0.05f);
    EXPECT_TRUE(Snapshot(s) == before);

    // A successful pass writes the solved term.
    s.node.bundleMinimiser_ = nullptr;
    runPass(s, kPasses[2]);
    EXPECT_NE(s.lens()->getLowOrder(0.0), 0.05f);
}

// A tracker not measured in the first initial frame has no anchor: it is
// left out, and the rest is adjusted as usual.
TEST(CameraSolveBundleTest, TrackerWithoutAnchorIsLeftOut)
{
    Scene s;
    Options o;
    build(s, o);
    UserTrack* late = s.tracks[0].get();
    late->getTrackData(s.clip)->setStartFrame(5);
    ASSERT_FALSE(late->getTrackData(s.clip)->isValidFrame(0));
    const Vector3 kept = late->solvedPos_;
    const Vector3 other = s.tracks[1]->solvedPos_;
    AssertionCapture asserts;
    runPass(s, kPasses[0]);
    EXPECT_EQ(asserts.text(), "");
    EXPECT_EQ(late->solvedPos_.x, kept.x);
    EXPECT_EQ(late->solvedPos_.y, kept.y);
    EXPECT_EQ(late->solvedPos_.z, kept.z);
    EXPECT_GT(vec3Length(vec3Sub(s.tracks[1]->solvedPos_, other)), 0.0);
}

// The sparse driver ends where lmdif ends on the adjustment's own problem
// (above 100 variables, small enough for lmdif): same cost to 1e-6
// relative, same solution to the stopping tolerance.
struct Comparison
{
    int n = 0;
    double denseCost = 0.0;
    double sparseCost = 0.0;
    double startCost = 0.0;
    double maxDifference = 0.0;
    double maxValue = 0.0;
};

bool compareDrivers(void* context, CameraSolveBundleData& data, int m, int n, double* x)
{
    Comparison& c = *static_cast<Comparison*>(context);
    std::vector<double> dense(x, x + n), sparse(x, x + n);
    c.n = n;
    c.startCost = objectiveCost(data, m, n, dense);
    const bool denseOk = minimiseLM(CameraSolveNode::bundleObjectiveLM, &data, m, n, dense.data(), kEpsfcn);
    int shared = 0;
    std::vector<int> blocks, rows;
    CameraSolveNode::bundleSparseLayout(data, n, shared, blocks, rows);
    SparseLM lm(shared, blocks, rows);
    const bool sparseOk = lm.minimise(CameraSolveNode::bundleObjectiveLM, &data, m, n, sparse.data(), kEpsfcn);
    c.denseCost = objectiveCost(data, m, n, dense);
    c.sparseCost = objectiveCost(data, m, n, sparse);
    for (int j = 0; j < n; ++j) {
        c.maxDifference = std::max(c.maxDifference, std::fabs(dense[size_t(j)] - sparse[size_t(j)]));
        c.maxValue = std::max(c.maxValue, std::fabs(dense[size_t(j)]));
    }
    std::copy(sparse.begin(), sparse.end(), x);
    return denseOk && sparseOk;
}

TEST(CameraSolveBundleTest, SparseDriverMatchesLmdif)
{
    struct Case
    {
        const char* name;
        Options options;
        int pass;
    };
    Options many;
    many.trackers = 100;
    Options withHelper;
    withHelper.trackers = 40;
    withHelper.helper = true;
    Options withLens;
    withLens.trackers = 40;
    withLens.lens = true;
    Options withStereo;
    withStereo.trackers = 30;
    withStereo.stereo = true;
    const std::vector<Case> cases = {
        {"pass 2, 100 trackers", many, 1},
        {"pass 3, helper", withHelper, 2},
        {"pass 3, lens", withLens, 2},
        {"pass 3, stereo", withStereo, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        build(s, c.options);
        Comparison cmp;
        s.node.bundleMinimiser_ = compareDrivers;
        s.node.bundleMinimiserContext_ = &cmp;
        runPass(s, kPasses[c.pass]);
        EXPECT_GT(cmp.n, 100);
        EXPECT_LT(cmp.denseCost, cmp.startCost);
        EXPECT_NEAR(cmp.sparseCost, cmp.denseCost, 1e-6 * cmp.denseCost);
        EXPECT_LE(cmp.maxDifference, 1e-5 * std::max(1.0, cmp.maxValue));
    }
}

// Pass 3 reports the solved field of view when it solved the focal length,
// then the mean and largest error of the first and last main-camera frame
// (and of the second eye in a stereo solve); a failed fit posts nothing.
TEST(CameraSolveBundleTest, Pass3ReportsToTheSolverLog)
{
    const std::regex fov(R"(\nInitial Solution:\nFOV: \d+\.\d\d x \d+\.\d\d \(focal= \d+\.\d\d mm\))");
    const std::regex error(R"(Error: (\d+\.\d\d\(\d+\.\d\d\) ){2})");
    const std::regex stereoError(R"(Error: (\d+\.\d\d\(\d+\.\d\d\) ){2}\nStereo: (\d+\.\d\d\(\d+\.\d\d\) ){2})");
    struct Case
    {
        const char* name;
        Options options;
        std::vector<const std::regex*> lines;
    };
    Options known;
    known.focalStatus = Camera::KNOWN;
    Options stereo;
    stereo.stereo = true;
    const std::vector<Case> cases = {
        {"focal solved", Options(), {&fov, &error}},
        {"focal known", known, {&error}},
        {"stereo", stereo, {&fov, &stereoError}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        build(s, c.options);
        LogSink sink;
        runPass(s, kPasses[0]);
        runPass(s, kPasses[1]);
        runPass(s, kPasses[2], &sink);
        const std::vector<std::string> lines = sink.take();
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(std::regex_match(lines[i], *c.lines[i])) << lines[i];
    }

    Scene s;
    build(s, Options());
    LogSink sink;
    s.node.bundleMinimiser_ = [](void*, CameraSolveBundleData&, int, int, double*) { return false; };
    runPass(s, kPasses[2], &sink);
    EXPECT_TRUE(sink.take().empty());
}

// Key frames are taken at their nearest whole frame, each frame once.
TEST(CameraSolveBundleTest, KeyFramesRoundToWholeFrames)
{
    struct Case
    {
        const char* name;
        double keys[2];
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"10.4 and 10.6", {10.4, 10.6}, {0, 10, 11}},
        {"10.2 and 10.4", {10.2, 10.4}, {0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.frames = {0, 10, 11};
        Options o;
        o.disturb = false;
        build(s, o);
        Camera* cam = s.camera();
        for (int f : {10, 11})
            cam->removeKey(f, Camera::TRANSLATION | Camera::ROTATION);
        for (int k = 0; k < 2; ++k) {
            cam->setTranslation(c.keys[k], s.pos[size_t(k + 1)], kKeyKind, false);
            cam->setRotationQuaternion(c.keys[k], s.rot[size_t(k + 1)], kKeyKind, false);
        }
        std::vector<int> frames;
        s.node.bundleMinimiserContext_ = &frames;
        s.node.bundleMinimiser_ = [](void* context, CameraSolveBundleData& data, int, int, double*) {
            auto& out = *static_cast<std::vector<int>*>(context);
            out.assign(data.frame_num_, data.frame_num_ + data.num_frames_);
            return false;
        };
        runPass(s, kPasses[0]);
        EXPECT_EQ(frames, c.expected);
    }
}

// Focal keys: a constant focal length gets its one key; a variable one
// with the initial focal length held gets the same value at every key
// frame; a free variable one gets a value of its own per frame.
TEST(CameraSolveBundleTest, FocalKeysFollowTheFocalType)
{
    struct Case
    {
        const char* name;
        int type;
        bool constInitial;
        bool sameEverywhere;
    };
    const std::vector<Case> cases = {
        {"constant", Camera::CONSTANT, false, true},
        {"variable, initial held", Camera::VARIABLE, true, true},
        {"variable", Camera::VARIABLE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        build(s, Options());
        s.camera()->setFocalType(c.type);
        s.node.constInitialFocal_ = c.constInitial;
        for (const Pass& p : kPasses)
            runPass(s, p);
        const float f0 = s.camera()->getFocalLength(s.frames[0], Camera::FOCAL_PIXELS);
        EXPECT_NE(f0, float(s.focal * 1.05));
        bool same = true;
        for (int f : s.frames) {
            same = same && s.camera()->getFocalLength(f, Camera::FOCAL_PIXELS) == f0;
            if (c.type == Camera::VARIABLE) {
                EXPECT_TRUE(s.camera()->isKeyFrame(f, Camera::FOCAL)) << f;
            }
        }
        EXPECT_EQ(same, c.sameEverywhere);
    }
}

// The first tracker with a distance prior holds its depth, inside the
// prior's window; without priors the nearest tracker is held.
TEST(CameraSolveBundleTest, FixedTrackerFollowsThePriors)
{
    Scene s;
    build(s, Options());
    UserTrack* prior = s.tracks[3].get();
    const double d = vec3Length(s.points[3]);
    prior->distance_ = d;
    prior->distanceUncertainty_ = 0.05;
    int fixed = -2;
    bool (*const probeFixed)(void*, CameraSolveBundleData&, int, int, double*)
        = [](void* context, CameraSolveBundleData& data, int, int, double*) {
              *static_cast<int*>(context) = data.fixed_tracker_;
              return false;
          };
    s.node.bundleMinimiserContext_ = &fixed;
    s.node.bundleMinimiser_ = probeFixed;
    runPass(s, kPasses[0]);
    EXPECT_EQ(fixed, 3);
    s.node.bundleMinimiser_ = nullptr;
    for (const Pass& p : kPasses)
        runPass(s, p);
    const double solved = vec3Length(prior->solvedPos_); // frame 0 sits at the origin
    EXPECT_GE(solved, d - 0.05 - 1e-9);
    EXPECT_LE(solved, d + 0.05 + 1e-9);

    Scene t;
    build(t, Options());
    size_t nearest = 0;
    for (size_t i = 1; i < t.tracks.size(); ++i)
        if (vec3Length(t.tracks[i]->solvedPos_) < vec3Length(t.tracks[nearest]->solvedPos_))
            nearest = i;
    t.node.bundleMinimiserContext_ = &fixed;
    t.node.bundleMinimiser_ = probeFixed;
    runPass(t, kPasses[0]);
    EXPECT_EQ(fixed, int(nearest));
}

// Under the robust cost soft trackers get the pseudo-Huber residual and
// hard ones keep the plain, signed one.
TEST(CameraSolveBundleTest, HardTrackersKeepThePlainResidual)
{
    Scene s;
    Options o;
    o.trackers = 8;
    build(s, o);
    for (size_t i = 4; i < s.tracks.size(); ++i)
        s.tracks[i]->hard_ = false;
    struct Signs
    {
        bool hardNegative = false;
        bool softNegative = false;
    } signs;
    s.node.bundleMinimiserContext_ = &signs;
    s.node.bundleMinimiser_ = [](void* context, CameraSolveBundleData& data, int m, int n, double* x) {
        Signs& out = *static_cast<Signs*>(context);
        std::vector<double> r(static_cast<size_t>(m));
        int mm = m, nn = n, flag = 1;
        CameraSolveNode::bundleObjectiveLM(&data, &mm, &nn, x, r.data(), &flag);
        int fidx = 0;
        for (int f = 0; f < data.num_frames_; ++f)
            for (int t = 0; t < data.num_trackers_; ++t)
                if (data.frame_active_[f * data.num_trackers_ + t])
                    for (int k = 0; k < 2; ++k, ++fidx)
                        (data.tracker_hard_[t] ? out.hardNegative : out.softNegative) |= r[size_t(fidx)] < 0.0;
        return false;
    };
    runPass(s, kPasses[1]);
    EXPECT_TRUE(signs.hardNegative);
    EXPECT_FALSE(signs.softNegative);
}

} // namespace

