#pragma once

#include "clips/ClipFrameMap.h"
#include "geometry/BezierAnimParamType.h"
#include "geometry/FloatParam.h"
#include "utils/UniqueId.h"

#include <string>
#include <utility>
#include <vector>

class XMLElement;

// The framing and quality settings an edit entry shows its frames with: an
// animated translation, scale, horizontal aspect and rotation of the source
// image, and the retiming, scaling, bit depth, de-quantizing and field
// settings for preview and for output.
//
// The animated values are keyed on the source clip's time axis, so the
// framing stays with the footage when an edit is moved, trimmed or retimed.
// A value held as a single key at time -1 is constant.
class ClipFrameMap::PanAndScan
{
public:
    using AnimValue = BezierAnimParamType<FloatParam>;

    // Retiming codes.
    enum Retiming { NEAREST_FRAME = 0, BLEND_FRAME = 1, MOTION_INTERPOLATE = 2 };

    // Time of the key that makes a value constant.
    static constexpr double STATIC_TIME = -1.0;

    PanAndScan();
    PanAndScan(const PanAndScan& other);
    PanAndScan& operator=(const PanAndScan& other);
    ~PanAndScan();

    // The program-wide record that stands for no pan and scan; records that
    // mean "none" are copies of it. Built once, on first use.
    static const PanAndScan& defaultRecord();

    // A new "data" element (the caller owns it); the owner wraps it in an
    // element of its own. valid_, intFrame_ and floatFrame_ are not written.
    XMLElement* getXML() const;
    // Reads the wrapper, which must hold exactly one child, "data"; otherwise
    // false with nothing changed. Then valid_ is set and every key read; a
    // missing or unreadable key keeps its field and makes the answer false.
    bool setXML(const XMLElement& wrapper);

    // "T IF=10 FF=10.200000" for diagnostic dumps.
    std::string toString() const;

    // Whether a frame rendered with this record at its own intFrame_ and
    // floatFrame_ equals the one the other record gives at frame and time.
    // Two records without settings (valid_ false) always match.
    bool matches(const PanAndScan& other, int frame, float time) const;
    // At the other record's own intFrame_ and floatFrame_.
    bool matches(const PanAndScan& other) const;

    // The five values at the source time. True; false, leaving the outputs
    // alone, for a time that is not a finite number.
    bool evaluate(float time, float& x, float& y, float& scale, float& aspect, float& rotate) const;

    // (-1, source time) for every key at time 0 or later of the five values,
    // ascending, keys within 1e-4 of the one before counted once. Callers
    // fill in the output frames.
    std::vector<std::pair<int, float>> getKeyTimes() const;

    // Keys the value at the source time; the value stops being constant.
    // False, changing nothing, for a time or key value that is not a finite
    // number (a NaN key would break the curve's time order for good).
    static bool setPanAndScanKey(AnimValue& value, double time, float keyValue);
    // Makes the value constant: one key at STATIC_TIME. A non-finite key
    // value is taken as 0.
    static void makeStaticParam(AnimValue& value, float keyValue);

    bool valid_ = false;
    bool active_ = false;
    bool preview_ = true;
    int previewRetiming_ = 0;
    int previewScaling_ = 0;
    int previewBitDepth_ = 0;
    bool previewDequantize_ = false;
    int outputRetiming_ = 0;
    int outputScaling_ = 0;
    int outputBitDepth_ = 0;
    bool outputDequantize_ = false;
    int interlace_ = 0;
    int dominance_ = 0;
    float aspectMapping_ = 1.0f;
    float pixelAspect_ = 1.0f;
    AnimValue xTranslate_;
    AnimValue yTranslate_;
    AnimValue scale_;
    AnimValue aspect_;
    AnimValue rotate_;
    // The source frame the record was last rendered or cached at.
    int intFrame_ = -1;
    float floatFrame_ = -1.0f;
    // The user preset last applied, nil once a key is edited by hand.
    UniqueId transferable_;

private:
    bool samePlainFields(const PanAndScan& other) const;
    bool sameCurves(const PanAndScan& other) const;
    bool sameFrame(int frame, float time) const;
    bool sameValuesAt(float time) const;
};
