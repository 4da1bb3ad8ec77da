#pragma once

#include "geometry/Line2.h"
#include "geometry/types/Extents.h"
#include "geometry/types/Point2.h"

#include <QColor>

#include <vector>

class XMLElement;

// One vanishing point marked by the user: up to six lines, each pinned at
// two image points on an edge that runs towards the point. Every line with
// both pins placed is a segment; the point is solved again from the segments
// whenever a pin changes. Lines not yet pinned run as guide rays from the
// vanishing point across the image, so the user sees where the converging
// edges should lie. Positions are image pixels; the window passed to the
// operations is the image's. The editors forward presses, drags and hover
// to it and draw it; the focal-estimate and scene-orientation nodes keep one
// per axis in their XML.
class VanishingTool
{
public:
    struct Line
    {
        Point2 pin1;
        Point2 pin2;
        bool pin1Set = false;
        bool pin2Set = false;
    };

    static constexpr int NUM_LINES = 6;

    // White, vanishing point at the origin, not solved, no lines, nothing
    // selected.
    VanishingTool();
    // The colour and point given, then reset(window, point).
    VanishingTool(const Extents& window, const Point2& point, const QColor& colour);
    VanishingTool(const VanishingTool& other) = default;
    VanishingTool& operator=(const VanishingTool& other) = default;
    VanishingTool* clone() const;

    // Not solved, six fresh guide rays from point.
    void reset(const Extents& window, const Point2& point);
    // Moves the point and re-aims the lines without placed pins; the solved
    // flag stays.
    void setVanishingPoint(const Extents& window, const Point2& point);
    // Writes pin (0 or 1) of the line, placing it when set is true, then
    // solves again. Reported, and nothing changed, for a line or pin that
    // does not exist.
    void movePin(const Extents& window, int line, int pin, const Point2& point, bool set);
    // Unplaces the pin (its coordinates stay) and solves again; checked as
    // movePin.
    void removePin(const Extents& window, int line, int pin);
    // Hover: the placed pin, or else the line, nearest the point within
    // radius, into selectedLine(), selectedPin() and hoverPoint().
    void selectNearest(const Point2& point, double radius);
    // Line l from the vanishing point to its first pin when toVanishingPoint
    // is set or a pin is missing, else from its first to its second pin. The
    // unset line, reported, for a line that does not exist.
    Line2 getSegment(unsigned l, bool toVanishingPoint) const;

    // The guide rays: six directions spread over the angles in which the
    // window lies as seen from the vanishing point (all round when it lies
    // inside), each twice as long as the distance to the window's centre.
    // rebuild replaces every line; otherwise only lines without placed pins
    // are re-aimed.
    void buildLines(const Extents& window, bool rebuild);
    // The point from the placed segments: the mean of the pairwise crossings
    // (refined by least squares from three segments on), onto the line of a
    // single segment, or left alone without segments; then re-aims the guide
    // rays.
    void solveVanishingPoint(const Extents& window);
    // minimiseLM objective; data is a VanishingObjectiveData. Two residuals
    // per segment: the distances of its ends from the line through the
    // trial point and the segment's middle.
    static int vanishingObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);

    // Element "vanishingTool" (numbers with "%g" in the C locale); the caller
    // owns it.
    XMLElement* getXML() const;
    // Resets to the defaults and reads what the children give; values that
    // are not finite are ignored. True when the element has a child.
    bool setXML(const XMLElement& element);

    // Corner k of the window: 0 (x0, y0), 1 (x1, y0), 2 (x1, y1), 3 (x0, y1);
    // any other k is reported and gives (0, 0).
    static Point2 getCorner(const Extents& window, int k);

    const Point2& vanishingPoint() const { return vanishingPoint_; }
    bool isSolved() const { return solved_; }
    const std::vector<Line>& lines() const { return lines_; }
    const QColor& colour() const { return colour_; }
    void setColour(const QColor& colour) { colour_ = colour; }
    int selectedLine() const { return selectedLine_; }
    int selectedPin() const { return selectedPin_; }
    const Point2& hoverPoint() const { return hoverPoint_; }
    int dragLine() const { return dragLine_; }
    int dragPin() const { return dragPin_; }
    void setDrag(int line, int pin)
    {
        dragLine_ = line;
        dragPin_ = pin;
    }

private:
    bool checkPin(int line, int pin) const;

    QColor colour_ = QColor(255, 255, 255);
    int selectedLine_ = -1;
    int selectedPin_ = -1;
    int dragLine_ = -1;
    int dragPin_ = -1;
    Point2 hoverPoint_;
    Point2 vanishingPoint_;
    bool solved_ = false;
    std::vector<Line> lines_;
};
