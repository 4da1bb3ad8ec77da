#include "geometry/OrientTool.h"

#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "geometry/MinimiseLM.h"
#include "geometry/OrientObjectiveData.h"
#include "geometry/TextNumbers.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <cmath>

namespace {

// The box axes a corner sits at the far end of: x 1, y 2, z 4.
int cornerBits(int corner)
{
    const Vector3 v = OrientTool::getVertex(corner, Vector3(1.0, 1.0, 1.0));
    return (v.x != 0.0 ? 1 : 0) | (v.y != 0.0 ? 2 : 0) | (v.z != 0.0 ? 4 : 0);
}

// The axes along which two corners differ: one axis for an edge, two for a
// face diagonal, three for a space diagonal.
int differingAxes(int a, int b)
{
    return cornerBits(a) ^ cornerBits(b);
}

// Whether every corner lies in one face perpendicular to the axis.
bool inFacePerpendicularTo(int axisBit, const std::vector<int>& corners)
{
    for (int c : corners) {
        if ((cornerBits(c) & axisBit) != (cornerBits(corners.front()) & axisBit))
            return false;
    }
    return true;
}

constexpr int kAllRotations = OrientTool::RotateX | OrientTool::RotateY | OrientTool::RotateZ;
constexpr int kAllSizes = OrientTool::SizeX | OrientTool::SizeY | OrientTool::SizeZ;

// The parameters of two pinned corners, by how they lie on the box.
int pairParameters(int a, int b, bool withSize)
{
    switch (differingAxes(a, b)) {
    case 1: // edge along x
        return withSize ? OrientTool::RotateY | OrientTool::SizeX : OrientTool::RotateY | OrientTool::RotateZ;
    case 4: // edge along z
        return withSize ? OrientTool::RotateY | OrientTool::SizeZ : OrientTool::RotateX | OrientTool::RotateY;
    case 2: // edge along y
        return withSize ? OrientTool::RotateZ | OrientTool::SizeY : OrientTool::RotateX | OrientTool::RotateZ;
    case 5: // diagonal of a face perpendicular to y
        return withSize ? OrientTool::RotateY | OrientTool::SizeXZ : OrientTool::RotateY;
    case 3: // diagonal of a face perpendicular to z
        return withSize ? OrientTool::RotateZ | OrientTool::SizeXY : OrientTool::RotateZ;
    case 6: // diagonal of a face perpendicular to x
        return withSize ? OrientTool::RotateX | OrientTool::SizeYZ : OrientTool::RotateX;
    default: // space diagonal
        return withSize ? OrientTool::RotateZ | OrientTool::SizeXYZ : OrientTool::RotateZ;
    }
}

// Three pinned corners with the size free; 0 when their layout fixes none.
int tripleParameters(const std::vector<int>& c)
{
    if (inFacePerpendicularTo(1, c))
        return OrientTool::RotateY | OrientTool::RotateZ | OrientTool::SizeY | OrientTool::SizeZ;
    if (inFacePerpendicularTo(2, c))
        return OrientTool::RotateX | OrientTool::RotateZ | OrientTool::SizeX | OrientTool::SizeZ;
    if (inFacePerpendicularTo(4, c))
        return OrientTool::RotateX | OrientTool::RotateY | OrientTool::SizeX | OrientTool::SizeY;
    switch (differingAxes(c[0], c[1])) {
    case 1:
        return OrientTool::RotateX | OrientTool::SizeY | OrientTool::SizeZ;
    case 2:
        return OrientTool::RotateY | OrientTool::SizeX | OrientTool::SizeZ;
    case 4:
        return OrientTool::RotateZ | OrientTool::SizeX | OrientTool::SizeY;
    default:
        return 0;
    }
}

// The solve's change of the transform, read from the parameters in their
// packing order: translation increment d, rotation vector w, then the size
// increments (which stay in the vector for applySizeIncrements).
struct Increment
{
    Vector3 d;
    Vector3 w;
    int count = 0;
};

Increment readIncrement(int parameters, const double* x)
{
    Increment inc;
    int idx = 0;
    inc.d.x = x[idx++];
    inc.d.y = x[idx++];
    if (parameters & OrientTool::TranslateXYZ)
        inc.d.z = x[idx++];
    if (parameters & OrientTool::RotateX)
        inc.w.x = x[idx++];
    if (parameters & OrientTool::RotateY)
        inc.w.y = x[idx++];
    if (parameters & OrientTool::RotateZ)
        inc.w.z = x[idx++];
    inc.count = idx;
    return inc;
}

// C R(w) C^T: the rotation vector taken in the camera's axes.
Matrix3 rotationIncrement(const Matrix3& C, Vector3 w)
{
    const Matrix3 Rw = mat3FromQuaternion(quatFromRotationVector(w, true));
    return mat3Mul(mat3Mul(C, Rw), mat3Transpose(C));
}

} // namespace

OrientTool::OrientTool() = default;

void OrientTool::reset(double edge)
{
    solved_ = false;
    size_ = Vector3(edge, edge, edge);
    for (auto& list : pins_)
        list.clear();
}

Vector3 OrientTool::getVertex(int corner, const Vector3& size)
{
    switch (corner) {
    case 0:
        return Vector3(0.0, 0.0, 0.0);
    case 1:
        return Vector3(size.x, 0.0, 0.0);
    case 2:
        return Vector3(size.x, 0.0, size.z);
    case 3:
        return Vector3(0.0, 0.0, size.z);
    case 4:
        return Vector3(0.0, size.y, 0.0);
    case 5:
        return Vector3(size.x, size.y, 0.0);
    case 6:
        return Vector3(size.x, size.y, size.z);
    case 7:
        return Vector3(0.0, size.y, size.z);
    default:
        KV_ASSERT(false);
        return Vector3();
    }
}

void OrientTool::pinVertex(int frame, int idx, double x, double y)
{
    KV_ASSERT(idx >= 0 && idx < 8);
    if (idx < 0 || idx >= NUM_CORNERS)
        return;
    for (Pin& pin : pins_[idx]) {
        if (pin.frame == frame) {
            pin.x = x;
            pin.y = y;
            return;
        }
    }
    pins_[idx].push_back(Pin{frame, x, y});
}

const std::vector<OrientTool::Pin>& OrientTool::pins(int corner) const
{
    static const std::vector<Pin> none;
    return corner >= 0 && corner < NUM_CORNERS ? pins_[corner] : none;
}

bool OrientTool::hasPin(int corner, int frame) const
{
    if (corner < 0 || corner >= NUM_CORNERS)
        return false;
    for (const Pin& pin : pins_[corner]) {
        if (pin.frame == frame)
            return true;
    }
    return false;
}

bool OrientTool::hasPinsAtFrame(int frame) const
{
    for (int c = 0; c < NUM_CORNERS; ++c) {
        if (hasPin(c, frame))
            return true;
    }
    return false;
}

void OrientTool::removePinsAtFrame(int frame)
{
    for (auto& list : pins_) {
        for (size_t i = list.size(); i-- > 0;) {
            if (list[i].frame == frame)
                list.erase(list.begin() + std::ptrdiff_t(i));
        }
    }
}

int OrientTool::findNearestVertex(const Camera& camera, int frame, const Point2& point, double& distance) const
{
    const Matrix3x4 P = camera.getProjectionMatrix(frame);
    int best = 0;
    for (int c = 0; c < NUM_CORNERS; ++c) {
        const Vector3 h = mat34MulPoint(getVertex(c, size_), P);
        const double dx = h.x / h.z - point.x;
        const double dy = h.y / h.z - point.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (c == 0 || d < distance) {
            best = c;
            distance = d;
        }
    }
    return best;
}

bool OrientTool::isFaceVisible(const Vector3& cameraPosition, const Vector3& facePoint, const Vector3& normal)
{
    return vec3Dot(vec3Normalised(normal), vec3Normalised(cameraPosition - facePoint)) > 0.0;
}

int OrientTool::countParameters(int parameters)
{
    int n = (parameters & TranslateXYZ) ? 3 : (parameters & TranslateXY) ? 2 : 0;
    for (int flag = RotateX; flag <= SizeXYZ; flag <<= 1) {
        if (parameters & flag)
            ++n;
    }
    return n;
}

Vector3 OrientTool::applySizeIncrements(const Vector3& base, int parameters, const double* increments)
{
    Vector3 s = base;
    int idx = 0;
    if (parameters & SizeX)
        s.x += increments[idx++];
    if (parameters & SizeY)
        s.y += increments[idx++];
    if (parameters & SizeZ)
        s.z += increments[idx++];
    if (parameters & SizeXYZ) {
        const double d = increments[idx++];
        s += Vector3(d, d, d);
    }
    if (parameters & SizeXY) {
        const double d = increments[idx++];
        s.x += d;
        s.y += d;
    }
    if (parameters & SizeXZ) {
        const double d = increments[idx++];
        s.x += d;
        s.z += d;
    }
    if (parameters & SizeYZ) {
        const double d = increments[idx++];
        s.y += d;
        s.z += d;
    }
    return s;
}

int OrientTool::chooseParameters(bool withSize, int& residuals) const
{
    std::vector<int> pinned;
    residuals = 0;
    bool severalFrames = false;
    for (int c = 0; c < NUM_CORNERS; ++c) {
        if (pins_[c].empty())
            continue;
        pinned.push_back(c);
        residuals += 2 * int(pins_[c].size());
        for (const Pin& pin : pins_[c]) {
            if (pin.frame != pins_[c].front().frame)
                severalFrames = true;
        }
    }
    if (residuals == 0)
        return 0;

    // One view pins the corners only up to depth; pins of one corner at
    // different frames also fix how far the box is.
    const int translation = severalFrames ? TranslateXYZ : TranslateXY;
    const size_t k = pinned.size();
    if (k == 1)
        return translation;
    if (k == 2)
        return translation | pairParameters(pinned[0], pinned[1], withSize);
    if (!withSize)
        return translation | kAllRotations;
    if (k == 3) {
        const int p = tripleParameters(pinned);
        return p ? translation | p : 0;
    }
    if (k == 4) {
        if (inFacePerpendicularTo(1, pinned))
            return translation | kAllRotations | SizeY | SizeZ;
        if (inFacePerpendicularTo(2, pinned))
            return translation | kAllRotations | SizeX | SizeZ;
        if (inFacePerpendicularTo(4, pinned))
            return translation | kAllRotations | SizeX | SizeY;
    }
    return translation | kAllRotations | kAllSizes;
}

void OrientTool::estimateTransform(const Camera& camera, int frame, Vector3& translation, Quaternion& rotation,
                                   bool withSize)
{
    int m = 0;
    const int parameters = chooseParameters(withSize, m);
    if (parameters == 0)
        return;
    const int n = countParameters(parameters);
    if (m < n)
        return;

    OrientObjectiveData data;
    data.tool = this;
    data.camera = &camera;
    data.parameters = parameters;
    data.baseSize = size_;
    data.t0 = translation;
    data.R0 = mat3FromQuaternion(rotation);
    data.C = camera.getRotationMatrix(frame);
    for (int c = 0; c < NUM_CORNERS; ++c)
        data.pinned[c] = !pins_[c].empty();

    std::vector<double> x(size_t(n), 0.0);
    if (!minimiseLM(&OrientTool::orientObjectiveLM, &data, m, n, x.data(), 1e-6))
        return;
    for (double v : x) {
        if (!std::isfinite(v))
            return;
    }

    const Increment inc = readIncrement(parameters, x.data());
    translation = translation + mat3MulVec3(inc.d, data.C);
    rotation = quatMul(rotation, quatFromMatrix3(rotationIncrement(data.C, inc.w)));
    size_ = applySizeIncrements(size_, parameters, x.data() + inc.count);
    solved_ = true;
}

int OrientTool::orientObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int*)
{
    const auto* d = static_cast<const OrientObjectiveData*>(data);
    const Increment inc = readIncrement(d->parameters, x);
    const Vector3 T = d->t0 + mat3MulVec3(inc.d, d->C);
    const Matrix3 R = mat3Mul(d->R0, rotationIncrement(d->C, inc.w));

    // M = rotation R after the translation by T: scene to oriented box.
    Matrix4 M = mat4Identity();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            M(r, c) = R(r, c);
        M(r, 3) = R(r, 0) * T.x + R(r, 1) * T.y + R(r, 2) * T.z;
    }
    const Matrix4 inverse = mat4Inverse(M);
    const Vector3 size = applySizeIncrements(d->baseSize, d->parameters, x + inc.count);
    const int idx = inc.count + countParameters(d->parameters & ~(TranslateXY | TranslateXYZ | kAllRotations));
    KV_ASSERT(idx == *n);

    int fidx = 0;
    for (int c = 0; c < NUM_CORNERS; ++c) {
        if (!d->pinned[c])
            continue;
        const Vector3 X = mat4TransformPoint(getVertex(c, size), inverse);
        for (const Pin& pin : d->tool->pins(c)) {
            if (fidx + 2 > *m)
                break;
            const Matrix3x4 P = d->camera->getProjectionMatrix(pin.frame);
            const Vector3 h = mat34MulPoint(X, P);
            residuals[fidx++] = h.x / h.z - pin.x;
            residuals[fidx++] = h.y / h.z - pin.y;
        }
    }
    KV_ASSERT(fidx == *m);
    for (; fidx < *m; ++fidx)
        residuals[fidx] = 0.0;
    return 1;
}

XMLElement* OrientTool::getXML() const
{
    auto* element = new XMLElement("OrientTool");
    element->addChild(new XMLElement("solved", cFormat("%d", solved_ ? 1 : 0)));
    element->addChild(new XMLElement("size", cFormat("%g %g %g", size_.x, size_.y, size_.z)));
    for (int c = 0; c < NUM_CORNERS; ++c) {
        for (const Pin& pin : pins_[c]) {
            auto* e = new XMLElement("pin", cFormat("%d %g %g", pin.frame, pin.x, pin.y));
            e->setAttribute("v", cFormat("%d", c));
            element->addChild(e);
        }
    }
    return element;
}

bool OrientTool::setXML(const XMLElement& element)
{
    reset(1.0);
    for (int i = 0; i < element.getNumChildren(); ++i) {
        const XMLElement* child = element.getChild(i);
        const std::string& name = child->getName();
        if (name == "size") {
            double x = 0.0, y = 0.0, z = 0.0;
            if (cScan(child->getValue(), "%lg%lg%lg", &x, &y, &z) == 3 && std::isfinite(x) && std::isfinite(y) &&
                std::isfinite(z))
                size_ = Vector3(x, y, z);
        } else if (name == "solved") {
            solved_ = child->getValue() == "1";
        } else if (name == "pin") {
            int frame = 0, vid = 0;
            double x = 0.0, y = 0.0;
            if (cScan(child->getValue(), "%d%lg%lg", &frame, &x, &y) != 3 || !child->hasAttribute("v") ||
                cScan(child->getAttribute("v"), "%d", &vid) != 1 || !std::isfinite(x) || !std::isfinite(y))
                continue;
            KV_ASSERT(vid >= 0 && vid < 8);
            if (vid < 0 || vid >= NUM_CORNERS)
                continue;
            pins_[vid].push_back(Pin{frame, x, y});
        }
    }
    return element.getNumChildren() > 0;
}
