#include "mesh/MeshWarpData.h"

#include "mesh/MeshObject.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <vector>

const MeshObject* MeshWarpData::findObject(const UniqueId& id) const
{
    for (const MeshObject* o : objects)
        if (o && o->getId() == id)
            return o;
    return nullptr;
}

double meshWarpRMS(const MeshWarpData& data, int n, const double* parameters)
{
    if (data.m <= 0)
        return 0.0;
    std::vector<double> r(size_t(data.m), 0.0);
    MeshObject::meshWarpObjectiveLM(data, data.m, n, parameters, r.data());
    double sum = 0.0;
    for (double v : r)
        sum += v * v;
    return std::sqrt(sum / data.m);
}

namespace {

struct Context
{
    const MeshWarpData* data;
    int n;
};

double objective(unsigned n, const double* x, double* gradient, void* context)
{
    (void)gradient;
    const auto* c = static_cast<const Context*>(context);
    const double value = meshWarpRMS(*c->data, int(n), x);
    // A point the transform cannot take scores worst rather than poisoning
    // the simplex.
    return std::isfinite(value) ? value : HUGE_VAL;
}

} // namespace

double runSubplex(const MeshWarpData& data, int n, double* x, double tolerance, int maxEvaluations,
                  const double* steps)
{
    if (n <= 0)
        return meshWarpRMS(data, n, x);
    Context context{&data, n};
    nlopt_opt opt = nlopt_create(NLOPT_LN_SBPLX, unsigned(n));
    if (!opt)
        return meshWarpRMS(data, n, x);
    nlopt_set_min_objective(opt, objective, &context);
    nlopt_set_xtol_rel(opt, tolerance);
    nlopt_set_maxeval(opt, maxEvaluations);
    nlopt_set_initial_step(opt, steps);
    std::vector<double> trial(x, x + n);
    double best = HUGE_VAL;
    const nlopt_result result = nlopt_optimize(opt, trial.data(), &best);
    nlopt_destroy(opt);
    // A failed run keeps the start; the callers do not look at the outcome.
    if (result < 0 && result != NLOPT_ROUNDOFF_LIMITED)
        return meshWarpRMS(data, n, x);
    std::copy(trial.begin(), trial.end(), x);
    return best;
}

double minimiseWarp(const MeshWarpData& data, int m, int n, double* parameters)
{
    (void)m;
    const std::vector<double> steps(size_t(std::max(n, 1)), 1.0);
    double value = 0.0;
    for (int run = 0; run < 3; ++run)
        value = runSubplex(data, n, parameters, 0.0001, 1000, steps.data());
    return value;
}
