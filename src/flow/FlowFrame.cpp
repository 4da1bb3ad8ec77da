#include "flow/FlowFrame.h"

#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int16_t roundToInt16(float value)
{
    const float rounded = std::floor(value + 0.5f);
    return int16_t(std::clamp(rounded, -32768.0f, 32767.0f));
}

int32_t packVector(int16_t dx, int16_t dy)
{
    return int32_t(uint32_t(uint16_t(dx)) | (uint32_t(uint16_t(dy)) << 16));
}

} // namespace

FlowFrame::FlowFrame(int width, int height, bool allocate, bool intFlow)
    : width_(std::max(width, 0)), height_(std::max(height, 0))
{
    if (allocate) {
        initForward(intFlow);
        initBackward(intFlow);
    }
}

FlowFrame::FlowFrame(const FlowFrame& other)
    : UndoObject(other),
      quantization_(other.quantization_),
      compression_(other.compression_),
      fractionShift_(other.fractionShift_),
      inputIndex_(other.inputIndex_),
      fromFrame_(other.fromFrame_),
      toFrame_(other.toFrame_),
      forwardBrightnessOffset_(other.forwardBrightnessOffset_),
      backwardBrightnessOffset_(other.backwardBrightnessOffset_),
      forwardMaxLength_(other.forwardMaxLength_),
      backwardMaxLength_(other.backwardMaxLength_),
      width_(other.width_),
      height_(other.height_)
{
    copyDirection(forward_, other.forward_);
    copyDirection(backward_, other.backward_);
}

FlowFrame::~FlowFrame()
{
    // The cache would be left holding a freed frame.
    KV_ASSERT(inCache_ == false);
}

FlowFrame* FlowFrame::clone() const
{
    return new FlowFrame(*this);
}

bool FlowFrame::hasForward() const
{
    return forward_.state && (forward_.intFlow || forward_.floatFlow);
}

bool FlowFrame::hasBackward() const
{
    return backward_.state && (backward_.intFlow || backward_.floatFlow);
}

Point2 FlowFrame::vectorAt(const Direction& direction, int x, int y) const
{
    const size_t i = index(x, y) * 2;
    if (direction.floatFlow)
        return Point2(direction.floatFlow[i], direction.floatFlow[i + 1]);
    return Point2(direction.intFlow[i], direction.intFlow[i + 1]);
}

int32_t FlowFrame::intVectorAt(const Direction& direction, int x, int y) const
{
    const size_t i = index(x, y) * 2;
    if (direction.intFlow)
        return packVector(direction.intFlow[i], direction.intFlow[i + 1]);
    return packVector(roundToInt16(direction.floatFlow[i]), roundToInt16(direction.floatFlow[i + 1]));
}

Point2 FlowFrame::getForwardVector(int x, int y) const
{
    return vectorAt(forward_, x, y);
}

Point2 FlowFrame::getBackwardVector(int x, int y) const
{
    return vectorAt(backward_, x, y);
}

int32_t FlowFrame::getForwardIntVector(int x, int y) const
{
    return intVectorAt(forward_, x, y);
}

int32_t FlowFrame::getBackwardIntVector(int x, int y) const
{
    return intVectorAt(backward_, x, y);
}

uint16_t FlowFrame::getForwardState(int x, int y) const
{
    const size_t i = index(x, y) * 2;
    return uint16_t(forward_.state[i] | (forward_.state[i + 1] << 8));
}

uint16_t FlowFrame::getBackwardState(int x, int y) const
{
    const size_t i = index(x, y) * 2;
    return uint16_t(backward_.state[i] | (backward_.state[i + 1] << 8));
}

bool FlowFrame::sampleForwardVector(float x, float y, Point2& vector) const
{
    if (!forward_.floatFlow && !forward_.intFlow)
        return false;
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    // Compared as floats first: a far position must not overflow an int.
    if (fx0 < 0.0f || fx0 + 1.0f >= float(width_) || fy0 < 0.0f || fy0 + 1.0f >= float(height_))
        return false;
    const int ix = int(fx0);
    const int iy = int(fy0);
    if (ix + 1 >= width_ || iy + 1 >= height_)
        return false;
    const double fx = double(x) - ix;
    const double fy = double(y) - iy;
    const Point2 v00 = vectorAt(forward_, ix, iy);
    const Point2 v10 = vectorAt(forward_, ix + 1, iy);
    const Point2 v01 = vectorAt(forward_, ix, iy + 1);
    const Point2 v11 = vectorAt(forward_, ix + 1, iy + 1);
    vector = v00 * ((1 - fx) * (1 - fy)) + v10 * (fx * (1 - fy)) + v01 * ((1 - fx) * fy) + v11 * (fx * fy);
    return true;
}

void FlowFrame::setVector(Direction& direction, int x, int y, float dx, float dy)
{
    const size_t i = index(x, y) * 2;
    if (direction.floatFlow) {
        direction.floatFlow[i] = dx;
        direction.floatFlow[i + 1] = dy;
    } else if (direction.intFlow) {
        direction.intFlow[i] = roundToInt16(dx);
        direction.intFlow[i + 1] = roundToInt16(dy);
    }
}

void FlowFrame::setForwardVector(int x, int y, float dx, float dy)
{
    setVector(forward_, x, y, dx, dy);
}

void FlowFrame::setBackwardVector(int x, int y, float dx, float dy)
{
    setVector(backward_, x, y, dx, dy);
}

void FlowFrame::setForwardState(int x, int y, uint16_t state)
{
    const size_t i = index(x, y) * 2;
    forward_.state[i] = uint8_t(state & 0xff);
    forward_.state[i + 1] = uint8_t(state >> 8);
}

void FlowFrame::setBackwardState(int x, int y, uint16_t state)
{
    const size_t i = index(x, y) * 2;
    backward_.state[i] = uint8_t(state & 0xff);
    backward_.state[i + 1] = uint8_t(state >> 8);
}

void FlowFrame::initDirection(Direction& direction, bool intFlow)
{
    const size_t n = pixelCount();
    if (direction.state)
        std::memset(direction.state.get(), 0, n * 2);
    else
        direction.state.reset(new uint8_t[n * 2]());
    if (intFlow) {
        direction.floatFlow.reset();
        if (direction.intFlow)
            std::memset(direction.intFlow.get(), 0, n * 2 * sizeof(int16_t));
        else
            direction.intFlow.reset(new int16_t[n * 2]());
    } else {
        direction.intFlow.reset();
        if (direction.floatFlow)
            std::fill_n(direction.floatFlow.get(), n * 2, 0.0f);
        else
            direction.floatFlow.reset(new float[n * 2]());
    }
}

void FlowFrame::initForward(bool intFlow)
{
    initDirection(forward_, intFlow);
    forwardMaxLength_ = 0.0f;
}

void FlowFrame::initBackward(bool intFlow)
{
    initDirection(backward_, intFlow);
    backwardMaxLength_ = 0.0f;
}

void FlowFrame::copyDirection(Direction& to, const Direction& from) const
{
    const size_t n = pixelCount() * 2;
    if (from.intFlow) {
        to.intFlow.reset(new int16_t[n]);
        std::copy_n(from.intFlow.get(), n, to.intFlow.get());
    }
    if (from.floatFlow) {
        to.floatFlow.reset(new float[n]);
        std::copy_n(from.floatFlow.get(), n, to.floatFlow.get());
    }
    if (from.state) {
        to.state.reset(new uint8_t[n]);
        std::copy_n(from.state.get(), n, to.state.get());
    }
}

void FlowFrame::freeForward()
{
    forward_ = Direction();
}

void FlowFrame::freeBackward()
{
    backward_ = Direction();
}

void FlowFrame::swapDirections()
{
    std::swap(forward_, backward_);
}

void FlowFrame::clearVectors()
{
    const size_t n = pixelCount();
    for (Direction* direction : {&forward_, &backward_}) {
        if (direction->intFlow)
            std::fill_n(direction->intFlow.get(), n * 2, int16_t(0));
        if (direction->floatFlow)
            std::fill_n(direction->floatFlow.get(), n * 2, 0.0f);
        if (direction->state)
            for (size_t i = 0; i < n; ++i)
                direction->state[i * 2 + 1] = 0;
    }
}

int FlowFrame::motionSearchRange(int width)
{
    return (width * 128 + 2047) / 2048;
}
