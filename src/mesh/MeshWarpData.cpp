#include "mesh/MeshWarpData.h"

#include "mesh/MeshObject.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <limits>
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

// A value the simplex can order: a point the objective cannot score ranks
// worst rather than poisoning the comparisons.
double orderable(double value)
{
    return std::isfinite(value) ? value : HUGE_VAL;
}

double callObjective(unsigned n, const double* x, double* gradient, void* context)
{
    (void)n;
    (void)gradient;
    return orderable((*static_cast<const SubplexObjective*>(context))(x));
}

bool validInput(int n, const double* x, double tolerance, int maxEvaluations, std::span<const double> steps)
{
    if (n <= 0 || !x || !std::isfinite(tolerance) || tolerance < 0.0 || maxEvaluations <= 0 ||
        steps.size() < size_t(n))
        return false;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(steps[size_t(i)]) || steps[size_t(i)] == 0.0)
            return false;
    return true;
}

} // namespace

double runSubplex(const SubplexObjective& objective, int n, double* x, double tolerance, int maxEvaluations,
                  std::span<const double> steps)
{
    if (n > 0 && !x)
        return std::numeric_limits<double>::quiet_NaN();
    const double start = objective(x);
    // NLopt reads a non-positive evaluation limit as none and falls back on
    // its own steps when ours are refused: neither may run. The start was
    // one evaluation of the allowance.
    if (!validInput(n, x, tolerance, maxEvaluations, steps) || maxEvaluations < 2)
        return start;
    nlopt_opt opt = nlopt_create(NLOPT_LN_SBPLX, unsigned(n));
    if (!opt)
        return start;
    std::vector<double> trial(x, x + n);
    double best = HUGE_VAL;
    nlopt_result result = nlopt_set_min_objective(opt, callObjective, const_cast<SubplexObjective*>(&objective));
    if (result > 0)
        result = nlopt_set_xtol_rel(opt, tolerance);
    if (result > 0)
        result = nlopt_set_maxeval(opt, maxEvaluations - 1);
    if (result > 0)
        result = nlopt_set_initial_step(opt, steps.data());
    if (result > 0)
        result = nlopt_optimize(opt, trial.data(), &best);
    nlopt_destroy(opt);
    // A stop forced by rounding still hands back its best point.
    if (result < 0 && result != NLOPT_ROUNDOFF_LIMITED)
        return start;
    // The simplex keeps its best point, but one it could not score, or no
    // better than where it began, is no reason to move.
    const bool finite = std::all_of(trial.begin(), trial.end(), [](double v) { return std::isfinite(v); });
    if (!finite || !(best < orderable(start)))
        return start;
    std::copy(trial.begin(), trial.end(), x);
    return best;
}

double runSubplex(const MeshWarpData& data, int n, double* x, double tolerance, int maxEvaluations,
                  std::span<const double> steps)
{
    return runSubplex([&data, n](const double* p) { return meshWarpRMS(data, n, p); }, n, x, tolerance,
                      maxEvaluations, steps);
}

double minimiseWarp(const MeshWarpData& data, int m, int n, double* parameters)
{
    (void)m;
    const std::vector<double> steps(size_t(std::max(n, 0)), 1.0);
    double value = 0.0;
    for (int run = 0; run < 3; ++run)
        value = runSubplex(data, n, parameters, 0.0001, 1000, steps);
    return value;
}
