#include "raster/Raster.h"

#include "raster/PixelTypes.h"
#include "raster/RasterType.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace
{

// Blocks are page-aligned, so they can be handed to the OS and the GPU as
// they are.
uint64_t pageSize()
{
    static const uint64_t size = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return uint64_t(page >= 4 ? page : 4096);
    }();
    return size;
}

std::atomic<float>& defaultAspect()
{
    static std::atomic<float> aspect{1.0f};
    return aspect;
}

uint64_t roundUp(uint64_t n, uint64_t step)
{
    return (n + step - 1) / step * step;
}

// The largest block a valid raster can need, rounded.
constexpr uint64_t MAX_BLOCK = Raster::MAX_PIXELS * 16;

// Whole-pixel swap with a fixed-size move per structure.
template <class P>
void flipRowsHorizontal(Raster& raster)
{
    auto& typed = static_cast<RasterType<P>&>(raster);
    const Extents& e = raster.extents();
    const int64_t w = raster.width64();
    const int64_t n = w / 2;
    for (int64_t y = e.y0; y <= e.y1; ++y)
    {
        P* row = typed.pixel(e.x0, int(y));
        for (int64_t j = 0; j < n; ++j)
            std::swap(row[j], row[w - 1 - j]);
    }
}

// Scaled integer channel: c x (1/M) x factor in single precision, then
// rounded to 0..M in double precision.
template <uint32_t M>
uint32_t scaleCode(uint32_t c, float scale, float factor)
{
    const float t = float(c) * scale * factor;
    return PixelChannel::quantise<M>(double(t));
}

template <class P>
void scaleColourOf(Raster& raster, float factor)
{
    auto& typed = static_cast<RasterType<P>&>(raster);
    const Extents& e = raster.extents();
    const int64_t w = raster.width64();
    for (int64_t y = e.y0; y <= e.y1; ++y)
    {
        P* p = typed.pixel(e.x0, int(y));
        for (int64_t i = 0; i < w; ++i, ++p)
        {
            if constexpr (P::BITS == 32)
            {
                if constexpr (P::LAYOUT == PixelLayout::ALPHA)
                    p->a *= factor;
                else
                {
                    p->r *= factor;
                    p->g *= factor;
                    p->b *= factor;
                }
            }
            else if constexpr (P::BITS == 10)
            {
                p->setRed(scaleCode<P::MAX>(p->red(), P::SCALE, factor));
                p->setGreen(scaleCode<P::MAX>(p->green(), P::SCALE, factor));
                p->setBlue(scaleCode<P::MAX>(p->blue(), P::SCALE, factor));
            }
            else if constexpr (P::LAYOUT == PixelLayout::ALPHA)
            {
                p->a = typename P::Channel(scaleCode<P::MAX>(p->a, P::SCALE, factor));
            }
            else
            {
                p->r = typename P::Channel(scaleCode<P::MAX>(p->r, P::SCALE, factor));
                p->g = typename P::Channel(scaleCode<P::MAX>(p->g, P::SCALE, factor));
                p->b = typename P::Channel(scaleCode<P::MAX>(p->b, P::SCALE, factor));
            }
        }
    }
}

// c x 255.9, clamped to 0..255 and truncated; not-a-number gives 0.
uint8_t ppmByte(double v)
{
    const double x = v * 255.9;
    if (!(x > 0.0))
        return 0;
    if (x >= 255.0)
        return 255;
    return uint8_t(x);
}

} // namespace

Raster::Raster(const std::string& name, int32_t width, int32_t height)
    : Raster(name, 0, width - 1, 0, height - 1)
{
}

Raster::Raster(const std::string& name, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
    : name_(name)
    , extents_(x0, x1, y0, y1)
    , alignment_(pageSize())
    , flags_(EMPTY_)
    , pixelType_(0)
    , pixelAspect_(defaultPixelAspect())
{
}

Raster::Raster(const Raster& other)
    : name_(other.name_)
    , extents_(other.extents_)
    , alignment_(pageSize())
    , flags_(other.flags_ & ~uint32_t(CACHED_))
    , pixelType_(other.pixelType_)
    , pixelAspect_(other.pixelAspect_)
{
}

Raster::~Raster()
{
    if ((flags_ & ~uint32_t(EMPTY_)) != 0)
        std::fprintf(stderr, "Warning: deleting raster %p with flag 0x%x\n", static_cast<void*>(this), flags_);
    releaseMemory();
}

float Raster::defaultPixelAspect()
{
    return defaultAspect().load(std::memory_order_relaxed);
}

void Raster::setDefaultPixelAspect(float aspect)
{
    defaultAspect().store(aspect, std::memory_order_relaxed);
}

bool Raster::validWindow(const Extents& window)
{
    // The unset window marks "no window" (a whole raster in region
    // arguments); a raster never has it as its own.
    if (!window.isDefined())
        return false;
    const int64_t w = int64_t(window.x1) - int64_t(window.x0) + 1;
    const int64_t h = int64_t(window.y1) - int64_t(window.y0) + 1;
    if (w < 1 || h < 1 || w > MAX_SIDE || h > MAX_SIDE)
        return false;
    return uint64_t(w) * uint64_t(h) <= MAX_PIXELS;
}

uint64_t Raster::dataSize(int32_t pixelType, const Extents& window, bool rounded)
{
    if (!validWindow(window))
        return 0;
    const uint64_t w = uint64_t(int64_t(window.x1) - int64_t(window.x0) + 1);
    const uint64_t h = uint64_t(int64_t(window.y1) - int64_t(window.y0) + 1);
    const uint64_t n = w * h * uint64_t(Pix::bytesPerPixel(pixelType));
    return rounded ? roundUp(n, BLOCK_STEP) : n;
}

void Raster::releaseMemory()
{
    if (data_ && ownsMemory_)
        std::free(data_);
    data_ = nullptr;
    memorySize_ = 0;
    ownsMemory_ = true;
}

bool Raster::resizeMemory(uint64_t bytes)
{
    if (bytes > MAX_BLOCK)
        return false;
    const uint64_t m = roundUp(bytes, BLOCK_STEP);
    const uint64_t size = roundUp(m, alignment_);
    if (size == memorySize_ && (size == 0 || data_ != nullptr))
        return true;

    releaseMemory();
    if (size == 0)
        return true;
    data_ = static_cast<uint8_t*>(std::aligned_alloc(alignment_, size));
    if (!data_)
        return false; // no block and size 0, so a later call tries again
    memorySize_ = size;
    ownsMemory_ = true;
    return true;
}

bool Raster::allocate(uint64_t minBytes)
{
    const uint64_t needed = dataSize(false);
    if (needed == 0)
        return false;
    return resizeMemory(std::max(minBytes, needed));
}

bool Raster::allocate()
{
    const uint64_t needed = dataSize(false);
    if (needed == 0)
        return false;
    return resizeMemory(needed);
}

uint64_t Raster::setMemory(void* memory, uint64_t bytes)
{
    releaseMemory();
    data_ = static_cast<uint8_t*>(memory);
    memorySize_ = memory ? bytes : 0;
    ownsMemory_ = false;
    return bytes;
}

int Raster::pixelSize() const
{
    return Pix::bytesPerPixel(pixelType_);
}

bool Raster::glTypeAndFormat(int& type, int& format) const
{
    type = glType();
    format = glFormat();
    return true;
}

bool Raster::sameLayout(const Raster& other) const
{
    return extents_ == other.extents_ && pixelType_ == other.pixelType_;
}

void Raster::flipVertical()
{
    if (!hasPixels())
        return;
    const int64_t h = height64();
    const size_t rowBytes = size_t(width64()) * size_t(pixelSize());
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[rowBytes]);
    for (int64_t i = 0; i < h / 2; ++i)
    {
        uint8_t* low = data_ + uint64_t(i) * rowBytes;
        uint8_t* high = data_ + uint64_t(h - 1 - i) * rowBytes;
        std::memcpy(buffer.get(), low, rowBytes);
        std::memcpy(low, high, rowBytes);
        std::memcpy(high, buffer.get(), rowBytes);
    }
}

void Raster::flipHorizontal()
{
    if (!hasPixels())
        return;
    withPixelStructure(pixelType_, [this]<class P>() { flipRowsHorizontal<P>(*this); });
}

void Raster::scaleColour(float factor)
{
    if (!hasPixels())
        return;
    withPixelStructure(pixelType_, [this, factor]<class P>() { scaleColourOf<P>(*this, factor); });
}

void Raster::toPPM(uint8_t*& data, uint64_t& length, bool normalise) const
{
    data = nullptr;
    length = 0;
    if (!hasPixels())
        return;

    const Extents& e = extents_;
    const std::string header = "P6\n" + std::to_string(width64()) + " " + std::to_string(height64()) + "\n255\n";
    const uint64_t total = header.size() + 3 * uint64_t(width64()) * uint64_t(height64());
    uint8_t* buffer = new uint8_t[total];
    std::memcpy(buffer, header.data(), header.size());
    uint8_t* out = buffer + header.size();

    if (normalise && pixelType_ == Pix::AF_)
    {
        float smallest = std::numeric_limits<float>::infinity();
        float largest = -std::numeric_limits<float>::infinity();
        for (int64_t y = e.y0; y <= e.y1; ++y)
            for (int64_t x = e.x0; x <= e.x1; ++x)
            {
                float v;
                getAlpha(int(x), int(y), v);
                smallest = std::min(smallest, v);
                largest = std::max(largest, v);
            }
        const float s = largest > smallest ? 1.0f / (largest - smallest) : 0.0f;
        for (int64_t y = e.y1; y >= e.y0; --y)
            for (int64_t x = e.x0; x <= e.x1; ++x)
            {
                float v;
                getAlpha(int(x), int(y), v);
                const uint8_t c = ppmByte(double(1.0f - (v - smallest) * s));
                *out++ = c;
                *out++ = c;
                *out++ = c;
            }
    }
    else
    {
        for (int64_t y = e.y1; y >= e.y0; --y)
            for (int64_t x = e.x0; x <= e.x1; ++x)
            {
                float r, g, b;
                getRGB(int(x), int(y), r, g, b);
                *out++ = ppmByte(double(r));
                *out++ = ppmByte(double(g));
                *out++ = ppmByte(double(b));
            }
    }

    data = buffer;
    length = total;
}

void Raster::copyRotateTo(Raster& destination, const Quad& sourceQuad, const Quad& destinationQuad,
                          bool filter) const
{
    destination.copyRotate(*this, sourceQuad, destinationQuad, filter);
}

void Raster::copyRectTo(Raster& destination, const Extents& sourceRect, const Extents& destinationRect) const
{
    destination.copyRect(*this, sourceRect, destinationRect);
}

void Raster::copyRectFlippedTo(Raster& destination, const Extents& sourceRect,
                               const Extents& destinationRect) const
{
    destination.copyRectFlipped(*this, sourceRect, destinationRect);
}
