#pragma once

#include "colour/ColourLUT3D.h"
#include "geometry/BezierCurve1D.h"

// The program's grading LUT, computed from settings rather than loaded from
// a file. Two global stages come first: a component swap (each output drawn
// from a set of input components) and histogram levels (input and output
// ranges for red, green, blue and luminance). Then four stages (matrix,
// tint, generic, curves) run for four tonal channels: master (the whole
// image), then low, mid and high, whose results are blended with weights
// that three range curves give the luminance of the incoming colour.
//
// Each stage keeps a flag saying whether it changes colours; lookup() skips
// a stage whose flag is clear and hasEffect() is their OR. Every setter keeps
// the flags current and marks the tables stale.
//
// Range curve index of getRangeCurve / setRangeCurve: 2 low, 1 mid, any
// other value high.
class ColourCorrector : public ColourLUT3D
{
public:
    static constexpr unsigned NUM_CHANNELS_ = 4;
    static constexpr unsigned NUM_HIST_ = 4;

    enum Channel : unsigned { MASTER = 0, LOW = 1, MID = 2, HIGH = 3 };
    enum Histogram : unsigned { HIST_RED = 0, HIST_GREEN = 1, HIST_BLUE = 2, HIST_LUMINANCE = 3 };
    // Source bits of the component swap masks.
    enum Source : int { SOURCE_RED = 1, SOURCE_GREEN = 2, SOURCE_BLUE = 4, SOURCE_ONE = 8 };
    enum RangeCurve : int { RANGE_HIGH = 0, RANGE_MID = 1, RANGE_LOW = 2 };

    ColourCorrector();
    ColourCorrector(const ColourCorrector& other);
    ~ColourCorrector() override;

    using ColourLUT3D::operator=;
    ColourLUT& operator=(const ColourLUT& other) override;
    ColourCorrector& operator=(const ColourCorrector& other);
    // False, changing nothing, when the other is of another kind.
    bool copyFrom(const ColourLUT& other) override;
    ColourCorrector* clone() const override;
    // Settings only: name, enabled state and id are not compared.
    bool operator==(const ColourLUT& other) const override;
    std::string type() const override;
    std::string getDescription() const override;
    bool hasEffect() const override;
    // Every setting back to its default; name, enabled state and id stay.
    void reset() override;
    // Non-finite components are taken as 0; the result is not clamped.
    void lookup(float& red, float& green, float& blue) const override;
    XMLElement* getXML() const override;
    // Missing or malformed values take the defaults of a new corrector; the
    // component-swap sum mode keeps its value.
    bool setXML(const XMLElement* element) override;

    // The stage tests whose results the activity flags cache.
    virtual bool isGenericActive() const;
    virtual bool isMatrixActive() const;
    virtual bool isTintActive() const;
    virtual bool isCurveActive() const;
    virtual bool isSwapActive() const;
    virtual bool isHistogramActive() const;
    // No points, or every anchor and handle end within 0.001 of y = x.
    virtual bool isIdentityCurve(const BezierCurve1D& curve) const;

    // Channel setters: a channel of 4 or more is reported and the call
    // ignored; so is a value that is not finite.
    void setTemperature(unsigned channel, float value);
    void setMagentaGreen(unsigned channel, float value);
    void setBrightness(unsigned channel, float value);
    void setContrast(unsigned channel, float value);
    void setSaturation(unsigned channel, float value);
    // Only values above 0 are taken.
    void setGamma(unsigned channel, float value);
    // Nine values, row-major.
    void setMatrix(unsigned channel, const float* matrix);
    // Degrees, kept in (-180, 180].
    void setRotateHue(unsigned channel, float degrees);
    void setTintHue(unsigned channel, float degrees);
    // Only levels above 0 tint.
    void setTintLevel(unsigned channel, float level);
    void setLumCurve(unsigned channel, const BezierCurve1D& curve);
    void setRedCurve(unsigned channel, const BezierCurve1D& curve);
    void setGreenCurve(unsigned channel, const BezierCurve1D& curve);
    void setBlueCurve(unsigned channel, const BezierCurve1D& curve);

    // Switches: nothing happens when the value is already set.
    void setGenericEnabled(unsigned channel, bool enabled);
    void setMatrixEnabled(unsigned channel, bool enabled);
    void setTintEnabled(unsigned channel, bool enabled);
    void setCurveEnabled(unsigned channel, bool enabled);
    void setSwapComponentEnabled(bool enabled);
    // 0 averages the sources of an output, anything else sums them; takes
    // effect at the next setSwapComponents.
    void setSwapSumMode(int mode);
    void setHistogramEnabled(bool enabled);

    // Source masks (Source bits) of the red, green and blue outputs.
    void setSwapComponents(int red, int green, int blue);
    // A histogram of 4 or more is reported and the call ignored.
    void setHistInputRange(unsigned hist, float min, float max);
    void setHistOutputRange(unsigned hist, float min, float max);
    void setRangeCurve(int which, const BezierCurve1D& curve);
    const BezierCurve1D& getRangeCurve(int which) const;

    // 1 for the master channel; for the others the channel's share of the
    // three range curves at the luminance. 0 where those curves give no
    // value or their values sum to 0 (lookup then keeps the master result).
    float channelWeight(int channel, float luminance) const;

    // Read access for the editor and tests. Channel and histogram indices
    // of 4 or more read index 0.
    bool isGenericEnabled(unsigned channel) const { return genericEnabled_[ch(channel)]; }
    float getTemperature(unsigned channel) const { return temperature_[ch(channel)]; }
    float getMagentaGreen(unsigned channel) const { return magentaGreen_[ch(channel)]; }
    float getContrast(unsigned channel) const { return contrast_[ch(channel)]; }
    float getBrightness(unsigned channel) const { return brightness_[ch(channel)]; }
    float getSaturation(unsigned channel) const { return saturation_[ch(channel)]; }
    float getGamma(unsigned channel) const { return gamma_[ch(channel)]; }
    bool isMatrixEnabled(unsigned channel) const { return matrixEnabled_[ch(channel)]; }
    const float* getMatrix(unsigned channel) const { return matrix_[ch(channel)]; }
    bool isTintEnabled(unsigned channel) const { return tintEnabled_[ch(channel)]; }
    float getRotateHue(unsigned channel) const { return rotateHue_[ch(channel)]; }
    float getTintHue(unsigned channel) const { return tintHue_[ch(channel)]; }
    float getTintLevel(unsigned channel) const { return tintLevel_[ch(channel)]; }
    bool isCurveEnabled(unsigned channel) const { return curveEnabled_[ch(channel)]; }
    const BezierCurve1D& getLumCurve(unsigned channel) const { return lumCurve_[ch(channel)]; }
    const BezierCurve1D& getRedCurve(unsigned channel) const { return redCurve_[ch(channel)]; }
    const BezierCurve1D& getGreenCurve(unsigned channel) const { return greenCurve_[ch(channel)]; }
    const BezierCurve1D& getBlueCurve(unsigned channel) const { return blueCurve_[ch(channel)]; }
    bool isSwapComponentEnabled() const { return swapComponentEnabled_; }
    int getSwapRed() const { return swapRed_; }
    int getSwapGreen() const { return swapGreen_; }
    int getSwapBlue() const { return swapBlue_; }
    int getSwapSumMode() const { return swapSumMode_; }
    bool isHistogramEnabled() const { return histogramEnabled_; }
    float getHistInputMin(unsigned hist) const { return histInputMin_[hx(hist)]; }
    float getHistInputMax(unsigned hist) const { return histInputMax_[hx(hist)]; }
    float getHistOutputMin(unsigned hist) const { return histOutputMin_[hx(hist)]; }
    float getHistOutputMax(unsigned hist) const { return histOutputMax_[hx(hist)]; }
    // The cached results of the six stage tests.
    bool genericFlag() const { return genericActive_; }
    bool matrixFlag() const { return matrixActive_; }
    bool tintFlag() const { return tintActive_; }
    bool curveFlag() const { return curveActive_; }
    bool swapFlag() const { return swapActive_; }
    bool histogramFlag() const { return histogramActive_; }

    // The two-point diagonal every channel curve starts as, and the default
    // range curve of an index as for getRangeCurve.
    static BezierCurve1D identityCurve();
    static BezierCurve1D defaultRangeCurve(int which);

private:
    using Stage = void (ColourCorrector::*)(unsigned channel, float (&c)[3]) const;

    static unsigned ch(unsigned channel) { return channel < NUM_CHANNELS_ ? channel : 0; }
    static unsigned hx(unsigned hist) { return hist < NUM_HIST_ ? hist : 0; }
    bool checkChannel(unsigned channel, const char* function) const;
    bool checkHist(unsigned hist, const char* function) const;
    void setChannelValue(float (&values)[NUM_CHANNELS_], unsigned channel, float value, const char* function);
    void setChannelCurve(BezierCurve1D (&curves)[NUM_CHANNELS_], unsigned channel, const BezierCurve1D& curve,
                         const char* function);
    void setChannelSwitch(bool (&switches)[NUM_CHANNELS_], unsigned channel, bool enabled, bool& flag,
                          bool (ColourCorrector::*test)() const, const char* function);
    // Every setting (not the ColourLUT3D part) and the derived members.
    void copySettings(const ColourCorrector& other);
    void updateSwapMatrix();
    void updateHistogramMaps();
    void updateFlags();
    // Weights of low, mid and high at the luminance; false where the range
    // curves give none.
    bool rangeWeights(float luminance, float (&weights)[3]) const;
    void runStage(Stage stage, float (&c)[3], const float (&weights)[3], bool weighted) const;
    void applySwap(float (&c)[3]) const;
    void applyHistogram(float (&c)[3]) const;
    void applyMatrix(unsigned channel, float (&c)[3]) const;
    void applyTint(unsigned channel, float (&c)[3]) const;
    void applyGeneric(unsigned channel, float (&c)[3]) const;
    void applyCurves(unsigned channel, float (&c)[3]) const;

    BezierCurve1D lowCurve_;
    BezierCurve1D midCurve_;
    BezierCurve1D highCurve_;
    bool genericEnabled_[NUM_CHANNELS_] = {true, true, true, true};
    float temperature_[NUM_CHANNELS_] = {};
    float magentaGreen_[NUM_CHANNELS_] = {};
    float contrast_[NUM_CHANNELS_] = {};
    float brightness_[NUM_CHANNELS_] = {};
    float saturation_[NUM_CHANNELS_] = {1.0f, 1.0f, 1.0f, 1.0f};
    float gamma_[NUM_CHANNELS_] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool matrixEnabled_[NUM_CHANNELS_] = {true, true, true, true};
    float matrix_[NUM_CHANNELS_][9] = {};
    bool tintEnabled_[NUM_CHANNELS_] = {true, true, true, true};
    float rotateHue_[NUM_CHANNELS_] = {};
    float tintHue_[NUM_CHANNELS_] = {};
    float tintLevel_[NUM_CHANNELS_] = {};
    bool curveEnabled_[NUM_CHANNELS_] = {true, true, true, true};
    BezierCurve1D lumCurve_[NUM_CHANNELS_];
    BezierCurve1D redCurve_[NUM_CHANNELS_];
    BezierCurve1D greenCurve_[NUM_CHANNELS_];
    BezierCurve1D blueCurve_[NUM_CHANNELS_];
    bool swapComponentEnabled_ = true;
    int swapRed_ = SOURCE_RED;
    int swapGreen_ = SOURCE_GREEN;
    int swapBlue_ = SOURCE_BLUE;
    int swapSumMode_ = 0;
    bool histogramEnabled_ = true;
    float histInputMin_[NUM_HIST_] = {};
    float histInputMax_[NUM_HIST_] = {1.0f, 1.0f, 1.0f, 1.0f};
    float histOutputMin_[NUM_HIST_] = {};
    float histOutputMax_[NUM_HIST_] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Rows red, green, blue outputs; columns red, green, blue, one.
    float swapMatrix_[3][4] = {};
    bool histIdentity_[NUM_HIST_] = {true, true, true, true};
    float histScale_[NUM_HIST_] = {1.0f, 1.0f, 1.0f, 1.0f};
    float histOffset_[NUM_HIST_] = {};
    bool genericActive_ = false;
    bool matrixActive_ = false;
    bool tintActive_ = false;
    bool curveActive_ = false;
    bool swapActive_ = false;
    bool histogramActive_ = false;
};
