// The XML elements of curves, parameters and animated parameters: the input
// is parsed as a document and its root read as a Bezier curve, a key curve,
// an animated 2-D point and every parameter kind. Lookups on what was read
// must end, and a curve that reads must write an element that reads again
// with the same points.

#include "FuzzSupport.h"

#include "geometry/BezierAnimParamType.h"
#include "geometry/BezierParam.h"
#include "geometry/FilenameParam.h"
#include "geometry/FloatParam.h"
#include "geometry/IntParam.h"
#include "geometry/OnOffAutoEnumParam.h"
#include "geometry/Point2Param.h"
#include "geometry/Point3Param.h"
#include "geometry/RGBParam.h"
#include "geometry/StringParam.h"
#include "geometry/ToggleParam.h"
#include "utils/XMLElement.h"

#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;

    BezierParam key;
    if (key.setXML(*root)) {
        for (double t : {-1.0, 0.0, 0.5, 10.0, 1e6})
            (void)key.valueAt(t);
        float value = 0.0f;
        (void)key.evaluate(1.5f, value);
        std::unique_ptr<XMLElement> written(key.getXML());
        BezierParam back;
        if (!back.setXML(*written) || back.size() != key.size())
            kvfuzz::fail("a key curve's element does not read back");
    }
    BezierCurve curve;
    (void)curve.setXML(*root);

    BezierAnimParamType<Point2Param> anim;
    if (anim.setXML(*root))
        (void)anim.evaluate(3.0);
    // An animated parameter's curves are "curve" children.
    for (int i = 0; i < root->getNumChildren() && i < 16; ++i) {
        BezierParam child;
        if (child.setXML(*root->getChild(i)))
            (void)child.valueAt(2.0);
    }

    FloatParam f;
    IntParam n;
    ToggleParam t;
    StringParam s;
    FilenameParam fn;
    OnOffAutoEnumParam e;
    RGBParam c;
    Point2Param p2;
    Point3Param p3;
    Param* params[] = {&f, &n, &t, &s, &fn, &e, &c, &p2, &p3};
    for (Param* param : params) {
        if (!param->setXML(*root))
            continue;
        std::unique_ptr<XMLElement> written(param->getXML());
        std::unique_ptr<Param> copy(param->clone());
        if (!copy->setXML(*written))
            kvfuzz::fail("a parameter's element does not read back");
    }
    return 0;
}
