#pragma once

#include "geometry/types/Extents.h"

#include <cstdint>
#include <string>

struct PixelRGB8;
struct PixelRGBA8;
struct PixelA8;
struct PixelRGB16;
struct PixelRGBA16;
struct PixelA16;
struct PixelRGBF;
struct PixelRGBAF;
struct PixelAF;
struct PixelRGB10;
struct PixelRGBA10;
template <class Pixel>
class RasterType;
struct Quad;

// The in-memory image: a name, an inclusive window, a pixel-type code
// (raster/PixelTypes.h), flags, a pixel aspect ratio and one block of pixels.
// The concrete class for each pixel structure is RasterType<Pixel>; rasters
// are usually made with createRaster() (raster/RasterType.h).
//
// Pixels lie row after row from y0 to y1 with no gap, each row from x0 to x1;
// row y0 is the bottom line of the picture. Coordinates given to pixel
// operations are window coordinates. Byte counts and pixel indices are
// 64-bit; the unset window, a window with a side below 1, a side above
// MAX_SIDE or more than MAX_PIXELS pixels has no valid size (dataSize() 0)
// and never gets a block.
//
// A raster without a block has a window and a type but no pixels until
// allocate() or setMemory(); the fills allocate it themselves. The per-pixel
// operations check neither coordinates nor the block: callers keep inside
// the window of an allocated raster.
//
// A raster has no lock: it belongs to the thread that uses it.
class Raster
{
public:
    enum Flag : uint32_t
    {
        CACHED_ = 1, // owned by the raster cache, which alone deletes it
        EMPTY_ = 2,  // the pixels hold no valid image
    };

    // Limits of a valid window.
    static constexpr int64_t MAX_SIDE = int64_t(1) << 20;
    static constexpr uint64_t MAX_PIXELS = uint64_t(1) << 32;
    // Blocks are sized in steps of this many bytes.
    static constexpr uint64_t BLOCK_STEP = 16384;

    // Window (0, width - 1, 0, height - 1). No block.
    Raster(const std::string& name, int32_t width, int32_t height);
    // The given window. No block.
    Raster(const std::string& name, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
    // Name, window, pixel type and pixel aspect ratio; the flags without
    // CACHED_. No block and no pixels: RasterType copies them when asked.
    Raster(const Raster& other);
    Raster& operator=(const Raster&) = delete;

    // Prints a warning when a flag other than EMPTY_ is still set, then frees
    // the block unless it was handed over with setMemory().
    virtual ~Raster();

    // --- Fields ---
    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    const Extents& extents() const { return extents_; }
    int32_t width() const { return int32_t(width64()); }
    int32_t height() const { return int32_t(height64()); }
    int64_t width64() const { return int64_t(extents_.x1) - int64_t(extents_.x0) + 1; }
    int64_t height64() const { return int64_t(extents_.y1) - int64_t(extents_.y0) + 1; }
    int32_t pixelType() const { return pixelType_; }
    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }
    void setFlag(uint32_t flag) { flags_ |= flag; }
    void clearFlag(uint32_t flag) { flags_ &= ~flag; }
    float pixelAspect() const { return pixelAspect_; }
    void setPixelAspect(float aspect) { pixelAspect_ = aspect; }

    // The block: null when there is none; its size in bytes (at least
    // dataSize(false) once allocated), its alignment, and whether the raster
    // frees it.
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    bool hasMemory() const { return data_ != nullptr; }
    // A block that holds the whole window: the condition of every operation
    // that walks the pixels.
    bool hasPixels() const
    {
        const uint64_t needed = dataSize(false);
        return data_ != nullptr && needed != 0 && memorySize_ >= needed;
    }
    uint64_t memorySize() const { return memorySize_; }
    uint64_t memoryAlignment() const { return alignment_; }
    bool ownsMemory() const { return ownsMemory_; }

    // The pixel aspect ratio new rasters take (the project sets it; 1 until
    // then). Safe to call from any thread.
    static float defaultPixelAspect();
    static void setDefaultPixelAspect(float aspect);

    // --- Sizes and memory ---

    // width x height x bytes per pixel of the code; rounded up to a multiple
    // of BLOCK_STEP when asked. 0 for a code that is no pixel structure and
    // for a window of no valid size.
    static uint64_t dataSize(int32_t pixelType, const Extents& window, bool rounded);
    uint64_t dataSize(bool rounded) const { return dataSize(pixelType_, extents_, rounded); }
    // Whether a window has a valid size (see the class comment).
    static bool validWindow(const Extents& window);

    // Sizes the block to bytes rounded up to BLOCK_STEP (then to the
    // alignment). Nothing happens when that is the present size; otherwise
    // the old block is released and a new one, owned by the raster, taken
    // (none for 0; contents undefined). True when the block now holds at
    // least the rounded size. Sizes above the largest valid raster are
    // refused: false, nothing changed.
    bool resizeMemory(uint64_t bytes);

    // Multiplies the colour channels of every pixel by factor (integer
    // channels rounded and clamped, floats unclamped); alpha is kept, the
    // single channel of alpha-only types is scaled. Nothing without a block.
    void scaleColour(float factor);

    // A binary PPM of the raster, top row (y1) first: "P6\n<w> <h>\n255\n",
    // then three bytes per pixel, each channel x 255.9 clamped to 0..255.
    // With normalise, an AF raster is written as grey, its smallest value
    // white and its largest black. The caller frees data with delete[].
    // Without a block (or a valid size) data is null and length 0.
    void toPPM(uint8_t*& data, uint64_t& length, bool normalise) const;
    // The same as a function of the raster.
    static void encodePPM(const Raster& raster, uint8_t*& data, uint64_t& length, bool normalise)
    {
        raster.toPPM(data, length, normalise);
    }

    // Other names for some virtual operations, as callers know them.
    void fillValue(float value, const Extents& window = Extents()) { fill(value, window); }
    void fillRGBA(float r, float g, float b, float a, const Extents& window = Extents())
    {
        fill(r, g, b, a, window);
    }
    void getValue(int x, int y, float& value) const { getAlpha(x, y, value); }

    // --- Virtual interface ---

    // A new raster of the same type made from this one (name, window, flags
    // without CACHED_, pixel aspect); with copyPixels, allocated and holding
    // a copy of the pixels when this raster has any.
    virtual Raster* clone(bool copyPixels) const = 0;

    // Bytes per pixel.
    virtual int pixelSize() const;

    // OpenGL data type and format of the block; true.
    virtual bool glTypeAndFormat(int& type, int& format) const;
    virtual int glType() const = 0;
    virtual int glFormat() const = 0;

    // Address of pixel (x, y) and of the first pixel of row y. Unchecked.
    virtual uint8_t* pixelAddress(int x, int y) = 0;
    virtual const uint8_t* pixelAddress(int x, int y) const = 0;
    virtual uint8_t* rowAddress(int y) = 0;
    virtual const uint8_t* rowAddress(int y) const = 0;

    // Equal windows and pixel types.
    virtual bool sameLayout(const Raster& other) const;

    // Operations over a window; the unset Extents stands for the whole
    // raster. The fills, fillAlpha and invertAlpha allocate a missing block.
    virtual void fill(float value, const Extents& window = Extents()) = 0;
    virtual void fill(float r, float g, float b, float a, const Extents& window = Extents()) = 0;
    virtual void fill(float r, float g, float b, const Extents& window = Extents()) = 0;
    virtual void clear(const Extents& window = Extents()) = 0;
    virtual void logToLinear(const Extents& window = Extents()) = 0;
    virtual void linearToLog(const Extents& window = Extents()) = 0;
    virtual void fillAlpha(float value, const Extents& window = Extents()) = 0;
    virtual void invertAlpha(const Extents& window = Extents()) = 0;

    // One pixel from normalised floats (0..1 spans an integer channel).
    // setValue: alpha of RGBA and alpha-only types, grey for RGB types.
    virtual void setValue(int x, int y, float value) = 0;
    virtual void setRGBA(int x, int y, float r, float g, float b, float a) = 0;
    // Alpha, where there is one, goes to full.
    virtual void setRGB(int x, int y, float r, float g, float b) = 0;

    // One pixel given in another structure, converted.
    virtual void setPixel(int x, int y, const PixelAF& pixel) = 0;
    virtual void setPixel(int x, int y, const PixelRGBAF& pixel) = 0;
    virtual void setPixel(int x, int y, const PixelRGBF& pixel) = 0;
    virtual void setPixel(int x, int y, const PixelA16& pixel) = 0;
    virtual void setPixel(int x, int y, const PixelRGBA16& pixel) = 0;
    virtual void setPixel(int x, int y, const PixelRGB16& pixel) = 0;
    virtual void setPixel(int x, int y, const PixelRGB10& pixel) = 0;
    virtual void setPixel(int x, int y, const PixelA8& pixel) = 0;
    virtual void setPixel(int x, int y, const PixelRGBA8& pixel) = 0;
    virtual void setPixel(int x, int y, const PixelRGB8& pixel) = 0;
    virtual void setPixel(int x, int y, const PixelRGBA10& pixel) = 0;

    // One channel; the single channel of alpha-only types takes all four.
    virtual void setRed(int x, int y, float value) = 0;
    virtual void setGreen(int x, int y, float value) = 0;
    virtual void setBlue(int x, int y, float value) = 0;
    virtual void setAlpha(int x, int y, float value) = 0;

    // The pixel as text, such as "RGB8(255, 0, 12)"; replaces text.
    virtual void pixelText(int x, int y, std::string& text) const = 0;

    // Normalised reads; alpha is 1 for RGB types, alpha-only types give
    // their value in every channel.
    virtual void getAlpha(int x, int y, float& a) const = 0;
    virtual void getRGBA(int x, int y, float& r, float& g, float& b, float& a) const = 0;
    virtual void getRGB(int x, int y, float& r, float& g, float& b) const = 0;

    // Swap rows top for bottom, columns left for right. Nothing without a
    // block.
    virtual void flipVertical();
    virtual void flipHorizontal();

    // Whole-raster conversion by double dispatch: destination.copyFrom(source)
    // calls source.convertTo(destination), which calls
    // destination.convertFrom(source); the overlap of the two windows is
    // converted.
    virtual void convertTo(RasterType<PixelAF>& destination) const = 0;
    virtual void convertTo(RasterType<PixelRGBAF>& destination) const = 0;
    virtual void convertTo(RasterType<PixelRGBF>& destination) const = 0;
    virtual void convertTo(RasterType<PixelA16>& destination) const = 0;
    virtual void convertTo(RasterType<PixelRGBA16>& destination) const = 0;
    virtual void convertTo(RasterType<PixelRGB16>& destination) const = 0;
    virtual void convertTo(RasterType<PixelRGBA10>& destination) const = 0;
    virtual void convertTo(RasterType<PixelRGB10>& destination) const = 0;
    virtual void convertTo(RasterType<PixelA8>& destination) const = 0;
    virtual void convertTo(RasterType<PixelRGBA8>& destination) const = 0;
    virtual void convertTo(RasterType<PixelRGB8>& destination) const = 0;
    virtual void convertTo(Raster& destination) const = 0;

    virtual void convertFrom(const RasterType<PixelAF>& source) = 0;
    virtual void convertFrom(const RasterType<PixelRGBAF>& source) = 0;
    virtual void convertFrom(const RasterType<PixelRGBF>& source) = 0;
    virtual void convertFrom(const RasterType<PixelA16>& source) = 0;
    virtual void convertFrom(const RasterType<PixelRGBA16>& source) = 0;
    virtual void convertFrom(const RasterType<PixelRGB16>& source) = 0;
    virtual void convertFrom(const RasterType<PixelRGBA10>& source) = 0;
    virtual void convertFrom(const RasterType<PixelRGB10>& source) = 0;
    virtual void convertFrom(const RasterType<PixelA8>& source) = 0;
    virtual void convertFrom(const RasterType<PixelRGBA8>& source) = 0;
    virtual void convertFrom(const RasterType<PixelRGB8>& source) = 0;

    // Takes the pixels of a raster of any type, converted, over the overlap.
    virtual void copyFrom(const Raster& source) = 0;

    // Copies between rectangles and quadrilaterals. The ...To forms are
    // called on the source and only forward to the destination (defined in
    // Raster.cpp); copyRotate, copyRect and copyRectFlipped are defined with
    // the copy routines.
    virtual void copyRotateTo(Raster& destination, const Quad& sourceQuad, const Quad& destinationQuad,
                              bool filter) const;
    virtual void copyRectTo(Raster& destination, const Extents& sourceRect,
                            const Extents& destinationRect) const;
    virtual void copyRotate(const Raster& source, const Quad& sourceQuad, const Quad& destinationQuad,
                            bool filter);
    virtual void copyRect(const Raster& source, const Extents& sourceRect, const Extents& destinationRect);
    virtual void copyRectFlippedTo(Raster& destination, const Extents& sourceRect,
                                   const Extents& destinationRect) const;
    virtual void copyRectFlipped(const Raster& source, const Extents& sourceRect,
                                 const Extents& destinationRect);

    // A block of at least minBytes and at least dataSize(false) bytes.
    virtual bool allocate(uint64_t minBytes);
    // A block of dataSize(false) bytes; false (no block made) for a window
    // of no valid size or a code that is no pixel structure.
    virtual bool allocate();
    // Uses memory owned by the caller as the block, never freed by the
    // raster; the caller keeps it alive while the raster uses it. Returns
    // bytes. No rounding.
    virtual uint64_t setMemory(void* memory, uint64_t bytes);

protected:
    // For RasterType constructors.
    void setPixelType(int32_t code) { pixelType_ = code; }

private:
    void releaseMemory();

    std::string name_;
    Extents extents_;
    uint8_t* data_ = nullptr;
    uint64_t memorySize_ = 0;
    uint64_t alignment_ = 4;
    bool ownsMemory_ = true;
    uint32_t flags_ = EMPTY_;
    int32_t pixelType_ = 0;
    float pixelAspect_ = 1.0f;
};
