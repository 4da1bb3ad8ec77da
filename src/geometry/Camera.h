#pragma once

#include "geometry/BezierAnimParamType.h"
#include "geometry/FloatParam.h"
#include "geometry/types/IntRectangle.h"
#include "geometry/types/Matrix3.h"
#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Matrix4.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Quaternion.h"
#include "geometry/RigidTransform.h"
#include "geometry/types/Vector3.h"
#include "utils/UniqueLabel.h"

#include <QMutex>

#include <functional>
#include <map>
#include <string>
#include <vector>

class BezierParam;
class IOReadBuffer;
class IOWriteBuffer;
class XMLElement;
struct TriangulateData;

// The model of one real or virtual camera: image window, film back, pixel
// aspect, an animated focal length with its type, status and bounds, the
// motion as a rigid transform and the settings the camera solver reads.
//
// The focal length is kept in pixels across the image width; every focal
// length that crosses the interface carries its units. The film back is kept
// as its height in millimetres. Parts masks: 1 translation, 2 rotation (with
// the look-at distance), 4 scale, 8 focal length. Key flags: 2 keyed,
// 4 tracked, 8 locked.
//
// Threads: setFocalLength holds the camera's mutex while it changes the
// focal curve; nothing else locks, and the transform's setters lock the
// transform's own mutex.
class Camera : public UniqueLabel
{
public:
    static constexpr int version = 9;

    enum FocalType { CONSTANT = 0, VARIABLE = 1 };
    enum FocalStatus { KNOWN = 0, INITIALIZED = 1, UNKNOWN = 2 };
    enum FocalUnits { FOCAL_PIXELS = 0, FOCAL_MM = 1, FOCAL_INCHES = 2, FOCAL_CM = 3 };
    enum FilmBackUnits { FILMBACK_MM = 0, FILMBACK_INCHES = 1, FILMBACK_CM = 2 };
    enum FovUnits { DEGREES = 0, RADIANS = 1 };
    enum Parts { TRANSLATION = 1, ROTATION = 2, SCALE = 4, FOCAL = 8 };

    // A camera film-back preset, as offered by the camera settings of clip
    // inputs and camera solves and stored in the camera preset files.
    struct Preset
    {
        // "Unknown", frame aspect 1, a 18.672 mm film back, square pixels,
        // frame aspect not given as a fraction.
        Preset();
        Preset(const std::string& name, double frameAspect, double filmBackHeight, double pixelAspect,
               double frameAspectNumerator, double frameAspectDenominator);
        Preset(const Preset& other) = default;
        Preset& operator=(const Preset& other) = default;

        // Same name, byte for byte, and frame aspect, film-back height and
        // pixel aspect each within 1e-5; the fraction is not compared.
        bool operator==(const Preset& other) const;
        bool operator!=(const Preset& other) const { return !(*this == other); }

        // A new element "cameraPreset" with the children name, pixelAspect,
        // frameAspect ("16/9" when both fraction parts are positive, else the
        // ratio) and filmBackHeight; the caller owns it. This is the form of
        // a preset file.
        XMLElement* getXML() const;

        // Film back in FilmBackUnits; the width follows from the frame and
        // pixel aspects.
        double getFilmBackHeight(int units) const;
        double setFilmBackHeight(double value, int units);
        double getFilmBackWidth(int units) const;
        double setFilmBackWidth(double value, int units);

        std::string name;
        double frameAspect;             // width over height; -1 when the preset leaves it open
        double filmBackHeight;          // millimetres
        double pixelAspect;
        double frameAspectNumerator;    // -1 each when the frame aspect was not a fraction
        double frameAspectDenominator;
    };

    Camera();
    // Copies every field, identifiers included; the mutex is a new one.
    Camera(const Camera& other);
    // Reads the binary form (see read()).
    explicit Camera(IOReadBuffer& buffer);
    ~Camera() override;
    Camera& operator=(const Camera&) = delete;

    Camera* clone() const;

    // Solver settings, units, window and film back to their defaults; all
    // translation, rotation and focal keys removed (scale keys stay). Name,
    // identifiers and the copy, stereo, helper and export flags stay.
    void setDefaults();
    // Window, frame rate and pixel aspect of footage, a 18.672 mm film back
    // and the footage's frame range.
    void initFromFootage(const IntRectangle& extents, double frameRate, double pixelAspect, int firstFrame,
                         int lastFrame);
    void copyFocalModel(const Camera& other);
    void copyFilmBack(const Camera& other);
    void applyPreset(const Preset& preset);

    // ---- persistence
    // Appends the binary form, version 9.
    void write(IOWriteBuffer& buffer) const;
    // Reads the binary form of versions 1 to 9. A newer or unknown version,
    // a damaged motion or focal record or data that ran short gives false,
    // logs why and leaves a default camera (settings defaulted, no keys).
    bool read(IOReadBuffer& buffer);
    // Reads a camera description element (see the import rules in the
    // source); true when a usable key was made.
    bool importXML(const XMLElement& root, bool focalOnly);
    // Parses the file and imports its root element. False with `error` set
    // for a file that cannot be opened or parsed, is too large, or holds no
    // usable key.
    bool importXMLFile(const std::string& path, bool focalOnly, std::string& error);

    // ---- units
    static double convertFilmBackUnits(double value, int from, int to);
    double focalLengthUnitFactor(int from, int to) const;
    double convertFocalLength(double value, int from, int to) const;

    // ---- film back, focal length, bounds and field of view
    double getFilmBackHeight(int units) const;
    double setFilmBackHeight(double value, int units);
    double getFilmBackWidth(int units) const;
    double setFilmBackWidth(double value, int units);
    float getFocalLength(double frame, int units) const;
    void setFocalLength(double frame, float value, int units, int keyFlags);
    void setFocalType(int type);
    void setFocalStatus(int status);
    int getFocalType() const { return focalType_; }
    int getFocalStatus() const { return focalStatus_; }
    void fillDefaultFocalBounds();
    float getMinFocalLength(int units) const;
    float getMaxFocalLength(int units) const;
    void setMinFocalLength(float value, int units);
    void setMaxFocalLength(float value, int units);
    double getDefaultMaxFocalLength(int units) const;
    double getDefaultMinFocalLength(int units) const;
    double getDefaultFocalLength(int units) const;
    void setHorizontalFOV(double frame, float fov, int fovUnits, int keyFlags);
    void setVerticalFOV(double frame, float fov, int fovUnits, int keyFlags);
    float horizontalFOVFromFocalLength(double focalPixels, int fovUnits) const;
    float verticalFOVFromFocalLength(double focalPixels, int fovUnits) const;
    float getHorizontalFOV(double frame, int fovUnits) const;
    float getVerticalFOV(double frame, int fovUnits) const;
    Point2 getImageCentre() const;
    // Over the whole frames of the camera's range (at most maxFrameWalk of
    // them from the in point).
    void getFocalLengthRange(double& min, double& max, int units) const;
    bool hasConstantFocalLength() const;
    bool getFocalLengthLockFlag(double frame) const;
    BezierAnimParamType<FloatParam> getFocalLengthAnimParam(int units) const;

    // ---- motion
    Vector3 getTranslation(double frame) const;
    void setTranslation(double frame, const Vector3& t, int keyFlags, bool keepOthers);
    Vector3 getRotation(double frame) const;
    void setRotation(double frame, const Vector3& degrees, int keyFlags, bool keepOthers);
    Quaternion getRotationQuaternion(double frame) const;
    void setRotationQuaternion(double frame, const Quaternion& q, int keyFlags, bool keepOthers);
    Matrix3 getRotationMatrix(double frame) const;
    void setRotationMatrix(double frame, const Matrix3& m, int keyFlags, bool keepOthers);
    Vector3 getXAxis(double frame, bool transposed) const;
    Vector3 getYAxis(double frame, bool transposed) const;
    Vector3 getZAxis(double frame, bool transposed) const;
    double getScale(double frame) const;
    void setScale(double frame, double s, int keyFlags, bool keepOthers);
    double getLookatDistance(double frame) const;
    void setLookatDistance(double frame, double distance);
    void lookAt(double frame, const Vector3& target, double roll, int keyFlags, bool keepOthers);
    Vector3 getLookAt(double frame, double distance, double& roll) const;
    bool getTranslationLockFlag(double frame, int component) const;
    bool getRotationLockFlag(double frame, int component) const;
    bool getTranslationBounds(Vector3& min, Vector3& max) const;
    void translate(const Vector3& v);
    void rotate(const Quaternion& q);
    void transform(const Matrix4& m);
    void scalePositions(double s);
    void convertToCoordinateSystem(int handedness, int upAxis);
    void convertFromCoordinateSystem(int handedness, int upAxis);
    void unwrapRotation();
    void smoothTranslation();
    void smoothRotation();
    void setStaticConstraints();
    void setNormalConstraints();

    // ---- keys and frame range
    void removeKey(double frame, int parts);
    void removeKeysBetween(double from, double to, int parts);
    void keyAll(double frame, int parts);
    bool isKeyFrame(double frame, int parts) const;
    bool isOnlyKey(double frame, int parts) const;
    unsigned getKeyFlags(double frame, int parts) const;
    void recalculateHandles(double frame, int parts);
    double getInPoint() const;
    double getOutPoint() const;
    void getRange(double& in, double& out) const;
    void getFrameRange(int& first, int& last) const;
    void setInPoint(double frame);
    void setOutPoint(double frame);
    void setRange(double in, double out);

    // ---- projection
    Matrix3 getIntrinsicMatrix(double frame) const;
    Matrix3 getIntrinsicMatrixForFocalLength(double focalPixels) const;
    Matrix3x4 getProjectionMatrix(double frame) const;
    // Projection and model-view matrices in OpenGL column order; far > near > 0.
    void getGLMatrices(double frame, float nearDistance, float farDistance, double projection[16],
                       double modelView[16], bool halfPixel) const;
    // The same drawn in a viewer: View is the image viewer (OrthoWindow),
    // used only through getZoom, mapFromWindow, mapToWindow and its widget
    // rectangle (rect()).
    template <class View>
    Matrix3x4 getViewProjectionMatrix(const View& view, double frame, double aspect) const
    {
        const auto r = view.rect();
        float ox = 0.0f, oy = 0.0f, zx = 1.0f, zy = 1.0f;
        view.mapFromWindow(0.0f, float(r.bottom() - r.top()), ox, oy);
        view.getZoom(zx, zy);
        return viewProjectionMatrix(ox, oy, (zx + zy) / 2.0f, frame, aspect);
    }
    template <class View>
    void getGLMatricesForView(const View& view, double frame, float aspect, float nearDistance, float farDistance,
                              double projection[16], double modelView[16]) const
    {
        const auto r = view.rect();
        float zx = 1.0f, zy = 1.0f, wx = 0.0f, wy = 0.0f;
        view.getZoom(zx, zy);
        const Point2 c = getImageCentre();
        view.mapToWindow(float(c.x), float(c.y / aspect), wx, wy);
        glMatricesForView((zx + zy) / 2.0f, wx, wy, r.right() - r.left() + 1, r.bottom() - r.top() + 1, frame, aspect,
                          nearDistance, farDistance, projection, modelView);
    }
    // The arithmetic of the two above, from what the viewer reports: the
    // image position (ox, oy) shown at the widget's bottom-left pixel, the
    // mean zoom, the widget position (wx, wy) of the image centre (its y
    // divided by aspect) and the widget size.
    Matrix3x4 viewProjectionMatrix(float ox, float oy, float zoom, double frame, double aspect) const;
    void glMatricesForView(float zoom, float wx, float wy, int widgetWidth, int widgetHeight, double frame,
                           float aspect, float nearDistance, float farDistance, double projection[16],
                           double modelView[16]) const;
    Vector3 getRayDirection(double frame, const Point2& position, bool normalise) const;
    void getFrustumCorners(double frame, Vector3 corners[8], double nearDepth, double farDepth,
                           const IntRectangle& window) const;
    void getDepthRange(double frame, const Vector3& boxMin, const Vector3& boxMax, double& nearDepth,
                       double& farDepth) const;
    bool focalLengthFromVanishingPoints(const Point2& a, const Point2& b, double& focal) const;

    // The scene point seen at p[i] by camera P[i]; (0, 0, 0) when it cannot
    // be found. With refine the linear estimate is polished by
    // Levenberg-Marquardt and kept only when that lowers the error.
    static Vector3 triangulate(const std::vector<Matrix3x4>& P, const std::vector<Point2>& p, bool refine);
    static Vector3 triangulate(const Matrix3x4& P1, const Point2& p1, const Matrix3x4& P2, const Point2& p2,
                               bool refine);
    // The triangulation objective for minimiseLM; data is a TriangulateData.
    static int triangulateObjectiveLM(void* data, int* m, int* n, const double* x, double* residuals, int* flag);

    // ---- whole-animation edits
    void setFocalLengthCurve(int units, unsigned curveIndex, const BezierParam& curve);
    void setFocalLengthConstant();
    void setFocalLengthVariable();
    void smoothFocalLength();
    void shiftKeys(int offset);
    void setExtents(const IntRectangle& extents);
    const IntRectangle& getExtents() const { return extents_; }
    // Keys the focal length from the "FocalLengthIn35mmFilm" entries of the
    // per-frame metadata that `metadataAt` gives for frames first..last.
    void initFocalLengthFromMetadata(int firstFrame, int lastFrame,
                                     const std::function<std::map<std::string, std::string>(int)>& metadataAt);
    void setStereoPose(double frame, const Vector3& position, const Quaternion& rotation, const Vector3& offsets,
                       const Vector3& angles);

    // Frame loops over a camera's or a file's range never walk more frames
    // than this: a damaged key far away must not stall the program.
    static constexpr int maxFrameWalk = 1000000;

    UniqueId linkedId_;
    std::string name_ = "Camera01";
    int focalType_ = CONSTANT;
    int focalStatus_ = UNKNOWN;
    int focalUnits_ = FOCAL_MM;
    float minFocalLength_ = -1.0f;
    float maxFocalLength_ = -1.0f;
    IntRectangle extents_;
    double frameRate_ = 24.0;
    double pixelAspect_ = 1.0;
    double filmBackHeight_ = 1.0;
    int filmBackUnits_ = FILMBACK_MM;
    RigidTransform transform_;
    BezierAnimParamType<FloatParam> focalLength_;
    int translationConstraint_ = 3;
    int rotationConstraint_ = 1;
    int translationSmoothing_ = 0;
    int rotationSmoothing_ = 0;
    int focalSmoothing_ = 0;
    bool lockRoll_ = false;
    bool isCopy_ = false;
    bool stereo_ = false;
    bool helper_ = false;
    bool export_ = true;
    float nearDistance_ = -1.0f;
    float farDistance_ = -1.0f;
    bool solved_ = false;
    bool solverFlag_ = false;

private:
    double imageWidth() const { return double(extents_.xmax) - double(extents_.xmin) + 1.0; }
    double imageHeight() const { return double(extents_.ymax) - double(extents_.ymin) + 1.0; }
    double defaultFocalLength(double tangent, bool roundUp, int units) const;
    bool readFields(IOReadBuffer& buffer);

    QMutex mutex_;
};

int filmBackUnitsFromString(const std::string& text);
int focalLengthUnitsFromString(const std::string& text);
std::string focalLengthUnitsName(int units);
int focalTypeFromString(const std::string& text);
std::string focalTypeName(int type);
int focalStatusFromString(const std::string& text);
std::string focalStatusName(int status);
int fovUnitsFromString(const std::string& text);

// Inverts a projection matrix through its SVD: inverse = [M+ | -c; 0 0 0 1]
// (identity when the decomposition fails), forward = [P; 0 0 0 1].
void invertProjectionMatrix(const Matrix3x4& P, Matrix4& inverse, Matrix4& forward);
// Root-mean-square reprojection error in pixels over the views.
double triangulationError(const TriangulateData& data, const Vector3& X);
