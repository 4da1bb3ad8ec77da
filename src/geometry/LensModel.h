#pragma once

#include "geometry/BezierAnimParamType.h"
#include "geometry/Camera.h"
#include "geometry/FloatParam.h"
#include "geometry/types/IntRectangle.h"
#include "geometry/types/Point2.h"
#include "geometry/Point2Param.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class IOReadBuffer;
class IOWriteBuffer;
class Raster;
class XMLElement;

// The radial distortion of one camera's lens: the distortion model (one- or
// two-coefficient polynomial, or the measured distortion of a Cooke zoom or
// prime), its centre, the lens squeeze, and how the coefficients vary with
// the focal length (millimetres) and, for the Cooke lenses, with the focus
// distance and zoom ring over frames. It maps positions between the
// distorted image (as shot) and the undistorted image, sizes the undistorted
// image and renders whole images through itself.
//
// Positions are in the pixel frame of a rectangle: the centre of pixel i of
// a raster lies at i + 0.5, and the distortion centre at the relative centre
// times the rectangle's size (not offset by its minimum).
//
// Threads: edits (the setters, initialisers, readers and assignment) hold
// the model's mutex, and so do copying and the size caches, so a render
// (which works on a private copy) or a size query on another thread never
// sees a half-made edit. The mapping operations only read and take no lock;
// callers that edit members directly call invalidateExtents() after.
class LensModel
{
public:
    static constexpr int version = 5;

    enum Model
    {
        MODEL_LOW_ORDER_ = 0,
        MODEL_HIGH_ORDER_ = 1,
        MODEL_COOKE_CXX_ = 2,
        MODEL_COOKE_S4_12_ = 3,
        MODEL_COOKE_S4_180_ = 19,
    };
    static constexpr int NUM_MODELS = 20;

    // Render flag that keeps the rendering on the CPU.
    static constexpr int RENDER_NO_GPU = 0x200;

    LensModel();
    LensModel(const LensModel& other);
    // Reads the binary record (see read()).
    explicit LensModel(IOReadBuffer& buffer);
    LensModel& operator=(const LensModel& other);
    ~LensModel();

    LensModel* clone() const;

    // ---- persistence
    // The binary record, version 5.
    void write(IOWriteBuffer& buffer) const;
    // Reads a record of versions 1 to 5; the stored extents are skipped and
    // the caches left unset. A newer version, damaged curves or data that ran
    // short give false, log why and leave a default lens model.
    bool read(IOReadBuffer& buffer);
    // A new "LensModel" element owned by the caller.
    XMLElement* getXML() const;
    // True when the element has at least one child. Scalars missing or not
    // readable keep their defaults; curves missing keep their keys.
    bool setXML(const XMLElement& element);

    // ---- initialisers
    void initialiseForCamera(const Camera& camera);
    // As initialiseForCamera for a clip: constant, the clip's pixel aspect as
    // squeeze and the clip's own frame range for the frame-keyed curves.
    void initialiseForClip(double pixelAspect, int firstFrame, int lastFrame);
    // Squeeze from the preset's pixel aspect; returns the inverse squeeze.
    double applyPreset(const Camera::Preset& preset);

    // ---- model selection
    static std::string modelName(int model);
    std::string getModelName() const { return modelName(model_); }
    // The model of that exact name; any other text gives the low order.
    void setModelFromName(const std::string& name);
    void setModel(int model);
    bool isCooke() const { return model_ > MODEL_HIGH_ORDER_; }
    // A squeeze that is not a positive number is refused (false).
    bool setSqueeze(double squeeze);

    // ---- parameters (focal lengths in millimetres)
    Point2 getCentre(double focal) const;
    void setCentre(double focal, const Point2& centre);
    Point2 getCentrePixels(double focal, const IntRectangle& r) const;
    float getLowOrder(double focal) const;
    void setLowOrder(double focal, float value);
    float getHighOrder(double focal) const;
    void setHighOrder(double focal, float value);
    float getObjectToImage(double frame) const;
    void setObjectToImage(double frame, float metres);
    void setInfiniteObjectToImage(bool on);
    float getZoomRing(double frame) const;
    void setZoomRing(double frame, float millimetres);
    double getFocusParameter(double frame) const;
    void getCookeA03(double frame, double& a0, double& a1, double& a2, double& a3) const;
    static double minimumFocusDistance(int model);
    void setConstant(bool on);
    void removeAllKeys();
    void smoothCurves();
    void updateRanges();

    // ---- mapping
    double normalisationScale(const IntRectangle& r) const;
    Point2 evaluateModel(double frame, double focal, const IntRectangle& r, const Point2& p) const;
    Point2 invertModel(double frame, double focal, const IntRectangle& r, const Point2& target,
                       const Point2& start) const;
    Point2 undistortPosition(double frame, double focal, const IntRectangle& r, const Point2& p,
                             const Point2& start) const;
    Point2 distortPosition(double frame, double focal, const IntRectangle& r, const Point2& p,
                           const Point2& start) const;
    // The position in the distorted image of the point p of the undistorted
    // image (the frames aligned on the distortion centre).
    Point2 transformPoint(double frame, double focal, const IntRectangle& distortedRect,
                          const IntRectangle& undistortedRect, const Point2& p) const
    {
        return transformPoint(frame, focal, distortedRect, undistortedRect, p, p);
    }
    Point2 transformPoint(double frame, double focal, const IntRectangle& distortedRect,
                          const IntRectangle& undistortedRect, const Point2& p, const Point2& start) const;
    // The position in the undistorted image of the point p of the distorted
    // image.
    Point2 inverseTransformPoint(double frame, double focal, const IntRectangle& undistortedRect,
                                 const IntRectangle& distortedRect, const Point2& p) const
    {
        return inverseTransformPoint(frame, focal, undistortedRect, distortedRect, p, p);
    }
    Point2 inverseTransformPoint(double frame, double focal, const IntRectangle& undistortedRect,
                                 const IntRectangle& distortedRect, const Point2& p, const Point2& start) const;

    // The size of the mapped image (0-based), sampled along the border of r
    // over the camera's frames (frame 0, focal 0 without a camera);
    // direction 0 undistorts, 1 distorts. Never more than three times r.
    IntRectangle computeOutputExtents(const Camera* camera, const IntRectangle& r, int direction) const;
    // The same, cached for the rectangle and the frames and focal lengths of
    // the camera it was computed for.
    IntRectangle getOutputExtents(const Camera* camera, const IntRectangle& distorted) const;
    IntRectangle getInverseOutputExtents(const Camera* camera, const IntRectangle& undistorted) const;
    void invalidateExtents();

    // ---- rendering (see LensModelRender.cpp)
    // The destination becomes the undistorted image of the distorted source.
    void applyToRaster(double frame, double focal, const Raster& source, Raster& destination, int flags) const;
    // The destination becomes the distorted image of the undistorted source;
    // the window, when set, is the frame of the distorted image inside the
    // destination.
    void applyInverseToRaster(double frame, double focal, const Raster& source, Raster& destination, int flags,
                              const IntRectangle& window) const;
    // True when the GPU rendered the destination from the prefiltered source.
    bool renderGPU(double frame, double focal, const Raster& prefiltered, Raster& destination, bool inverse,
                   const IntRectangle& window) const;

    std::string name_ = "Unnamed";
    int model_ = MODEL_LOW_ORDER_;
    bool constant_ = true;
    bool estimate_ = false;
    double squeeze_ = 1.0;
    double invSqueeze_ = 1.0;
    float minLow_ = -0.3f;
    float maxLow_ = 0.3f;
    float minHigh_ = -0.1f;
    float maxHigh_ = 0.1f;
    mutable IntRectangle outputExtents_;
    mutable IntRectangle inverseOutputExtents_;
    BezierAnimParamType<Point2Param> relCentre_;
    BezierAnimParamType<FloatParam> lowOrder_;
    BezierAnimParamType<FloatParam> highOrder_;
    BezierAnimParamType<FloatParam> objectToImage_;
    BezierAnimParamType<FloatParam> zoomRing_;
    bool infO2I_ = false;
    bool copied_ = false;

private:
    // The frames and focal lengths whose borders the extents sample.
    using Samples = std::vector<std::pair<double, double>>;
    Samples extentSamples(const Camera* camera) const;
    IntRectangle sampleExtents(const Samples& samples, const IntRectangle& r, int direction) const;
    IntRectangle cachedExtents(const Camera* camera, const IntRectangle& r, int direction) const;
    void copyFields(const LensModel& other);
    // Both initialisers, with the lock held.
    void initialise(double pixelAspect, double firstFrame, double lastFrame);
    void resetScalars();
    void invalidateLocked();

    // What each cache was computed for: a cache is only used again for the
    // same rectangle and the same sampled frames and focal lengths.
    mutable IntRectangle outputKeyRect_;
    mutable IntRectangle inverseKeyRect_;
    mutable Samples outputKeySamples_;
    mutable Samples inverseKeySamples_;

    mutable std::recursive_mutex mutex_;
};
