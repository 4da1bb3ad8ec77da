#pragma once

#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"

#include <vector>

class Camera;
class XMLElement;

// A box the user lays over the footage by pinning its eight corners to
// image positions at chosen frames. From the pins it solves the rigid
// transform that puts corner 0 at the origin with the box edges along the
// axes, and on request the box size too, moving from the current transform
// with as many free parameters as the pins can fix. The transform (t, R)
// maps a scene point p to R (p + t); the box lives in the oriented scene.
//
// Corners: 0 (0, 0, 0), 1 (X, 0, 0), 2 (X, 0, Z), 3 (0, 0, Z), then 4 to 7
// the same with y = Y. Pin positions are in the image coordinates of the
// camera's projection matrix. GUI thread only.
class OrientTool
{
public:
    struct Pin
    {
        int frame = 0;
        double x = 0.0;
        double y = 0.0;
    };

    // Free parameter sets of the estimate (bit flags).
    enum Parameters {
        TranslateXY = 1,
        TranslateXYZ = 2,
        RotateX = 4,
        RotateY = 8,
        RotateZ = 16,
        SizeX = 32,
        SizeY = 64,
        SizeZ = 128,
        SizeXY = 256,
        SizeXZ = 512,
        SizeYZ = 1024,
        SizeXYZ = 2048,
    };

    static constexpr int NUM_CORNERS = 8;

    // A unit box, not solved, no pins, no corner selected.
    OrientTool();

    // Not solved, a cube of the given edge, every pin removed.
    void reset(double edge);
    // The corner's position for a box of that size; the origin, reported,
    // for a corner that does not exist.
    static Vector3 getVertex(int corner, const Vector3& size);

    // Pins the corner at the frame, replacing its pin there if it has one.
    // Reported, and nothing pinned, for a corner that does not exist.
    void pinVertex(int frame, int idx, double x, double y);
    bool hasPin(int corner, int frame) const;
    bool hasPinsAtFrame(int frame) const;
    void removePinsAtFrame(int frame);

    // The corner whose projection at the frame lies nearest the point (the
    // lower index on ties) and that image distance.
    int findNearestVertex(const Camera& camera, int frame, const Point2& point, double& distance) const;

    // Solves translation and rotation (and with withSize the box size) from
    // the pins, starting from the values given, and marks the tool solved.
    // Without pins, with fewer residuals than free parameters, with three
    // pinned corners whose layout fixes no size, or when the minimiser
    // fails, nothing changes.
    void estimateTransform(const Camera& camera, int frame, Vector3& translation, Quaternion& rotation,
                           bool withSize);
    // minimiseLM objective; data is an OrientObjectiveData. Two residuals
    // per pin: the projected corner minus the pin, x then y.
    static int orientObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);

    // Whether the face through facePoint with that outward normal faces the
    // camera at cameraPosition.
    static bool isFaceVisible(const Vector3& cameraPosition, const Vector3& facePoint, const Vector3& normal);

    // Element "OrientTool": "solved", "size" and one "pin" per pin (corner in
    // the attribute "v"), numbers with "%g" in the C locale. The caller owns
    // it.
    XMLElement* getXML() const;
    // reset(1), then what the children give; pins of corners that do not
    // exist (reported) and values that are not finite are dropped. True when
    // the element has a child.
    bool setXML(const XMLElement& element);

    bool isSolved() const { return solved_; }
    const Vector3& size() const { return size_; }
    void setSize(const Vector3& size) { size_ = size; }
    int selectedVertex() const { return selectedVertex_; }
    void setSelectedVertex(int corner) { selectedVertex_ = corner; }
    // The corner's pins in the order they were made; none for a corner
    // that does not exist.
    const std::vector<Pin>& pins(int corner) const;

    // The size with the increments of the set's size parameters added:
    // separate ones first, then the shared SizeXYZ, SizeXY, SizeXZ, SizeYZ.
    static Vector3 applySizeIncrements(const Vector3& base, int parameters, const double* increments);
    // The number of parameters of a set.
    static int countParameters(int parameters);

private:
    // The parameter set that the pins can fix; 0 when they fix none.
    int chooseParameters(bool withSize, int& residuals) const;

    bool solved_ = false;
    Vector3 size_{1.0, 1.0, 1.0};
    int selectedVertex_ = -1;
    std::vector<Pin> pins_[NUM_CORNERS];
};
