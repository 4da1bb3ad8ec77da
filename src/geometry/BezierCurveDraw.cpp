// The OpenGL drawing of BezierCurve, kept apart from the model code.
#include "geometry/BezierCurve.h"

#include <GL/gl.h>

#include <cmath>

void BezierCurve::draw(float xmin, float xmax, float density) const
{
    if (points_.empty())
        return;
    const GLdouble plane0[4] = {1.0, 0.0, 0.0, -double(xmin)};
    const GLdouble plane1[4] = {-1.0, 0.0, 0.0, double(xmax)};
    glClipPlane(GL_CLIP_PLANE0, plane0);
    glClipPlane(GL_CLIP_PLANE1, plane1);
    glEnable(GL_CLIP_PLANE0);
    glEnable(GL_CLIP_PLANE1);

    float stepsF = std::ceil(float(samples_) * density);
    // A density that is not a number or absurdly large must not stall the
    // drawing.
    if (!(stepsF >= 1.0f))
        stepsF = 1.0f;
    if (stepsF > 100000.0f)
        stepsF = 100000.0f;
    const int steps = int(stepsF);

    bool evaluatorOn = false;
    for (size_t i = 0; i + 1 < points_.size(); ++i) {
        const Point& a = points_[i];
        const Point& b = points_[i + 1];
        if (isOutHandleZero(int(i)) && isInHandleZero(int(i + 1))) {
            if (evaluatorOn) {
                glDisable(GL_MAP1_VERTEX_3);
                evaluatorOn = false;
            }
            glBegin(GL_LINES);
            glVertex2d(a.anchor_.x, a.anchor_.y);
            glVertex2d(b.anchor_.x, b.anchor_.y);
            glEnd();
            continue;
        }
        const GLdouble control[12] = {
            a.anchor_.x, a.anchor_.y, 0.0,
            a.anchor_.x + a.outHandle_.x, a.anchor_.y + a.outHandle_.y, 0.0,
            b.anchor_.x + b.inHandle_.x, b.anchor_.y + b.inHandle_.y, 0.0,
            b.anchor_.x, b.anchor_.y, 0.0,
        };
        glMap1d(GL_MAP1_VERTEX_3, 0.0, 1.0, 3, 4, control);
        if (!evaluatorOn) {
            glEnable(GL_MAP1_VERTEX_3);
            evaluatorOn = true;
        }
        glBegin(GL_LINE_STRIP);
        for (int j = 0; j <= steps; ++j)
            glEvalCoord1d(double(j) / double(steps));
        glEnd();
    }
    if (evaluatorOn)
        glDisable(GL_MAP1_VERTEX_3);

    float value = 0.0f;
    const float firstX = float(points_.front().anchor_.x);
    const float lastX = float(points_.back().anchor_.x);
    if (startExtrapolation_ != NoExtrapolation && firstX > xmin) {
        float atFirst = 0.0f;
        if (evaluate(xmin, value) && evaluate(firstX, atFirst)) {
            glBegin(GL_LINES);
            glVertex2f(xmin, value);
            glVertex2f(firstX, atFirst);
            glEnd();
        }
    }
    if (endExtrapolation_ != NoExtrapolation && lastX < xmax) {
        float atLast = 0.0f;
        if (evaluate(lastX, atLast) && evaluate(xmax, value)) {
            glBegin(GL_LINES);
            glVertex2f(lastX, atLast);
            glVertex2f(xmax, value);
            glEnd();
        }
    }
    glDisable(GL_CLIP_PLANE0);
    glDisable(GL_CLIP_PLANE1);
}

void BezierCurve::drawAll(float density) const
{
    if (points_.empty())
        return;
    draw(float(points_.front().anchor_.x), float(points_.back().anchor_.x), density);
}
