#pragma once

#include "colour/ColourLUT3D.h"
#include "geometry/BezierCurve1D.h"

#include <cstdint>

// The film-style grader: printer lights, four histogram range maps, and four
// tonal channels (master, low, mid, high) each with brightness, contrast about
// a pivot, saturation and luminance/red/green/blue curves. The low, mid and
// high channels act with the weight their region curve gives a value (0..1).
//
// The four stages (printer, histogram, generic, curves) each keep a flag that
// says whether they change colours; lookup() skips a stage whose flag is
// clear. Every setter keeps the flags and the histogram maps current and
// marks the tables stale.
//
// Region indices (getRegionCurve, setRegionCurve, getLumaPivot,
// setLumaPivot) run the other way from channels: 2 low, 1 mid, 0 high.
class FilmGradingLUT : public ColourLUT3D
{
public:
    static constexpr unsigned NUM_CHANNELS_ = 4;
    static constexpr unsigned NUM_HIST_ = 4;

    enum Channel : unsigned { MASTER = 0, LOW = 1, MID = 2, HIGH = 3 };
    enum Region : unsigned { REGION_HIGH = 0, REGION_MID = 1, REGION_LOW = 2 };
    enum Histogram : unsigned { HIST_RED = 0, HIST_GREEN = 1, HIST_BLUE = 2, HIST_LUMINANCE = 3 };

    // Where applyGradingPrefs finds the "grading" preference group: true with
    // the printer-light step size and neutral value when the application
    // has that group. The application installs one at start-up; without one
    // the grader keeps its own defaults.
    using GradingPrefsSource = bool (*)(float& stepSize, int& neutral);
    static void setGradingPrefsSource(GradingPrefsSource source);

    FilmGradingLUT();
    FilmGradingLUT(const FilmGradingLUT& other);
    ~FilmGradingLUT() override;

    using ColourLUT3D::operator=;
    ColourLUT& operator=(const ColourLUT& other) override;
    FilmGradingLUT& operator=(const FilmGradingLUT& other);
    bool copyFrom(const ColourLUT& other) override;
    FilmGradingLUT* clone() const override;
    // Pivots, default region curves and the derived caches are not compared.
    bool operator==(const ColourLUT& other) const override;
    std::string type() const override;
    std::string getDescription() const override;
    bool hasEffect() const override;
    void reset() override;
    // Non-finite components are taken as 0; the result is not clamped.
    void lookup(float& red, float& green, float& blue) const override;
    XMLElement* getXML() const override;
    bool setXML(const XMLElement* element) override;

    virtual bool genericHasEffect() const;
    virtual bool curvesHaveEffect() const;
    virtual bool histogramHasEffect() const;
    virtual bool printerHasEffect() const;
    // No keys, or every key with both handle ends on the diagonal.
    virtual bool isIdentityCurve(const BezierCurve1D& curve) const;

    // Out-of-range channel, colour or histogram indices are reported and the
    // call is ignored.
    void setBrightness(unsigned channel, unsigned colour, float value);
    void setContrast(unsigned channel, float value);
    void setContrastPivot(unsigned channel, float value);
    void setSaturation(unsigned channel, float value);
    void setGenericEnabled(unsigned channel, bool enabled);
    void setTintEnabled(unsigned channel, bool enabled);
    void setCurveEnabled(unsigned channel, bool enabled);
    void setLumCurve(unsigned channel, const BezierCurve1D& curve);
    void setRedCurve(unsigned channel, const BezierCurve1D& curve);
    void setGreenCurve(unsigned channel, const BezierCurve1D& curve);
    void setBlueCurve(unsigned channel, const BezierCurve1D& curve);
    void setHistInputRange(unsigned hist, float min, float max);
    void setHistOutputRange(unsigned hist, float min, float max);
    void setHistogramEnabled(bool enabled);
    void setPrinterEnabled(bool enabled);
    // Held to 1..25; the lights are rescaled so that the colour change stays.
    void setPrinterStep(float step);
    // Held to 10..40; the lights keep their distance from the neutral.
    void setPrinterNeutral(float neutral);
    // Held to neutral +- 25.
    void setPrinterRed(float light);
    void setPrinterGreen(float light);
    void setPrinterBlue(float light);
    void setLumaRegionsEnabled(bool enabled);

    const BezierCurve1D& getRegionCurve(unsigned region) const;
    void setRegionCurve(unsigned region, const BezierCurve1D& curve);
    float getLumaPivot(unsigned region) const;
    // Stretches the editable region curve so that its pivot moves to x.
    void setLumaPivot(unsigned region, float x);

    // Printer neutral and step from the "grading" preferences, when there
    // are any (see setGradingPrefsSource).
    void applyGradingPrefs();
    // 1 for the master channel, else the channel's region curve at value.
    float regionWeight(unsigned channel, float value) const;
    void updateHistogramMaps();

    // Read access for the editors.
    bool isGenericEnabled(unsigned channel) const { return genericEnabled_[ch(channel)]; }
    bool isTintEnabled(unsigned channel) const { return tintEnabled_[ch(channel)]; }
    bool isCurveEnabled(unsigned channel) const { return curveEnabled_[ch(channel)]; }
    float getBrightness(unsigned channel, unsigned colour) const
    {
        return brightness_[ch(channel)][colour < 3 ? colour : 0];
    }
    float getContrast(unsigned channel) const { return contrast_[ch(channel)]; }
    float getContrastPivot(unsigned channel) const { return pivot_[ch(channel)]; }
    float getSaturation(unsigned channel) const { return saturation_[ch(channel)]; }
    const BezierCurve1D& getLumCurve(unsigned channel) const { return lumCurves_[ch(channel)]; }
    const BezierCurve1D& getRedCurve(unsigned channel) const { return redCurves_[ch(channel)]; }
    const BezierCurve1D& getGreenCurve(unsigned channel) const { return greenCurves_[ch(channel)]; }
    const BezierCurve1D& getBlueCurve(unsigned channel) const { return blueCurves_[ch(channel)]; }
    const BezierCurve1D& getDefaultRegionCurve(unsigned region) const;
    bool isLumaRegionsEnabled() const { return lumaRegionsEnabled_; }
    bool isHistogramEnabled() const { return histogramEnabled_; }
    float getHistInputMin(unsigned hist) const { return inputMin_[hx(hist)]; }
    float getHistInputMax(unsigned hist) const { return inputMax_[hx(hist)]; }
    float getHistOutputMin(unsigned hist) const { return outputMin_[hx(hist)]; }
    float getHistOutputMax(unsigned hist) const { return outputMax_[hx(hist)]; }
    bool isHistMapIdentity(unsigned hist) const { return histIdentity_[hx(hist)]; }
    float getHistMapScale(unsigned hist) const { return histScale_[hx(hist)]; }
    float getHistMapOffset(unsigned hist) const { return histOffset_[hx(hist)]; }
    bool isPrinterEnabled() const { return printerEnabled_; }
    float getPrinterStep() const { return printerStep_; }
    float getPrinterNeutral() const { return printerNeutral_; }
    float getPrinterRed() const { return printerLights_[0]; }
    float getPrinterGreen() const { return printerLights_[1]; }
    float getPrinterBlue() const { return printerLights_[2]; }
    // The cached results of the four stage tests.
    bool genericFlag() const { return genericFlag_; }
    bool curvesFlag() const { return curvesFlag_; }
    bool histogramFlag() const { return histogramFlag_; }
    bool printerFlag() const { return printerFlag_; }

    // The two-key diagonal every channel curve starts as, and the default
    // curve of a region (index as above).
    static BezierCurve1D identityCurve();
    static BezierCurve1D defaultRegionCurve(unsigned region);
    // The curve's value at x (exact on a key); false where it has none.
    static bool curveValue(const BezierCurve1D& curve, float x, float& value);

private:
    static unsigned ch(unsigned channel) { return channel < NUM_CHANNELS_ ? channel : 0; }
    static unsigned hx(unsigned hist) { return hist < NUM_HIST_ ? hist : 0; }
    bool checkChannel(unsigned channel, const char* function) const;
    bool checkHist(unsigned hist, const char* function) const;
    bool checkRegion(unsigned region, const char* function) const;
    void setChannelCurve(BezierCurve1D (&curves)[NUM_CHANNELS_], unsigned channel, const BezierCurve1D& curve,
                         const char* function);
    void setPrinterLight(int colour, float light);
    // Copies every setting (not the ColourLUT3D part) and refreshes the maps.
    void copySettings(const FilmGradingLUT& other);
    void updateFlags();
    const BezierCurve1D& weightCurve(unsigned channel) const;
    void applyPrinter(float (&c)[3]) const;
    void applyHistogram(float (&c)[3]) const;
    void applyGeneric(float (&c)[3]) const;
    void applyCurves(float (&c)[3]) const;

    // Slots 0 low, 1 mid, 2 high (channel - 1); region index r is slot 2 - r.
    BezierCurve1D regionCurves_[3];
    BezierCurve1D defaultRegionCurves_[3];
    float lumaPivots_[3] = {0.0f, 0.5f, 1.0f};
    bool lumaRegionsEnabled_ = true;
    bool genericEnabled_[NUM_CHANNELS_] = {true, true, true, true};
    float contrast_[NUM_CHANNELS_] = {};
    float pivot_[NUM_CHANNELS_] = {0.5f, 0.5f, 0.5f, 0.5f};
    float brightness_[NUM_CHANNELS_][3] = {};
    float saturation_[NUM_CHANNELS_] = {1.0f, 1.0f, 1.0f, 1.0f};
    float printerStep_ = 12.0f;
    float printerNeutral_ = 25.0f;
    float printerLights_[3] = {25.0f, 25.0f, 25.0f};
    bool printerEnabled_ = true;
    bool tintEnabled_[NUM_CHANNELS_] = {true, true, true, true};
    bool curveEnabled_[NUM_CHANNELS_] = {true, true, true, true};
    BezierCurve1D lumCurves_[NUM_CHANNELS_];
    BezierCurve1D redCurves_[NUM_CHANNELS_];
    BezierCurve1D greenCurves_[NUM_CHANNELS_];
    BezierCurve1D blueCurves_[NUM_CHANNELS_];
    bool histogramEnabled_ = true;
    float inputMin_[NUM_HIST_] = {};
    float inputMax_[NUM_HIST_] = {1.0f, 1.0f, 1.0f, 1.0f};
    float outputMin_[NUM_HIST_] = {};
    float outputMax_[NUM_HIST_] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool histIdentity_[NUM_HIST_] = {true, true, true, true};
    float histScale_[NUM_HIST_] = {1.0f, 1.0f, 1.0f, 1.0f};
    float histOffset_[NUM_HIST_] = {};
    bool genericFlag_ = false;
    bool curvesFlag_ = false;
    bool histogramFlag_ = false;
    bool printerFlag_ = false;
};
