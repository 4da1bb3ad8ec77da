#include "geometry/BezierAnimParam.h"

#include "geometry/TextNumbers.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <algorithm>

namespace {

// The smallest curve record: its count, mode, in and out points.
constexpr uint64_t minCurveBytes = 4 + 4 + 8 + 8;

} // namespace

BezierAnimParam::BezierAnimParam(const Param& param)
    : AnimParam(param)
{
    for (unsigned i = 0; i < param_->numComponents(); ++i)
        curves_.push_back(defaultCurve(i));
}

BezierAnimParam::BezierAnimParam(const BezierAnimParam& other) = default;

BezierAnimParam& BezierAnimParam::operator=(const BezierAnimParam& other)
{
    if (this == &other)
        return *this;
    AnimParam::operator=(other);
    const unsigned count = param_->numComponents();
    curves_.clear();
    for (unsigned i = 0; i < count; ++i)
        curves_.push_back(i < other.curves_.size() ? other.curves_[i] : defaultCurve(i));
    return *this;
}

BezierAnimParam::~BezierAnimParam() = default;

BezierParam BezierAnimParam::defaultCurve(unsigned idx) const
{
    BezierParam curve;
    curve.setInterpMode(param_->defaultInterpMode(idx));
    return curve;
}

AnimParam* BezierAnimParam::clone() const
{
    return new BezierAnimParam(*this);
}

void BezierAnimParam::setValue(double time, const Param& value)
{
    if (!param_->sameType(value) || !enabled_)
        return;
    for (unsigned i = 0; i < curves_.size(); ++i)
        curves_[i].setKey(time, value.getComponent(i));
}

void BezierAnimParam::setKey(double time, const Param& value, int flags, int protectMask)
{
    if (!param_->sameType(value) || !enabled_)
        return;
    for (unsigned i = 0; i < curves_.size(); ++i)
        curves_[i].setKey(time, value.getComponent(i), flags, protectMask);
}

bool BezierAnimParam::getValue(double time, Param& out) const
{
    if (!enabled_)
        return true;
    const unsigned count = std::min(unsigned(curves_.size()), out.numComponents());
    for (unsigned i = 0; i < count; ++i)
        out.setComponent(i, curves_[i].valueAt(time));
    return true;
}

void BezierAnimParam::removeKey(double time)
{
    for (BezierParam& curve : curves_) {
        int index = 0;
        if (curve.findKey(time, index, BezierParam::KEY_TOLERANCE))
            curve.removeKey(index);
    }
}

void BezierAnimParam::removeKeysBetween(double from, double to)
{
    for (BezierParam& curve : curves_) {
        int first = -1, last = -1;
        for (int j = 0; j < curve.size(); ++j) {
            const double t = curve.keyPosition(j);
            if (from < t && t < to) {
                if (first < 0)
                    first = j;
                last = j;
            }
        }
        if (first >= 0)
            curve.removeKeys(first, last);
    }
}

void BezierAnimParam::removeAllKeys()
{
    for (BezierParam& curve : curves_)
        curve.removeAllKeys();
}

int BezierAnimParam::numKeys(unsigned curveIdx) const
{
    return curveIdx < curves_.size() ? curves_[curveIdx].size() : 0;
}

double BezierAnimParam::keyFrame(int keyIdx, unsigned curveIdx) const
{
    return curveIdx < curves_.size() ? curves_[curveIdx].keyPosition(keyIdx) : 0.0;
}

bool BezierAnimParam::isKey(double time, unsigned curveIdx) const
{
    return curveIdx < curves_.size() && curves_[curveIdx].isKey(time, BezierParam::KEY_TOLERANCE);
}

BezierParam& BezierAnimParam::curve(unsigned idx)
{
    KV_ASSERT(idx < curves_.size());
    if (idx >= curves_.size()) {
        thread_local BezierParam spare;
        spare = BezierParam();
        return spare;
    }
    curves_[idx].setColour(param_->componentColour(idx));
    return curves_[idx];
}

const BezierParam& BezierAnimParam::curve(unsigned idx) const
{
    KV_ASSERT(idx < curves_.size());
    if (idx >= curves_.size()) {
        static const BezierParam empty;
        return empty;
    }
    return curves_[idx];
}

void BezierAnimParam::setCurve(unsigned idx, const BezierParam& curve)
{
    KV_ASSERT(idx < curves_.size());
    if (idx >= curves_.size())
        return;
    param_->setComponentColour(idx, curve.colour());
    curves_[idx] = curve;
}

void BezierAnimParam::setRange(double inPoint, double outPoint)
{
    for (BezierParam& curve : curves_) {
        curve.setInPoint(inPoint);
        curve.setOutPoint(outPoint);
    }
}

void BezierAnimParam::setInPoint(double x)
{
    for (BezierParam& curve : curves_)
        curve.setInPoint(x);
}

void BezierAnimParam::setOutPoint(double x)
{
    for (BezierParam& curve : curves_)
        curve.setOutPoint(x);
}

double BezierAnimParam::inPoint() const
{
    if (curves_.empty())
        return 0.0;
    double in = curves_.front().inPoint();
    for (const BezierParam& curve : curves_)
        in = std::max(in, curve.inPoint());
    return in;
}

double BezierAnimParam::outPoint() const
{
    if (curves_.empty())
        return 0.0;
    double out = curves_.front().outPoint();
    for (const BezierParam& curve : curves_)
        out = std::min(out, curve.outPoint());
    return out;
}

bool BezierAnimParam::merge(const BezierAnimParam& other)
{
    if (curves_.size() != other.curves_.size())
        return false;
    for (size_t i = 0; i < curves_.size(); ++i)
        curves_[i].merge(other.curves_[i]);
    return true;
}

bool BezierAnimParam::operator==(const BezierAnimParam& other) const
{
    if (other.curves_.size() < curves_.size())
        return false;
    for (size_t i = 0; i < curves_.size(); ++i) {
        if (!(curves_[i] == other.curves_[i]))
            return false;
    }
    return true;
}

bool BezierAnimParam::allCurvesDiffer(const BezierAnimParam& other) const
{
    for (size_t i = 0; i < curves_.size() && i < other.curves_.size(); ++i) {
        if (curves_[i] == other.curves_[i])
            return false;
    }
    return true;
}

XMLElement* BezierAnimParam::getXML() const
{
    auto* element = new XMLElement("bezierAnimParam");
    element->setAttribute("type", "bezierAnimParam");
    for (unsigned i = 0; i < curves_.size(); ++i) {
        XMLElement* child = curves_[i].getXML();
        const QColor colour = param_->componentColour(i);
        child->setAttribute("componentName", param_->componentName(i));
        child->setAttribute("componentColour", cFormat("%d %d %d", colour.red(), colour.green(), colour.blue()));
        element->addChild(child);
    }
    return element;
}

bool BezierAnimParam::setXML(const XMLElement& element)
{
    if (!element.hasAttribute("type") || element.getAttribute("type") != "bezierAnimParam")
        return false;
    for (int c = 0; c < element.getNumChildren(); ++c) {
        const XMLElement* child = element.getChild(c);
        if (!child->hasAttribute("componentName"))
            continue;
        const std::string name = child->getAttribute("componentName");
        for (unsigned j = 0; j < param_->numComponents() && j < curves_.size(); ++j) {
            if (param_->componentName(j) == name)
                curves_[j].setXML(*child);
        }
    }
    return true;
}

bool BezierAnimParam::read(IOReadBuffer& buffer)
{
    removeAllKeys();
    int32_t n = buffer.getInt();
    int version = 0;
    if (n < 0) {
        if (n == -2) {
            version = buffer.getInt();
            if (version < 0 || version > BINARY_VERSION)
                return false;
        } else if (n != -1) {
            return false;
        }
        n = buffer.getInt();
        if (buffer.failed())
            return false;
        setId(buffer.getUniqueId());
    }
    if (n < 0 || uint64_t(n) * minCurveBytes > buffer.remaining())
        return false;

    const unsigned components = param_->numComponents();
    for (int32_t i = 0; i < n; ++i) {
        BezierParam curve;
        if (!curve.read(buffer, version))
            return false;
        // A curve for a component the kind does not have is dropped.
        if (unsigned(i) < curves_.size())
            curves_[size_t(i)] = curve;
    }
    for (unsigned i = unsigned(std::max(n, 0)); i < components && i < curves_.size(); ++i)
        curves_[i] = defaultCurve(i);
    return !buffer.failed();
}

void BezierAnimParam::write(IOWriteBuffer& buffer) const
{
    buffer.putInt(-2);
    buffer.putInt(BINARY_VERSION);
    buffer.putInt(int32_t(curves_.size()));
    buffer.putUniqueId(getId());
    for (const BezierParam& curve : curves_)
        curve.write(buffer);
}
