#pragma once

#include "geometry/BezierAnimParamType.h"
#include "geometry/types/Matrix3.h"
#include "geometry/types/Point2.h"
#include "geometry/Point2Param.h"

#include <string>

class BezierParam;
class IOReadBuffer;
class IOWriteBuffer;
class XMLElement;

// Maps a fixed base quadrilateral onto four animated corner positions: at
// any frame the pair defines a plane-to-plane homography. Paint strokes
// carry one to move and warp their shapes; a derived class that shows the
// corners with an offset (the paint transform) applies it only when raw is
// false.
class CornerPin
{
public:
    // Base points (0, 1), (1, 1), (1, 0), (0, 0), each corner keyed at frame
    // 0 on its base point.
    CornerPin();
    CornerPin(const CornerPin& other);
    CornerPin& operator=(const CornerPin& other);
    virtual ~CornerPin();

    // "cornerPin".
    virtual std::string typeString() const;
    // Keys a corner; an index outside 0 to 3 is ignored.
    virtual void setCorner(int index, const Point2& position, float frame, bool raw);
    // A corner at a frame; (0, 0) for an index outside 0 to 3.
    virtual Point2 getCorner(int index, float frame, bool raw) const;
    // A new element "cornerPin"; the caller owns it.
    virtual XMLElement* getXML() const;
    // False, changing nothing, when the element's "type" is not typeString().
    virtual bool setXML(const XMLElement& element);

    // Base 0 = p0, base 1 = p1, base 2 = p3, base 3 = p2; every key removed,
    // the channel ranges set to (in, out) unless either is -1, and each
    // corner keyed at the frame on its base point.
    void setPoints(const Point2& p0, const Point2& p1, const Point2& p2, const Point2& p3, int frame, int in,
                   int out);
    void setCornerCurve(int index, int component, const BezierParam& curve);
    void setCornerRange(int index, float in, float out);

    // The span all four corners cover: floor of the largest in point and
    // ceiling of the smallest out point.
    int getInPoint() const;
    int getOutPoint() const;
    float getFirstCornerInPoint() const;
    float getFirstCornerOutPoint() const;

    // The homography from the base quadrilateral to the corners at a frame.
    Matrix3 getHomography(float frame) const;
    // Maps a corner by h (with the projective divide) and keys the result.
    void transformCorner(int index, const Matrix3& h, float frame);
    void transformCorners(const Matrix3& h, float frame);

    const Point2& base(int index) const { return base_[index & 3]; }
    const BezierAnimParamType<Point2Param>& cornerParam(int index) const { return corner_[index & 3]; }

    void write(IOWriteBuffer& buffer) const;
    // False, with the reason logged, when a channel is damaged or the data
    // ran short; the pin is then back at its defaults.
    bool read(IOReadBuffer& buffer);

private:
    Point2 base_[4];
    BezierAnimParamType<Point2Param> corner_[4];
};
