#include "geometry/BoneDrawing.h"

#include <GL/gl.h>

#include <cmath>

void setAxisColour(int axis, int alpha)
{
    const GLubyte a = GLubyte(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
    switch (axis) {
    case 0:
        glColor4ub(255, 0, 0, a);
        break;
    case 1:
        glColor4ub(0, 255, 0, a);
        break;
    case 2:
        glColor4ub(0, 0, 255, a);
        break;
    default:
        glColor4ub(255, 255, 255, a);
        break;
    }
}

void drawJointRing(double radius, bool filled)
{
    constexpr double kDegrees = 0.017453292519943295;
    const double width = radius * std::sin(5.0 * kDegrees);
    for (int quarter = 0; quarter < 360; quarter += 90) {
        for (int offset = 0; offset < 90; offset += 5) {
            const double a = (quarter + offset) * kDegrees;
            const double b = (quarter + offset + 5) * kDegrees;
            const float w1 = float(offset == 0 ? 0.0 : width);
            const float w2 = float(offset == 85 ? 0.0 : width);
            const float sa = float(std::sin(a)), ca = float(std::cos(a));
            const float sb = float(std::sin(b)), cb = float(std::cos(b));
            const float r = float(radius);
            glBegin(filled ? GL_POLYGON : GL_LINE_LOOP);
            glNormal3f(0.0f, sa, ca);
            glVertex3f(-w1, r * sa, r * ca);
            glNormal3f(0.0f, sb, cb);
            glVertex3f(-w2, r * sb, r * cb);
            glVertex3f(w2, r * sb, r * cb);
            glNormal3f(0.0f, sa, ca);
            glVertex3f(w1, r * sa, r * ca);
            glEnd();
        }
    }
}
