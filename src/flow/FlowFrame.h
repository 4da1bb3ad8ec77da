#pragma once

#include "geometry/types/Point2.h"
#include "utils/UndoObject.h"

#include <cstdint>
#include <memory>

// Dense optical flow between two images of equal size: for every pixel a
// displacement into the other image in both directions, with a state per
// pixel (low byte confidence 0..255, high byte flags). Forward vectors go
// from the first image to the second and lie on the first image's pixels;
// backward vectors the other way. Displacements are in pixels, x to the
// right and y downwards.
//
// Planes are row-major, pixel (x, y) at index x + y * width. Per direction
// at most one vector plane exists: whole pixels as int16 pairs or sub-pixel
// float pairs; a direction has flow when its state plane and a vector plane
// exist. A frame has no lock: it is filled first and read afterwards.
class FlowFrame : public UndoObject
{
public:
    // Flags of a state's high byte.
    enum StateFlag : uint8_t {
        RELIABLE_ = 0x80,
        UNRELIABLE_ = 0x40,
        MARKED_ = 0x20,
    };

    // With allocate both directions are prepared (int or float vectors as
    // intFlow says); otherwise the frame has no planes. A negative size
    // counts as 0.
    FlowFrame(int width, int height, bool allocate, bool intFlow);
    // Duplicates every plane; the copy is not held by the flow cache.
    FlowFrame(const FlowFrame& other);
    FlowFrame& operator=(const FlowFrame&) = delete;
    ~FlowFrame() override;

    FlowFrame* clone() const override;

    int width() const { return width_; }
    int height() const { return height_; }

    bool hasForward() const;
    bool hasBackward() const;
    bool hasFlow() const { return hasForward() && hasBackward(); }
    bool hasFloatForward() const { return bool(forward_.floatFlow); }

    // At an integer pixel inside the frame of a direction that has flow.
    Point2 getForwardVector(int x, int y) const;
    Point2 getBackwardVector(int x, int y) const;
    // Low 16 bits dx, high 16 bits dy, both two's-complement int16: the int
    // element as stored, or each float component as floor(v + 0.5).
    int32_t getForwardIntVector(int x, int y) const;
    int32_t getBackwardIntVector(int x, int y) const;
    uint16_t getForwardState(int x, int y) const;
    uint16_t getBackwardState(int x, int y) const;

    // The forward vector at a real position, bilinear between the four
    // pixels around it (pixel corners at integer positions), from the float
    // plane when there is one, else from the int plane. False, vector left
    // as it was, when floor(x) < 0, floor(x) + 1 >= width, floor(y) < 0,
    // floor(y) + 1 >= height or the frame has no forward vectors.
    bool sampleForwardVector(float x, float y, Point2& vector) const;
    bool interpolateForward(float x, float y, Point2& vector) const { return sampleForwardVector(x, y, vector); }

    // Writing into a prepared direction (the flows and tests).
    void setForwardVector(int x, int y, float dx, float dy);
    void setBackwardVector(int x, int y, float dx, float dy);
    void setForwardState(int x, int y, uint16_t state);
    void setBackwardState(int x, int y, uint16_t state);

    // Prepare a direction for new results: a zeroed state plane and a
    // zeroed vector plane of the kind asked for (the other kind is freed).
    void initForward(bool intFlow);
    void initBackward(bool intFlow);
    void freeForward();
    void freeBackward();
    // Exchanges the directions' planes (not the offsets or lengths).
    void swapDirections();
    // Zeroes every vector and every flags byte; confidences stay.
    void clearVectors();

    // ceil(width / 16): the search range of the block matcher.
    static int motionSearchRange(int width);

    bool inCache_ = false;
    int32_t quantization_ = 0;
    int32_t compression_ = 0;
    int32_t fractionShift_ = 2;
    int32_t inputIndex_ = 0;
    int32_t fromFrame_ = 0;
    int32_t toFrame_ = 0;
    float forwardBrightnessOffset_ = 0.0f;
    float backwardBrightnessOffset_ = 0.0f;
    float forwardMaxLength_ = 0.0f;
    float backwardMaxLength_ = 0.0f;

private:
    struct Direction {
        std::unique_ptr<int16_t[]> intFlow;
        std::unique_ptr<float[]> floatFlow;
        std::unique_ptr<uint8_t[]> state;
    };

    size_t pixelCount() const { return size_t(width_) * size_t(height_); }
    size_t index(int x, int y) const { return size_t(x) + size_t(y) * size_t(width_); }
    void initDirection(Direction& direction, bool intFlow);
    void copyDirection(Direction& to, const Direction& from) const;
    Point2 vectorAt(const Direction& direction, int x, int y) const;
    int32_t intVectorAt(const Direction& direction, int x, int y) const;
    void setVector(Direction& direction, int x, int y, float dx, float dy);

    int32_t width_ = 0;
    int32_t height_ = 0;
    Direction forward_;
    Direction backward_;
};
