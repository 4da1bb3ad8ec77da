#include "raster/CineonLogConverter.h"

#include "utils/ExitCleanup.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{

// The twelve shared tables. Written only while tablesMutex is held and
// tablesBuilt is false; read by the remaps once a converter's constructor
// has seen tablesBuilt true.
int32_t* logToLin8 = nullptr;
int32_t* logToLin10 = nullptr;
int32_t* logToLin16 = nullptr;
float* logToLinF = nullptr;
int32_t* linToLog8 = nullptr;
int32_t* linToLog10 = nullptr;
int32_t* linToLog16 = nullptr;
float* linToLogF = nullptr;
int32_t* softClip8 = nullptr;
int32_t* softClip10 = nullptr;
int32_t* softClip16 = nullptr;
float* softClipF = nullptr;

std::mutex& tablesMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::atomic<bool> tablesBuilt{false};
std::atomic<int> buildCount{0};

// Clamp to 0..1; a value that is not a number (a linear value below the
// curve's black, or a NaN pixel) becomes 0 so that no table index or pixel
// code can come from it.
template <typename T>
T clampUnit(T value)
{
    if (!(value > T(0)))
        return T(0);
    return value > T(1) ? T(1) : value;
}

int32_t quantise(double value, int32_t range)
{
    return static_cast<int32_t>(std::floor(value * range + 0.5));
}

int tableIndex(double value)
{
    return static_cast<int>(std::floor(clampUnit(value) * 65535.0 + 0.5));
}

template <typename Sample>
void remapSamples(void* pixel, const int32_t* table)
{
    Sample s[3];
    std::memcpy(s, pixel, sizeof(s));
    for (Sample& v : s)
        v = static_cast<Sample>(table[v]);
    std::memcpy(pixel, s, sizeof(s));
}

void remapWord(void* pixel, const int32_t* table)
{
    uint32_t word;
    std::memcpy(&word, pixel, sizeof(word));
    uint32_t out = word & 3u;
    for (int shift : {22, 12, 2})
        out |= static_cast<uint32_t>(table[(word >> shift) & 1023u]) << shift;
    std::memcpy(pixel, &out, sizeof(out));
}

} // namespace

CineonLogConverter::CineonLogConverter()
    : blackPoint_(95.0)
    , whitePoint_(685.0)
    , softClip_(40.0)
    , filmGamma_(0.6)
    , densityStep_(0.002 / 0.6)
    , invDensityStep_(0.6 / 0.002)
    , invDisplayGamma_(1.0 / 1.7)
    , displayGamma_(1.7)
    , breakPoint_(685.0 - 40.0)
    , offset_(255.0 / (1.0 - std::pow(std::pow(10.0, (95.0 - 685.0) * (0.002 / 0.6)), 1.0 / 1.7)) - 255.0)
    , gain_(255.0 / (1.0 - std::pow(std::pow(10.0, (95.0 - 685.0) * (0.002 / 0.6)), 1.0 / 1.7)))
    , kneeOffset_(std::pow(std::pow(10.0, (645.0 - 685.0) * (0.002 / 0.6)), 1.0 / 1.7) * gain_ - offset_)
    , kneeGain_((255.0 - kneeOffset_) / std::pow(5.0 * 40.0, 40.0 / 100.0))
    , invGain_(1.0 / gain_)
    , inv255_(1.0 / 255.0)
    , inv1023_(1.0 / 1023.0)
    , inv65535_(1.0 / 65535.0)
{
    if (tablesBuilt.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(tablesMutex());
    if (tablesBuilt.load(std::memory_order_relaxed))
        return;
    addExitCleanup(&CineonLogConverter::freeTables);
    buildTables(*this);
    buildCount.fetch_add(1);
    tablesBuilt.store(true, std::memory_order_release);
}

void CineonLogConverter::buildTables(const CineonLogConverter& c)
{
    logToLin8 = new int32_t[256];
    logToLin10 = new int32_t[1024];
    logToLin16 = new int32_t[65536];
    logToLinF = new float[65536];
    linToLog8 = new int32_t[256];
    linToLog10 = new int32_t[1024];
    linToLog16 = new int32_t[65536];
    linToLogF = new float[65536];
    softClip8 = new int32_t[256];
    softClip10 = new int32_t[1024];
    softClip16 = new int32_t[65536];
    softClipF = new float[65536];

    auto logToLinOf = [&c](double v, bool soft) {
        c.logToLin(v, soft, false);
        return v;
    };
    auto linToLogOf = [&c](double v) {
        c.linToLog(v, false);
        return v;
    };
    // The 16-bit and float tables of the plain curves are indexed through a
    // single-precision step, those of the soft clip through a double one.
    auto step16 = [](int i) { return static_cast<double>(static_cast<float>(i) / 65535.0f); };

    for (int i = 0; i < 256; ++i)
        logToLin8[i] = quantise(logToLinOf(i * c.inv255_, false), 255);
    for (int i = 0; i < 1024; ++i)
        logToLin10[i] = quantise(logToLinOf(i * c.inv1023_, false), 1023);
    for (int i = 0; i < 65536; ++i)
        logToLin16[i] = quantise(logToLinOf(step16(i), false), 65535);
    for (int i = 0; i < 65536; ++i)
        logToLinF[i] = static_cast<float>(logToLinOf(step16(i), false));
    for (int i = 0; i < 256; ++i)
        linToLog8[i] = quantise(linToLogOf(i * c.inv255_), 255);
    for (int i = 0; i < 1024; ++i)
        linToLog10[i] = quantise(linToLogOf(i * c.inv1023_), 1023);
    for (int i = 0; i < 65536; ++i)
        linToLog16[i] = quantise(linToLogOf(step16(i)), 65535);
    for (int i = 0; i < 65536; ++i)
        linToLogF[i] = static_cast<float>(linToLogOf(step16(i)));
    for (int i = 0; i < 256; ++i)
        softClip8[i] = quantise(logToLinOf(i * c.inv255_, true), 255);
    for (int i = 0; i < 1024; ++i)
        softClip10[i] = quantise(logToLinOf(i * c.inv1023_, true), 1023);
    for (int i = 0; i < 65536; ++i)
        softClip16[i] = quantise(logToLinOf(i * c.inv65535_, true), 65535);
    for (int i = 0; i < 65536; ++i)
        softClipF[i] = static_cast<float>(logToLinOf(i * c.inv65535_, true));
}

void CineonLogConverter::freeTables()
{
    std::lock_guard<std::mutex> lock(tablesMutex());
    for (int32_t** table : {&logToLin8, &logToLin10, &logToLin16, &linToLog8, &linToLog10, &linToLog16, &softClip8,
                            &softClip10, &softClip16}) {
        delete[] *table;
        *table = nullptr;
    }
    for (float** table : {&logToLinF, &linToLogF, &softClipF}) {
        delete[] *table;
        *table = nullptr;
    }
    tablesBuilt.store(false, std::memory_order_release);
}

int CineonLogConverter::tableBuildCount()
{
    return buildCount.load();
}

void CineonLogConverter::logToLin(double& value, bool softClip, bool useTable) const
{
    if (useTable) {
        value = (softClip ? softClipF : logToLinF)[tableIndex(value)];
        return;
    }
    const double c = value * 1023.0;
    double lin;
    if (softClip && c > breakPoint_)
        lin = std::pow(c - breakPoint_, softClip_ * 0.01) * kneeGain_ + kneeOffset_;
    else
        lin = std::pow(std::pow(10.0, (c - whitePoint_) * densityStep_), invDisplayGamma_) * gain_ - offset_;
    value = clampUnit(lin * inv255_);
}

void CineonLogConverter::logToLin(float& value, bool softClip, bool useTable) const
{
    if (useTable) {
        value = (softClip ? softClipF : logToLinF)[tableIndex(value)];
        return;
    }
    const float c = value * 1023.0f;
    double lin;
    if (softClip && c > breakPoint_) {
        const float knee = std::pow(c - static_cast<float>(breakPoint_), static_cast<float>(softClip_ * 0.01));
        lin = knee * kneeGain_ + kneeOffset_;
    } else {
        const float density = std::pow(10.0f, (c - static_cast<float>(whitePoint_)) * static_cast<float>(densityStep_));
        const float curve = std::pow(density, static_cast<float>(invDisplayGamma_));
        lin = curve * gain_ - offset_;
    }
    value = static_cast<float>(clampUnit(lin * inv255_));
}

void CineonLogConverter::linToLog(double& value, bool useTable) const
{
    if (useTable) {
        value = linToLogF[tableIndex(value)];
        return;
    }
    const double l = value * 255.0;
    const double code = std::log10(std::pow((l + offset_) * invGain_, displayGamma_)) * invDensityStep_ + whitePoint_;
    value = clampUnit(code * inv1023_);
}

void CineonLogConverter::linToLog(float& value, bool useTable) const
{
    if (useTable) {
        value = linToLogF[tableIndex(value)];
        return;
    }
    const float l = value * 255.0f;
    const float base = static_cast<float>((l + offset_) * invGain_);
    const float logValue = std::log10(std::pow(base, static_cast<float>(displayGamma_)));
    const double code = logValue * invDensityStep_ + whitePoint_;
    value = static_cast<float>(clampUnit(code * inv1023_));
}

void CineonLogConverter::logToLinRGB(float& red, float& green, float& blue, bool softClip) const
{
    logToLin(red, softClip, false);
    logToLin(green, softClip, false);
    logToLin(blue, softClip, false);
}

void CineonLogConverter::linToLogRGB(float& red, float& green, float& blue) const
{
    linToLog(red, true);
    linToLog(green, true);
    linToLog(blue, true);
}

void CineonLogConverter::remapLogToLin8(void* pixel, bool softClip) const
{
    remapSamples<uint8_t>(pixel, softClip ? softClip8 : logToLin8);
}

void CineonLogConverter::remapLogToLin10(void* pixel, bool softClip) const
{
    remapWord(pixel, softClip ? softClip10 : logToLin10);
}

void CineonLogConverter::remapLogToLin16(void* pixel, bool softClip) const
{
    remapSamples<uint16_t>(pixel, softClip ? softClip16 : logToLin16);
}

void CineonLogConverter::remapLinToLog8(void* pixel) const
{
    remapSamples<uint8_t>(pixel, linToLog8);
}

void CineonLogConverter::remapLinToLog10(void* pixel) const
{
    remapWord(pixel, linToLog10);
}

void CineonLogConverter::remapLinToLog16(void* pixel) const
{
    remapSamples<uint16_t>(pixel, linToLog16);
}
