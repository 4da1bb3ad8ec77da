#include "clips/ClipFrameMapMapEntry.h"

#include "clips/RasterClip.h"
#include "geometry/TextNumbers.h"
#include "utils/KvAssert.h"

#include <climits>
#include <cmath>
#include <string>

namespace {

int holdToInt(long long value)
{
    if (value < INT_MIN)
        return INT_MIN;
    if (value > INT_MAX)
        return INT_MAX;
    return int(value);
}

} // namespace

ClipFrameMap::MapEntry::MapEntry() : panAndScan_(PanAndScan::defaultRecord()) {}
ClipFrameMap::MapEntry::MapEntry(const MapEntry& other) = default;
ClipFrameMap::MapEntry& ClipFrameMap::MapEntry::operator=(const MapEntry& other) = default;
ClipFrameMap::MapEntry::~MapEntry() = default;

int ClipFrameMap::MapEntry::length() const
{
    return holdToInt(static_cast<long long>(end_) - start_ + 1);
}

int ClipFrameMap::MapEntry::advance(long long frames, int direction, float timeScale)
{
    // The quotient is taken in single precision as the frame arithmetic of
    // every edit is; a zero or damaged time scale must not reach the
    // integer conversion.
    const float quotient = float(frames * direction) / timeScale;
    if (!std::isfinite(quotient))
        return 0;
    return truncToInt(quotient);
}

int ClipFrameMap::MapEntry::getIntSourceFrame(int frame) const
{
    return holdToInt(static_cast<long long>(clipOffset_) +
                     advance(static_cast<long long>(frame) - start_, direction_, timeScale_));
}

float ClipFrameMap::MapEntry::getSourceFrame(int frame) const
{
    float source = float((static_cast<long long>(frame) - start_) * direction_) / timeScale_ + float(clipOffset_);
    if (!std::isfinite(source))
        source = float(clipOffset_);
    if (clip_) {
        int first = 0, last = -1;
        clip_->getFrameRange(first, last);
        if (first <= last && source > float(last))
            source = float(last);
    }
    return source;
}

float ClipFrameMap::MapEntry::keyTime(int frame) const
{
    if (clip_ && clip_->typeName() == "TransformedRasterClip")
        return float(start_);
    return getSourceFrame(frame);
}

void ClipFrameMap::MapEntry::checkEdit(int frame, const char* function) const
{
    if (!panAndScan_.active_)
        kvAssertionFailed(__FILE__, __LINE__, function, "panAndScan_.active_");
    if (!((frame >= start_) && (frame <= end_)))
        kvAssertionFailed(__FILE__, __LINE__, function, "(frame >= start_) && (frame <= end_)");
}

bool ClipFrameMap::MapEntry::setKey(AnimValue& value, int frame, float keyValue, const char* function)
{
    checkEdit(frame, function);
    if (!PanAndScan::setPanAndScanKey(value, keyTime(frame), keyValue))
        return false;
    panAndScan_.transferable_ = UniqueId();
    return true;
}

bool ClipFrameMap::MapEntry::removeKey(AnimValue& value, int frame, const char* function)
{
    checkEdit(frame, function);
    value.removeKey(keyTime(frame));
    panAndScan_.transferable_ = UniqueId();
    return true;
}

bool ClipFrameMap::MapEntry::updatePanAndScanXTranslate(int frame, float value)
{
    return setKey(panAndScan_.xTranslate_, frame, value, "ClipFrameMap::MapEntry::updatePanAndScanXTranslate");
}

bool ClipFrameMap::MapEntry::updatePanAndScanYTranslate(int frame, float value)
{
    return setKey(panAndScan_.yTranslate_, frame, value, "ClipFrameMap::MapEntry::updatePanAndScanYTranslate");
}

bool ClipFrameMap::MapEntry::updatePanAndScanScale(int frame, float value)
{
    return setKey(panAndScan_.scale_, frame, value, "ClipFrameMap::MapEntry::updatePanAndScanScale");
}

bool ClipFrameMap::MapEntry::updatePanAndScanAspect(int frame, float value)
{
    return setKey(panAndScan_.aspect_, frame, value, "ClipFrameMap::MapEntry::updatePanAndScanAspect");
}

bool ClipFrameMap::MapEntry::updatePanAndScanRotate(int frame, float value)
{
    return setKey(panAndScan_.rotate_, frame, value, "ClipFrameMap::MapEntry::updatePanAndScanRotate");
}

bool ClipFrameMap::MapEntry::removePanAndScanXTranslateKeyFrame(int frame)
{
    return removeKey(panAndScan_.xTranslate_, frame, "ClipFrameMap::MapEntry::removePanAndScanXTranslateKeyFrame");
}

bool ClipFrameMap::MapEntry::removePanAndScanYTranslateKeyFrame(int frame)
{
    return removeKey(panAndScan_.yTranslate_, frame, "ClipFrameMap::MapEntry::removePanAndScanYTranslateKeyFrame");
}

bool ClipFrameMap::MapEntry::removePanAndScanScaleKeyFrame(int frame)
{
    return removeKey(panAndScan_.scale_, frame, "ClipFrameMap::MapEntry::removePanAndScanScaleKeyFrame");
}

bool ClipFrameMap::MapEntry::removePanAndScanAspectKeyFrame(int frame)
{
    return removeKey(panAndScan_.aspect_, frame, "ClipFrameMap::MapEntry::removePanAndScanAspectKeyFrame");
}

bool ClipFrameMap::MapEntry::removePanAndScanRotateKeyFrame(int frame)
{
    return removeKey(panAndScan_.rotate_, frame, "ClipFrameMap::MapEntry::removePanAndScanRotateKeyFrame");
}
