#include "clips/ClipFrameMapPanAndScan.h"

#include "geometry/TextNumbers.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

constexpr float TOLERANCE = 1e-4f;

bool near(float a, float b)
{
    return std::fabs(a - b) < TOLERANCE;
}

XMLElement* boolElement(const char* name, bool value)
{
    return new XMLElement(name, value ? "true" : "false");
}

XMLElement* intElement(const char* name, int value)
{
    return new XMLElement(name, std::to_string(value));
}

XMLElement* floatElement(const char* name, float value)
{
    return new XMLElement(name, cFormat("%f", double(value)));
}

XMLElement* valueElement(const char* name, const ClipFrameMap::PanAndScan::AnimValue& value)
{
    auto* element = new XMLElement(name);
    element->addChild(value.getXML());
    return element;
}

// The integer forms the record's files hold: decimal, "0x" hexadecimal and
// leading-zero octal, as C's "%i" reads them. Values outside the int range
// are refused rather than wrapped.
bool parseInt(const std::string& text, int& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(begin, &end, 0);
    if (end == begin || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = int(parsed);
    return true;
}

// "%f" in the C locale; values that are not finite numbers are refused, so
// they never reach the renderer's integer conversions.
bool parseFloat(const std::string& text, float& value)
{
    float parsed = 0.0f;
    if (cScan(text, "%f", &parsed) != 1 || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

const XMLElement* child(const XMLElement& data, const char* name)
{
    return data.findChild(name, 0);
}

bool readBool(const XMLElement& data, const char* name, bool& value)
{
    const XMLElement* element = child(data, name);
    if (!element)
        return false;
    value = element->getValue() == "true";
    return true;
}

bool readInt(const XMLElement& data, const char* name, int& value)
{
    const XMLElement* element = child(data, name);
    return element && parseInt(element->getValue(), value);
}

bool readFloat(const XMLElement& data, const char* name, float& value)
{
    const XMLElement* element = child(data, name);
    return element && parseFloat(element->getValue(), value);
}

// Reads into a fresh value so that a damaged element leaves the field as it
// was rather than half read.
bool readValue(const XMLElement& data, const char* name, ClipFrameMap::PanAndScan::AnimValue& value)
{
    const XMLElement* element = child(data, name);
    if (!element || element->getNumChildren() != 1)
        return false;
    ClipFrameMap::PanAndScan::AnimValue read;
    if (!read.setXML(*element->getChild(0)))
        return false;
    value = read;
    return true;
}

float valueAt(const ClipFrameMap::PanAndScan::AnimValue& value, double time)
{
    return float(value.evaluate(time).getComponent(0));
}

} // namespace

ClipFrameMap::PanAndScan::PanAndScan() = default;
ClipFrameMap::PanAndScan::PanAndScan(const PanAndScan& other) = default;
ClipFrameMap::PanAndScan& ClipFrameMap::PanAndScan::operator=(const PanAndScan& other) = default;
ClipFrameMap::PanAndScan::~PanAndScan() = default;

const ClipFrameMap::PanAndScan& ClipFrameMap::PanAndScan::defaultRecord()
{
    static const PanAndScan record;
    return record;
}

XMLElement* ClipFrameMap::PanAndScan::getXML() const
{
    auto* data = new XMLElement("data");
    data->addChild(boolElement("active", active_));
    data->addChild(boolElement("preview", preview_));
    data->addChild(intElement("previewRetiming", previewRetiming_));
    data->addChild(intElement("previewScaling", previewScaling_));
    data->addChild(intElement("previewBitDepth", previewBitDepth_));
    data->addChild(boolElement("previewDequantize", previewDequantize_));
    data->addChild(intElement("outputRetiming", outputRetiming_));
    data->addChild(intElement("outputScaling", outputScaling_));
    data->addChild(intElement("outputBitDepth", outputBitDepth_));
    data->addChild(boolElement("outputDequantize", outputDequantize_));
    data->addChild(intElement("interlace", interlace_));
    data->addChild(intElement("dominance", dominance_));
    data->addChild(floatElement("aspectMapping", aspectMapping_));
    data->addChild(floatElement("pixelAspect", pixelAspect_));
    data->addChild(valueElement("xTranslate", xTranslate_));
    data->addChild(valueElement("yTranslate", yTranslate_));
    data->addChild(valueElement("scale", scale_));
    data->addChild(valueElement("aspect", aspect_));
    data->addChild(valueElement("rotate", rotate_));
    data->addChild(new XMLElement("transferable", transferable_.toString()));
    return data;
}

bool ClipFrameMap::PanAndScan::setXML(const XMLElement& wrapper)
{
    if (wrapper.getNumChildren() != 1 || wrapper.getChild(0)->getName() != "data")
        return false;
    const XMLElement& data = *wrapper.getChild(0);
    valid_ = true;

    // Every key is read even after a failure, so that one damaged key costs
    // only its own field.
    bool ok = true;
    ok = readBool(data, "active", active_) && ok;
    ok = readBool(data, "preview", preview_) && ok;
    ok = readInt(data, "previewRetiming", previewRetiming_) && ok;
    ok = readInt(data, "previewScaling", previewScaling_) && ok;
    ok = readInt(data, "previewBitDepth", previewBitDepth_) && ok;
    ok = readBool(data, "previewDequantize", previewDequantize_) && ok;
    ok = readInt(data, "outputRetiming", outputRetiming_) && ok;
    ok = readInt(data, "outputScaling", outputScaling_) && ok;
    ok = readInt(data, "outputBitDepth", outputBitDepth_) && ok;
    ok = readBool(data, "outputDequantize", outputDequantize_) && ok;
    ok = readInt(data, "interlace", interlace_) && ok;
    ok = readInt(data, "dominance", dominance_) && ok;
    ok = readFloat(data, "aspectMapping", aspectMapping_) && ok;
    ok = readFloat(data, "pixelAspect", pixelAspect_) && ok;
    ok = readValue(data, "xTranslate", xTranslate_) && ok;
    ok = readValue(data, "yTranslate", yTranslate_) && ok;
    ok = readValue(data, "scale", scale_) && ok;
    ok = readValue(data, "aspect", aspect_) && ok;
    ok = readValue(data, "rotate", rotate_) && ok;

    const XMLElement* transferable = child(data, "transferable");
    if (!transferable)
        return false;
    UniqueId id;
    if (id.setFromString(transferable->getValue()) != 0)
        return false;
    transferable_ = id;
    return ok;
}

std::string ClipFrameMap::PanAndScan::toString() const
{
    return cFormat("%s IF=%i FF=%f", active_ ? "T" : "F", intFrame_, double(floatFrame_));
}

bool ClipFrameMap::PanAndScan::samePlainFields(const PanAndScan& other) const
{
    return valid_ == other.valid_ && active_ == other.active_ && preview_ == other.preview_ &&
           previewRetiming_ == other.previewRetiming_ && previewScaling_ == other.previewScaling_ &&
           previewBitDepth_ == other.previewBitDepth_ && previewDequantize_ == other.previewDequantize_ &&
           outputRetiming_ == other.outputRetiming_ && outputScaling_ == other.outputScaling_ &&
           outputBitDepth_ == other.outputBitDepth_ && outputDequantize_ == other.outputDequantize_ &&
           interlace_ == other.interlace_ && dominance_ == other.dominance_ &&
           near(aspectMapping_, other.aspectMapping_) && near(pixelAspect_, other.pixelAspect_);
}

bool ClipFrameMap::PanAndScan::sameCurves(const PanAndScan& other) const
{
    return xTranslate_ == other.xTranslate_ && yTranslate_ == other.yTranslate_ && scale_ == other.scale_ &&
           aspect_ == other.aspect_ && rotate_ == other.rotate_;
}

bool ClipFrameMap::PanAndScan::sameFrame(int frame, float time) const
{
    if (intFrame_ != frame)
        return false;
    const int retiming = preview_ ? previewRetiming_ : outputRetiming_;
    if (retiming != NEAREST_FRAME)
        return near(floatFrame_, time);
    // Compared as floats: a time that is not a finite number never matches
    // and never reaches an integer conversion.
    return std::trunc(floatFrame_) == std::trunc(time);
}

bool ClipFrameMap::PanAndScan::sameValuesAt(float time) const
{
    for (const AnimValue* value : {&xTranslate_, &yTranslate_, &scale_, &aspect_, &rotate_}) {
        if (!near(valueAt(*value, floatFrame_), valueAt(*value, time)))
            return false;
    }
    return true;
}

bool ClipFrameMap::PanAndScan::matches(const PanAndScan& other, int frame, float time) const
{
    if (!valid_ && !other.valid_)
        return true;
    return samePlainFields(other) && sameCurves(other) && sameFrame(frame, time) && sameValuesAt(time);
}

bool ClipFrameMap::PanAndScan::matches(const PanAndScan& other) const
{
    return matches(other, other.intFrame_, other.floatFrame_);
}

bool ClipFrameMap::PanAndScan::evaluate(float time, float& x, float& y, float& scale, float& aspect,
                                        float& rotate) const
{
    if (!std::isfinite(time))
        return false;
    x = valueAt(xTranslate_, time);
    y = valueAt(yTranslate_, time);
    scale = valueAt(scale_, time);
    aspect = valueAt(aspect_, time);
    rotate = valueAt(rotate_, time);
    return true;
}

std::vector<std::pair<int, float>> ClipFrameMap::PanAndScan::getKeyTimes() const
{
    std::vector<std::pair<int, float>> times;
    for (const AnimValue* value : {&xTranslate_, &yTranslate_, &scale_, &aspect_, &rotate_}) {
        for (int k = 0; k < value->numKeys(0); ++k) {
            const double time = value->keyFrame(k, 0);
            if (time >= 0.0)
                times.emplace_back(-1, float(time));
        }
    }
    std::stable_sort(times.begin(), times.end(),
                     [](const std::pair<int, float>& a, const std::pair<int, float>& b) { return a.second < b.second; });
    std::vector<std::pair<int, float>> kept;
    for (const auto& time : times) {
        if (kept.empty() || !near(time.second, kept.back().second))
            kept.push_back(time);
    }
    return kept;
}

bool ClipFrameMap::PanAndScan::setPanAndScanKey(AnimValue& value, double time, float keyValue)
{
    if (!std::isfinite(time) || !std::isfinite(keyValue))
        return false;
    value.removeKey(STATIC_TIME);
    value.setValue(time, FloatParam(keyValue));
    value.curve(0).calculateAllHandles();
    return true;
}

void ClipFrameMap::PanAndScan::makeStaticParam(AnimValue& value, float keyValue)
{
    value = AnimValue();
    value.setValue(STATIC_TIME, FloatParam(std::isfinite(keyValue) ? keyValue : 0.0f));
}
