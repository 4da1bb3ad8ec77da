#include "geometry/CornerPin.h"

#include "geometry/BezierParam.h"
#include "geometry/Homography.h"
#include "geometry/TextNumbers.h"
#include "utils/ApplicationLog.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool validIndex(int index)
{
    return index >= 0 && index < 4;
}

const char* const kBaseNames[4] = {"base0", "base1", "base2", "base3"};
const char* const kCornerNames[4] = {"corner0", "corner1", "corner2", "corner3"};

} // namespace

CornerPin::CornerPin()
{
    // The fourth point completes the unit square, so the default pin's
    // homography is the identity.
    base_[0] = Point2(0.0, 1.0);
    base_[1] = Point2(1.0, 1.0);
    base_[2] = Point2(1.0, 0.0);
    base_[3] = Point2(0.0, 0.0);
    for (int i = 0; i < 4; ++i)
        corner_[i].setValue(0.0, Point2Param(base_[i]));
}

CornerPin::CornerPin(const CornerPin& other) = default;

CornerPin& CornerPin::operator=(const CornerPin& other)
{
    if (this == &other)
        return *this;
    for (int i = 0; i < 4; ++i) {
        base_[i] = other.base_[i];
        corner_[i] = other.corner_[i];
    }
    return *this;
}

CornerPin::~CornerPin() = default;

std::string CornerPin::typeString() const
{
    return "cornerPin";
}

void CornerPin::setCorner(int index, const Point2& position, float frame, bool /*raw*/)
{
    if (!validIndex(index))
        return;
    corner_[index].setValue(static_cast<double>(frame), Point2Param(position));
}

Point2 CornerPin::getCorner(int index, float frame, bool /*raw*/) const
{
    KV_ASSERT(validIndex(index));
    if (!validIndex(index))
        return Point2();
    const Point2Param value = corner_[index].evaluate(static_cast<double>(frame));
    return Point2(value.getComponent(0), value.getComponent(1));
}

XMLElement* CornerPin::getXML() const
{
    auto* element = new XMLElement("cornerPin");
    element->setAttribute("type", typeString());
    for (int i = 0; i < 4; ++i)
        element->addChild(new XMLElement(kBaseNames[i], cFormat("%g %g", base_[i].x, base_[i].y)));
    for (int i = 0; i < 4; ++i) {
        XMLElement* channel = corner_[i].getXML();
        if (!channel)
            continue;
        channel->setAttribute("name", kCornerNames[i]);
        element->addChild(channel);
    }
    return element;
}

bool CornerPin::setXML(const XMLElement& element)
{
    if (element.getAttribute("type") != typeString())
        return false;
    for (int c = 0; c < element.getNumChildren(); ++c) {
        const XMLElement* child = element.getChild(c);
        if (!child)
            continue;
        const std::string& name = child->getName();
        if (name == "bezierAnimParam") {
            const std::string channel = child->getAttribute("name");
            for (int i = 0; i < 4; ++i)
                if (channel == kCornerNames[i])
                    corner_[i].setXML(*child);
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            if (name != kBaseNames[i])
                continue;
            // A coordinate that does not parse keeps its value.
            double x = base_[i].x;
            double y = base_[i].y;
            cScan(child->getValue(), "%lg%lg", &x, &y);
            base_[i] = Point2(x, y);
        }
    }
    return true;
}

void CornerPin::setPoints(const Point2& p0, const Point2& p1, const Point2& p2, const Point2& p3, int frame, int in,
                          int out)
{
    base_[0] = p0;
    base_[1] = p1;
    base_[2] = p3;
    base_[3] = p2;
    for (int i = 0; i < 4; ++i) {
        corner_[i].removeAllKeys();
        if (in != -1 && out != -1)
            corner_[i].setRange(in, out);
        corner_[i].setValue(frame, Point2Param(base_[i]));
    }
}

void CornerPin::setCornerCurve(int index, int component, const BezierParam& curve)
{
    if (!validIndex(index))
        return;
    corner_[index].setCurve(static_cast<unsigned>(component), curve);
}

void CornerPin::setCornerRange(int index, float in, float out)
{
    if (!validIndex(index))
        return;
    corner_[index].setRange(in, out);
}

int CornerPin::getInPoint() const
{
    double in = corner_[0].inPoint();
    for (int i = 1; i < 4; ++i)
        in = std::max(in, corner_[i].inPoint());
    return static_cast<int>(std::floor(in));
}

int CornerPin::getOutPoint() const
{
    double out = corner_[0].outPoint();
    for (int i = 1; i < 4; ++i)
        out = std::min(out, corner_[i].outPoint());
    return static_cast<int>(std::ceil(out));
}

float CornerPin::getFirstCornerInPoint() const
{
    return static_cast<float>(corner_[0].inPoint());
}

float CornerPin::getFirstCornerOutPoint() const
{
    return static_cast<float>(corner_[0].outPoint());
}

Matrix3 CornerPin::getHomography(float frame) const
{
    Point2 corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = getCorner(i, frame, false);
    Matrix3 h;
    Homography::solve(h, 4, base_, corners, 1.25f);
    return h;
}

void CornerPin::transformCorner(int index, const Matrix3& h, float frame)
{
    if (!validIndex(index))
        return;
    const Point2 c = getCorner(index, frame, false);
    const double x = h(0, 0) * c.x + h(0, 1) * c.y + h(0, 2);
    const double y = h(1, 0) * c.x + h(1, 1) * c.y + h(1, 2);
    const double w = h(2, 0) * c.x + h(2, 1) * c.y + h(2, 2);
    // A corner sent to infinity (or a matrix holding NaN) would key a value
    // no lookup can use; the corner keeps its place.
    if (!std::isfinite(x / w) || !std::isfinite(y / w))
        return;
    corner_[index].setValue(static_cast<double>(frame), Point2Param(x / w, y / w));
}

void CornerPin::transformCorners(const Matrix3& h, float frame)
{
    for (int i = 0; i < 4; ++i)
        transformCorner(i, h, frame);
}

void CornerPin::write(IOWriteBuffer& buffer) const
{
    for (int i = 0; i < 4; ++i) {
        buffer.putFloat(static_cast<float>(base_[i].x));
        buffer.putFloat(static_cast<float>(base_[i].y));
    }
    for (int i = 0; i < 4; ++i)
        corner_[i].write(buffer);
}

bool CornerPin::read(IOReadBuffer& buffer)
{
    for (int i = 0; i < 4; ++i) {
        const double x = buffer.getFloat();
        const double y = buffer.getFloat();
        base_[i] = Point2(x, y);
    }
    bool ok = !buffer.failed();
    for (int i = 0; i < 4 && ok; ++i) {
        ok = corner_[i].read(buffer) && !buffer.failed() && corner_[i].numCurves() == 2;
    }
    if (!ok) {
        ApplicationLog::log("Corner pin record is damaged or cut short; the pin is set back to its defaults");
        *this = CornerPin();
        return false;
    }
    return true;
}
