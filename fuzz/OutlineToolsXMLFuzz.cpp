// The XML elements of the planar outline curve, the vanishing-point tool and
// the orientation box: the input is parsed as a document and its root read
// as each of them. What was read must evaluate, pick and solve without
// stalling, and an element that reads must write one that reads again the
// same.

#include "FuzzSupport.h"

#include "geometry/BezierCurve2D.h"
#include "geometry/Camera.h"
#include "geometry/OrientTool.h"
#include "geometry/VanishingTool.h"
#include "utils/XMLElement.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

// Solves cost time per pin; bounded inputs keep one run short.
constexpr size_t kMaxSolvedPins = 64;
constexpr size_t kMaxSolvedLines = 256;

const Camera& fixedCamera()
{
    static const Camera* camera = [] {
        auto* c = new Camera();
        c->extents_ = IntRectangle(1920, 1080);
        c->setFocalLength(10.0, 1500.0f, Camera::FOCAL_PIXELS, 2);
        c->setTranslation(10.0, Vector3(-3.0, 2.0, -12.0), 2, true);
        c->lookAt(10.0, Vector3(1.0, 0.0, 2.0), 0.0, 2, false);
        c->setTranslation(20.0, Vector3(4.0, 3.0, -11.0), 2, true);
        c->lookAt(20.0, Vector3(1.0, 0.0, 2.0), 0.0, 2, false);
        return c;
    }();
    return *camera;
}

void outline(const XMLElement& root)
{
    BezierCurve2D curve;
    if (!curve.setXML(root))
        return;
    for (double x : {-3.5, 0.0, 0.25, 1.0, 2.75, 1e6})
        (void)curve.evaluate(x);
    Point2 at;
    int which = 0;
    (void)curve.findNearestHandle(Point2(1, 2), at, which);
    (void)curve.findNearestPoint(Point2(1, 2), at, 0);
    (void)curve.findNearestOnCurve(Point2(1, 2), at);
    if (curve.size() < 1000)
        (void)curve.findNearestParameter(Point2(1, 2), 0.05f);
    (void)curve.signedArea();

    std::unique_ptr<XMLElement> written(curve.getXML());
    BezierCurve2D back;
    if (!back.setXML(*written) || back.size() != curve.size() || back.isClosed() != curve.isClosed())
        kvfuzz::fail("an outline's element does not read back");

    for (int which : {0, 1, 2}) {
        (void)curve.adjustHandle(0, Point2(5, 5), which, BezierCurve2D::Mirrored);
        (void)curve.adjustHandle(curve.size() - 1, Point2(-5, 5), which, BezierCurve2D::Aligned);
    }
    for (const BezierCurve::Point& p : curve.points()) {
        if (!std::isfinite(p.inHandle_.x + p.inHandle_.y + p.outHandle_.x + p.outHandle_.y))
            kvfuzz::fail("dragging a handle made a handle that is not finite");
    }
}

void vanishing(const XMLElement& root)
{
    VanishingTool tool;
    if (!tool.setXML(root))
        return;
    std::unique_ptr<XMLElement> written(tool.getXML());
    VanishingTool back;
    if (!back.setXML(*written) || back.lines().size() != tool.lines().size())
        kvfuzz::fail("a vanishing tool's element does not read back");

    const Extents window(0, 1919, 0, 1079);
    tool.selectNearest(Point2(100, 100), 20);
    if (tool.lines().size() > kMaxSolvedLines)
        return;
    tool.solveVanishingPoint(window);
    if (!tool.lines().empty())
        tool.movePin(window, 0, 1, Point2(640, 360), true);
    tool.setVanishingPoint(window, Point2(-50, 40));
}

void orient(const XMLElement& root)
{
    OrientTool tool;
    if (!tool.setXML(root))
        return;
    size_t pins = 0;
    for (int c = 0; c < OrientTool::NUM_CORNERS; ++c)
        pins += tool.pins(c).size();
    std::unique_ptr<XMLElement> written(tool.getXML());
    OrientTool back;
    size_t again = 0;
    if (back.setXML(*written)) {
        for (int c = 0; c < OrientTool::NUM_CORNERS; ++c)
            again += back.pins(c).size();
    }
    if (again != pins)
        kvfuzz::fail("an orientation tool's element does not read back");

    double distance = 0.0;
    (void)tool.findNearestVertex(fixedCamera(), 10, Point2(960, 540), distance);
    if (pins > kMaxSolvedPins)
        return;
    Vector3 t(0.5, -0.5, 1.0);
    Quaternion q;
    tool.estimateTransform(fixedCamera(), 10, t, q, false);
    tool.estimateTransform(fixedCamera(), 10, t, q, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;
    outline(*root);
    vanishing(*root);
    orient(*root);
    return 0;
}
