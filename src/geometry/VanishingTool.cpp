#include "geometry/VanishingTool.h"

#include "geometry/MinimiseLM.h"
#include "geometry/TextNumbers.h"
#include "geometry/VanishingObjectiveData.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double length(const Point2& d)
{
    return std::sqrt(d.x * d.x + d.y * d.y);
}

bool isFinite(const Point2& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The crossing of the infinite lines through a0-a1 and b0-b1; false when
// they are parallel.
bool crossLines(const Point2& a0, const Point2& a1, const Point2& b0, const Point2& b1, Point2& out)
{
    const Point2 da = a1 - a0;
    const Point2 db = b1 - b0;
    const double det = da.x * db.y - da.y * db.x;
    if (std::fabs(det) < 1e-10)
        return false;
    const Point2 w = b0 - a0;
    const double t = (w.x * db.y - w.y * db.x) / det;
    out = a0 + da * t;
    return true;
}

// The distance of p from the infinite line through a and b; from a itself
// when they coincide.
double distanceToLine(const Point2& p, const Point2& a, const Point2& b)
{
    const Point2 d = b - a;
    const double l = length(d);
    if (!(l > 0.0))
        return length(p - a);
    return std::fabs(d.x * (p.y - a.y) - d.y * (p.x - a.x)) / l;
}

} // namespace

VanishingTool::VanishingTool() = default;

VanishingTool::VanishingTool(const Extents& window, const Point2& point, const QColor& colour)
    : colour_(colour)
{
    reset(window, point);
}

VanishingTool* VanishingTool::clone() const
{
    return new VanishingTool(*this);
}

Point2 VanishingTool::getCorner(const Extents& window, int k)
{
    switch (k) {
    case 0:
        return Point2(window.x0, window.y0);
    case 1:
        return Point2(window.x1, window.y0);
    case 2:
        return Point2(window.x1, window.y1);
    case 3:
        return Point2(window.x0, window.y1);
    default:
        KV_ASSERT(false);
        return Point2();
    }
}

void VanishingTool::reset(const Extents& window, const Point2& point)
{
    vanishingPoint_ = point;
    solved_ = false;
    buildLines(window, true);
}

void VanishingTool::setVanishingPoint(const Extents& window, const Point2& point)
{
    vanishingPoint_ = point;
    buildLines(window, false);
}

bool VanishingTool::checkPin(int line, int pin) const
{
    const bool lineOk = line >= 0 && line < (int)lines_.size();
    const bool pinOk = pin == 0 || pin == 1;
    KV_ASSERT(line >= 0 && line < (int)lines_.size());
    KV_ASSERT(pin == 0 || pin == 1);
    return lineOk && pinOk;
}

void VanishingTool::movePin(const Extents& window, int line, int pin, const Point2& point, bool set)
{
    if (!checkPin(line, pin))
        return;
    Line& l = lines_[size_t(line)];
    if (pin == 0) {
        l.pin1 = point;
        if (set)
            l.pin1Set = true;
    } else {
        l.pin2 = point;
        if (set)
            l.pin2Set = true;
    }
    solveVanishingPoint(window);
}

void VanishingTool::removePin(const Extents& window, int line, int pin)
{
    if (!checkPin(line, pin))
        return;
    Line& l = lines_[size_t(line)];
    if (pin == 0)
        l.pin1Set = false;
    else
        l.pin2Set = false;
    solveVanishingPoint(window);
}

Line2 VanishingTool::getSegment(unsigned l, bool toVanishingPoint) const
{
    KV_ASSERT(l < lines_.size());
    if (l >= lines_.size())
        return Line2();
    const Line& line = lines_[l];
    if (toVanishingPoint || !line.pin1Set || !line.pin2Set)
        return Line2(vanishingPoint_, line.pin1);
    return Line2(line.pin1, line.pin2);
}

void VanishingTool::selectNearest(const Point2& point, double radius)
{
    double best = radius;
    int line = -1;
    int pin = -1;
    Point2 hover = point;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        const double d1 = length(l.pin1 - point);
        const double d2 = length(l.pin2 - point);
        if (l.pin1Set && d1 < best) {
            best = d1;
            line = int(i);
            pin = 0;
            hover = l.pin1;
            continue;
        }
        if (l.pin2Set && d2 < best) {
            best = d2;
            line = int(i);
            pin = 1;
            hover = l.pin2;
            continue;
        }
        const Line2 segment = getSegment(unsigned(i), false);
        const double d = double(segment.distanceTo(point, true));
        if (d < best) {
            best = d;
            line = int(i);
            pin = l.pin1Set ? 1 : 0;
            hover = segment.closestPoint(point, true);
        }
    }
    selectedLine_ = line;
    selectedPin_ = pin;
    hoverPoint_ = hover;
}

void VanishingTool::buildLines(const Extents& window, bool rebuild)
{
    const Point2 v = vanishingPoint_;
    double g = 0.0;
    double f = 2.0 * std::numbers::pi;
    const bool inside = window.x0 <= v.x && v.x <= window.x1 && window.y0 <= v.y && v.y <= window.y1;
    if (!inside) {
        int a, b;
        if (v.x < window.x0) {
            if (v.y < window.y0)
                a = 1, b = 3;
            else if (v.y > window.y1)
                a = 0, b = 2;
            else
                a = 0, b = 3;
        } else if (v.x > window.x1) {
            if (v.y < window.y0)
                a = 2, b = 0;
            else if (v.y > window.y1)
                a = 3, b = 1;
            else
                a = 2, b = 1;
        } else if (v.y < window.y0) {
            a = 1, b = 0;
        } else {
            a = 3, b = 2;
        }
        const Point2 ca = getCorner(window, a) - v;
        const Point2 cb = getCorner(window, b) - v;
        const double angleA = std::atan2(ca.y, ca.x);
        const double angleB = std::atan2(cb.y, cb.x);
        g = std::min(angleA, angleB);
        f = std::max(angleA, angleB);
        if (f - g > std::numbers::pi) {
            // The window straddles the angle's cut at +-pi.
            const double h = g + 2.0 * std::numbers::pi;
            g = std::min(f, h);
            f = std::max(f, h);
        }
    }

    if (rebuild)
        lines_.clear();
    const Point2 centre(std::trunc((double(window.x0) + double(window.x1)) * 0.5),
                        std::trunc((double(window.y0) + double(window.y1)) * 0.5));
    const double reach = 2.0 * length(centre - v);
    for (int k = 1; k <= NUM_LINES; ++k) {
        const double a = g + k * (f - g) / double(NUM_LINES + 1);
        Line ray;
        ray.pin1 = Point2(v.x + reach * std::cos(a), v.y + reach * std::sin(a));
        if (rebuild) {
            lines_.push_back(ray);
            continue;
        }
        const int idx = k - 1;
        KV_ASSERT(idx < (int)lines_.size());
        if (idx >= (int)lines_.size())
            break;
        Line& line = lines_[size_t(idx)];
        // Lines the user has pinned keep their pins.
        if (!line.pin1Set && !line.pin2Set)
            line = ray;
    }
}

void VanishingTool::solveVanishingPoint(const Extents& window)
{
    VanishingObjectiveData data;
    for (const Line& l : lines_) {
        if (l.pin1Set && l.pin2Set)
            data.segments.emplace_back(l.pin1, l.pin2);
    }

    const size_t count = data.segments.size();
    if (count == 1) {
        // Slide the point onto the segment's line, keeping its distance from
        // the far end.
        const auto& [p, q] = data.segments.front();
        const bool firstFar = length(p - vanishingPoint_) >= length(q - vanishingPoint_);
        const Point2 a = firstFar ? p : q;
        const Point2 b = firstFar ? q : p;
        const double c = length(vanishingPoint_ - a);
        const double ab = length(b - a);
        if (ab > 0.0)
            vanishingPoint_ = a + (b - a) * (c / ab);
    } else if (count == 0) {
        solved_ = false;
    } else {
        Point2 sum;
        int crossings = 0;
        for (size_t i = 0; i < count; ++i) {
            for (size_t j = i + 1; j < count; ++j) {
                Point2 x;
                if (crossLines(data.segments[i].first, data.segments[i].second, data.segments[j].first,
                               data.segments[j].second, x)) {
                    sum = sum + x;
                    ++crossings;
                }
            }
        }
        if (crossings > 0) {
            data.average = sum * (1.0 / crossings);
            vanishingPoint_ = data.average;
            if (count >= 3) {
                double offset[2] = {0.0, 0.0};
                if (minimiseLM(&VanishingTool::vanishingObjectiveLM, &data, int(2 * count), 2, offset, 1e-6) &&
                    std::isfinite(offset[0]) && std::isfinite(offset[1]))
                    vanishingPoint_ = data.average + Point2(offset[0], offset[1]);
            }
            solved_ = true;
        }
    }
    buildLines(window, false);
}

int VanishingTool::vanishingObjectiveLM(void* data, int* m, int*, const double* x, double* residuals, int*)
{
    const auto* d = static_cast<const VanishingObjectiveData*>(data);
    const Point2 p = d->average + Point2(x[0], x[1]);
    int fidx = 0;
    for (const auto& [a, b] : d->segments) {
        if (fidx + 2 > *m)
            break;
        const Point2 middle = (a + b) * 0.5;
        residuals[fidx++] = distanceToLine(a, p, middle);
        residuals[fidx++] = distanceToLine(b, p, middle);
    }
    KV_ASSERT(fidx == *m);
    for (; fidx < *m; ++fidx)
        residuals[fidx] = 0.0;
    return 1;
}

XMLElement* VanishingTool::getXML() const
{
    auto* element = new XMLElement("vanishingTool");
    element->addChild(new XMLElement("point", cFormat("%g %g", vanishingPoint_.x, vanishingPoint_.y)));
    element->addChild(new XMLElement("solved", cFormat("%d", solved_ ? 1 : 0)));
    element->addChild(new XMLElement("colour", cFormat("%d %d %d", colour_.red(), colour_.green(), colour_.blue())));
    for (const Line& l : lines_) {
        auto* line = new XMLElement("line");
        line->addChild(new XMLElement("pin1", cFormat("%d %g %g", l.pin1Set ? 1 : 0, l.pin1.x, l.pin1.y)));
        line->addChild(new XMLElement("pin2", cFormat("%d %g %g", l.pin2Set ? 1 : 0, l.pin2.x, l.pin2.y)));
        element->addChild(line);
    }
    return element;
}

bool VanishingTool::setXML(const XMLElement& element)
{
    colour_ = QColor(255, 255, 255);
    vanishingPoint_ = Point2();
    solved_ = false;
    lines_.clear();
    // Selections into the old lines would point past the new ones.
    selectedLine_ = selectedPin_ = dragLine_ = dragPin_ = -1;

    auto readPin = [](const XMLElement* e, Point2& pin, bool& set) {
        int flag = 0;
        double x = 0.0, y = 0.0;
        if (!e || cScan(e->getValue(), "%d %lg %lg", &flag, &x, &y) != 3 || !isFinite(Point2(x, y)))
            return;
        pin = Point2(x, y);
        set = flag == 1;
    };

    for (int i = 0; i < element.getNumChildren(); ++i) {
        const XMLElement* child = element.getChild(i);
        const std::string& name = child->getName();
        if (name == "point") {
            double x = 0.0, y = 0.0;
            if (cScan(child->getValue(), "%lg %lg", &x, &y) == 2 && isFinite(Point2(x, y)))
                vanishingPoint_ = Point2(x, y);
        } else if (name == "solved") {
            solved_ = child->getValue() == "1";
        } else if (name == "colour") {
            int r = 0, g = 0, b = 0;
            if (cScan(child->getValue(), "%d %d %d", &r, &g, &b) == 3)
                colour_ = QColor(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255), 255);
        } else if (name == "line" && child->getNumChildren() > 0) {
            Line line;
            readPin(child->findChild("pin1"), line.pin1, line.pin1Set);
            readPin(child->findChild("pin2"), line.pin2, line.pin2Set);
            lines_.push_back(line);
        }
    }
    return element.getNumChildren() > 0;
}
