#include "nodes/solver/StereoSolveSettings.h"

#include "nodes/solver/CameraSolveNode.h"

namespace {

double curveValue(const BezierAnimParamType<FloatParam>& curve, double frame)
{
    float value = 0.0f;
    curve.evaluate(frame).getValue(value, false);
    return double(value);
}

} // namespace

double StereoSolveSettings::getInterocular(double frame, int units) const
{
    return CameraSolveNode::convertDistanceUnits(curveValue(interocular_, frame), 3, units);
}

double StereoSolveSettings::getConvergence(double frame, int units) const
{
    return CameraSolveNode::convertDistanceUnits(curveValue(convergence_, frame), 3, units);
}

double StereoSolveSettings::getSmoothedConvergence(double frame, int units) const
{
    return 0.5 * getConvergence(frame, units) + 0.25 * getConvergence(frame - 1.0, units) +
           0.25 * getConvergence(frame + 1.0, units);
}
