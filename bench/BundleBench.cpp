// Bundle adjustment of the initial solution, pass 3 (robust cost, focal
// length, per-tracker offsets and depths), on a synthetic initial solution:
// three key frames of a camera orbiting a cloud of 250 or 2,000 trackers
// seen in every frame (1920x1080, 0.3 pixel noise, a disturbed start).
//
// Sparse: the adjustment as it runs (SparseLM above 100 variables), whole
// pass. Dense: lmdif (minimiseLM) on the same record. At 250 trackers both
// run the whole pass; one iteration (the forward-difference Jacobian, the
// factorisation and the first trial step) is timed for both at 250 and
// 2,000 trackers. Dense at 2,000 is per iteration only: its Jacobian alone
// is 12,000 x 6,013 doubles (577 MB) and one QR about 4e11 flops, minutes
// per iteration. Counters: final cost (sum of squared weighted residuals),
// variables, residuals, accepted steps (sparse).
//
//   build/bench/BundleBench --benchmark_filter=Sparse
//   build/bench/BundleBench --benchmark_filter=DenseIteration/2000   (minutes)
//
// First figures (16 cores, shared, RelWithDebInfo): 250 trackers, whole
// pass sparse 8.8 ms against dense 5.9 s, the same final cost; one
// iteration 2.7 ms against 1.4 s. 2,000 trackers: whole pass sparse 77 ms,
// one iteration sparse 28 ms against dense 718 s.

#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "geometry/MinimiseLM.h"
#include "geometry/SparseLM.h"
#include "nodes/solver/CameraSolveBundleData.h"
#include "nodes/solver/CameraSolveNode.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kKeyKind = 4;
constexpr double kEpsfcn = 1e-8;

class BenchNode : public CameraSolveNode
{
public:
    BenchNode() : CameraSolveNode("Bench") {}
    using CameraSolveNode::bundleMinimiser_;
    using CameraSolveNode::bundleMinimiserContext_;
    using CameraSolveNode::cameras_;
    using CameraSolveNode::initialFrameA_;
    using CameraSolveNode::lensModels_;
    using CameraSolveNode::refineTrackers_;
};

struct Scene
{
    std::vector<std::unique_ptr<UserTrack>> tracks;
    BenchNode node;
};

Point2 project(const Vector3& C, const Quaternion& q, double f, const Camera& cam, const Vector3& X)
{
    const Vector3 xc = mat3MulVec3(vec3Sub(X, C), mat3Transpose(mat3FromQuaternion(q)));
    const Point2 c = cam.getImageCentre();
    return {f * xc.x / xc.z + c.x, f * xc.y / xc.z + c.y};
}

void build(Scene& s, int trackers)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> g(0.0, 1.0);
    const UniqueId clip = UniqueId::createRandom();
    const int frames[3] = {0, 5, 10};
    const double focal = 1500.0;
    Camera* cam = new Camera();
    cam->initFromFootage(IntRectangle(0, 1919, 0, 1079), 24.0, 1.0, 0, 20);
    cam->linkedId_ = clip;
    cam->setFocalType(Camera::CONSTANT);
    cam->setFocalStatus(Camera::UNKNOWN);
    std::vector<Vector3> pos;
    std::vector<Quaternion> rot;
    for (int k = 0; k < 3; ++k) {
        const Quaternion q = quatFromAxisAngleDegrees({0.0, 1.0, 0.0}, 10.0 * k);
        const Vector3 z = mat3MulVec3({0.0, 0.0, 1.0}, mat3FromQuaternion(q));
        rot.push_back(q);
        pos.push_back(vec3Sub({0.0, 0.0, 12.0}, vec3Scale(z, 12.0)));
        Vector3 p = pos.back();
        Quaternion r = q;
        if (k > 0) {
            p = vec3Add(p, vec3Scale({g(rng), g(rng), g(rng)}, 0.03));
            r = quatMul(quatFromAxisAngleDegrees(vec3Normalised({u(rng), u(rng), u(rng)}), 0.3), q);
        }
        cam->setTranslation(frames[k], p, kKeyKind, false);
        cam->setRotationQuaternion(frames[k], r, kKeyKind, false);
    }
    cam->setFocalLength(0, float(focal * 1.05), Camera::FOCAL_PIXELS, kKeyKind);
    s.node.cameras_.push_back(cam);
    s.node.lensModels_.push_back(nullptr);
    for (int i = 0; i < trackers; ++i) {
        const Vector3 X{2.5 * u(rng), 1.5 * u(rng), 12.0 + 4.0 * u(rng)};
        auto t = std::make_unique<UserTrack>("Track" + std::to_string(i), false);
        t->solved_ = true;
        t->active_ = true;
        t->solvedPos_ = vec3Add(X, vec3Scale({g(rng), g(rng), g(rng)}, 0.15));
        UserTrackData d;
        d.clipId_ = clip;
        d.inPoint_ = 0;
        d.outPoint_ = 10;
        for (int k = 0; k < 3; ++k) {
            const Point2 p = project(pos[size_t(k)], rot[size_t(k)], focal, *cam, X);
            d.setKey(frames[k], UserTrackData::KEYED, {p.x + 0.3 * g(rng), p.y + 0.3 * g(rng)}, 1.0f, Vector3());
        }
        t->addTrackData(d);
        s.node.refineTrackers_.push_back(t.get());
        s.tracks.push_back(std::move(t));
    }
    s.node.initialFrameA_ = 0;
}

struct Run
{
    bool sparse = true;
    bool oneIteration = false;
    int m = 0;
    int n = 0;
    int steps = 0;
    double cost = 0.0;
    CameraSolveBundleData* data = nullptr;
    bool sawJacobian = false;
};

// Stops the minimiser at the first trial step after the first Jacobian.
int oneIteration(void* p, int* m, int* n, const double* x, double* r, int* flag)
{
    Run& run = *static_cast<Run*>(p);
    CameraSolveNode::bundleObjectiveLM(run.data, m, n, x, r, flag);
    if (*flag == 2)
        run.sawJacobian = true;
    else if (run.sawJacobian)
        *flag = -1;
    return 1;
}

bool minimise(void* context, CameraSolveBundleData& data, int m, int n, double* x)
{
    Run& run = *static_cast<Run*>(context);
    run.m = m;
    run.n = n;
    run.data = &data;
    MinimiseLMFunction objective = run.oneIteration ? oneIteration : CameraSolveNode::bundleObjectiveLM;
    void* record = run.oneIteration ? static_cast<void*>(&run) : static_cast<void*>(&data);
    bool ok = false;
    if (run.sparse) {
        int shared = 0;
        std::vector<int> blocks, rows;
        CameraSolveNode::bundleSparseLayout(data, n, shared, blocks, rows);
        SparseLM lm(shared, blocks, rows);
        ok = lm.minimise(objective, record, m, n, x, kEpsfcn);
        run.steps = lm.iterations();
    } else {
        ok = minimiseLM(objective, record, m, n, x, kEpsfcn);
    }
    std::vector<double> r(static_cast<size_t>(m));
    int mm = m, nn = n, flag = 1;
    CameraSolveNode::bundleObjectiveLM(&data, &mm, &nn, x, r.data(), &flag);
    run.cost = 0.0;
    for (double e : r)
        run.cost += e * e;
    return ok;
}

void pass3(benchmark::State& state, bool sparse, bool oneIteration)
{
    Run run;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();
        build(*scene, int(state.range(0)));
        run = Run();
        run.sparse = sparse;
        run.oneIteration = oneIteration;
        scene->node.bundleMinimiser_ = minimise;
        scene->node.bundleMinimiserContext_ = &run;
        state.ResumeTiming();
        scene->node.bundleAdjustInitialMotion(true, scene->node.cameras_[0], nullptr, true, true, true, UniqueId(),
                                              false, nullptr);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["cost"] = run.cost;
    state.counters["variables"] = run.n;
    state.counters["residuals"] = run.m;
    if (sparse && !oneIteration)
        state.counters["steps"] = run.steps;
}

void BM_Pass3Sparse(benchmark::State& state) { pass3(state, true, false); }
void BM_Pass3Dense(benchmark::State& state) { pass3(state, false, false); }
void BM_Pass3SparseIteration(benchmark::State& state) { pass3(state, true, true); }
void BM_Pass3DenseIteration(benchmark::State& state) { pass3(state, false, true); }

BENCHMARK(BM_Pass3Sparse)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Pass3Dense)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Pass3SparseIteration)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Pass3DenseIteration)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
