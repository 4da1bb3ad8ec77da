#include "geometry/BezierAnimParamType.h"
#include "geometry/FloatParam.h"
#include "geometry/Point2Param.h"
#include "geometry/RGBParam.h"

#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// The elements written into a document file, read by an independent XML
// reader and by the program's own parser.
TEST(XmlForms, CurvesParametersAndAnimatedParametersInAFile)
{
    char pattern[] = "/tmp/kv-geometry-xml-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string path = dir + "/forms.xml";

    BezierAnimParamType<Point2Param> anim;
    anim.setKey(1, Point2Param(0.5, -2), 2, 0);
    anim.setKey(24, Point2Param(10.25, 3), 0, 0);
    auto* root = new XMLElement("forms");
    root->addChild(anim.getXML());
    root->addChild(FloatParam(0.1).getXML());
    root->addChild(RGBParam(1, 0.5, 0.25).getXML());
    {
        XMLDocument document;
        document.setRootElement(root);
        ASSERT_TRUE(document.writeFile(path));
    }

    QProcess python;
    python.start("python3", {"-c",
                             "import sys, xml.etree.ElementTree as ET\n"
                             "root = ET.parse(sys.argv[1]).getroot()\n"
                             "def show(e):\n"
                             "    attrs = ','.join(k + '=' + v for k, v in sorted(e.attrib.items()))\n"
                             "    text = (e.text or '').strip() if len(e) == 0 else ''\n"
                             "    print(e.tag + '[' + attrs + ']' + text)\n"
                             "    for c in e: show(c)\n"
                             "for c in root: show(c)\n",
                             QString::fromStdString(path)});
    if (python.waitForStarted() && python.waitForFinished()) {
        const std::string expected =
            "bezierAnimParam[type=bezierAnimParam]\n"
            "curve[componentColour=255 0 0,componentName=X,type=bezier1d]\n"
            "extrapolation[]0 0\n"
            "colour[]255 255 255\n"
            "pA[]1.000000 0.500000 2\n"
            "pA[]24.000000 10.250000 0\n"
            "interpMode[]0\n"
            "inPoint[]0.000000\n"
            "outPoint[]0.000000\n"
            "curve[componentColour=0 255 0,componentName=Y,type=bezier1d]\n"
            "extrapolation[]0 0\n"
            "colour[]255 255 255\n"
            "pA[]1.000000 -2.000000 2\n"
            "pA[]24.000000 3.000000 0\n"
            "interpMode[]0\n"
            "inPoint[]0.000000\n"
            "outPoint[]0.000000\n"
            "param[type=Float]\n"
            "value[]0.1\n"
            "param[type=RGB]\n"
            "colour0[]1\n"
            "colour1[]0.5\n"
            "colour2[]0.25\n";
        EXPECT_EQ(python.readAllStandardOutput().toStdString(), expected);
    }

    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    XMLParser parser;
    std::unique_ptr<XMLElement> parsed(parser.parse(file, 2048));
    std::fclose(file);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->getNumChildren(), 3);
    BezierAnimParamType<Point2Param> back;
    ASSERT_TRUE(back.setXML(*parsed->getChild(0)));
    EXPECT_EQ(back.numKeys(1), 2);
    EXPECT_EQ(back.evaluate(24).getComponent(0), 10.25);
    EXPECT_EQ(back.curve(1).point(0).flags_, 2u);
    FloatParam f;
    ASSERT_TRUE(f.setXML(*parsed->getChild(1)));
    EXPECT_FLOAT_EQ(float(f.getComponent(0)), 0.1f);
    RGBParam c;
    ASSERT_TRUE(c.setXML(*parsed->getChild(2)));
    EXPECT_EQ(c.getComponent(2), 0.25);

    std::filesystem::remove_all(dir);
}
