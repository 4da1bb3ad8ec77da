#include "clips/FileRasterClip.h"

#include "fileio/RasterFileIO.h"
#include "fileio/OSPath.h"
#include "fileio/PictureClaimCheck.h"
#include "fileio/RasterFileIOManager.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/ApplicationLog.h"

#include <memory>

namespace {

// The file's format (a clone the caller owns) and header; null with the
// reason logged when no format reads it or the header is unusable.
std::unique_ptr<RasterFileIO> openFrame(const SequenceFileName& file, int& pixelType, Extents& window)
{
    const std::string path = file.getPath(SFN_FULL_PATH);
    if (!file.exists())
        return nullptr;
    RasterFileIO* shared = RasterFileIOManager::instance()->findFormatForFile(file);
    if (!shared) {
        ApplicationLog::log("No image format reads " + path);
        return nullptr;
    }
    std::unique_ptr<RasterFileIO> format(shared->clone());
    int channels = 0;
    int bitDepth = 0;
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    if (!format->readInfo(file, channels, pixelType, bitDepth, x0, x1, y0, y1)) {
        ApplicationLog::log("Unreadable image header in " + path);
        return nullptr;
    }
    window = Extents(x0, x1, y0, y1);
    // The header's claim is held against the file's size before anything of
    // that size is allocated.
    if (!Raster::validWindow(window) || Raster::dataSize(pixelType, window, false) == 0 ||
        !pictureClaimPlausible(window.width(), window.height(), osPath(file), format->maxPixelsPerByte())) {
        ApplicationLog::log("Image size or pixel type out of range in " + path);
        return nullptr;
    }
    return format;
}

} // namespace

FileRasterClip::FileRasterClip(const SequenceFileName& sequence, int first, int last) : sequence_(sequence)
{
    setFrameRange(first, last);
}

FileRasterClip::FileRasterClip(const FileRasterClip& other) = default;

FileRasterClip::~FileRasterClip() = default;

RasterClip* FileRasterClip::clone() const
{
    return new FileRasterClip(*this);
}

SequenceFileName FileRasterClip::getFrameFileName(int frame) const
{
    SequenceFileName name(sequence_);
    name.frame_ = frame;
    return name;
}

bool FileRasterClip::readFormat()
{
    int first = 0, last = 0;
    getFrameRange(first, last);
    int pixelType = 0;
    Extents window;
    if (!openFrame(getFrameFileName(first), pixelType, window))
        return false;
    std::unique_ptr<Raster> description(createRasterFromRect("format", pixelType, window, false));
    if (!description)
        return false;
    setRasterTemplate(*description);
    return true;
}

bool FileRasterClip::readRaster(int frame, Raster& raster, int)
{
    int first = 0, last = 0;
    getFrameRange(first, last);
    if (frame < first || frame > last)
        return false;
    const SequenceFileName file = getFrameFileName(frame);
    int pixelType = 0;
    Extents window;
    std::unique_ptr<RasterFileIO> format = openFrame(file, pixelType, window);
    if (!format)
        return false;
    if (!raster.hasPixels() && !raster.allocate())
        return false;

    std::unique_ptr<Raster> picture;
    Raster* target = &raster;
    // A destination of another type or window gets the picture through a
    // raster of the file's own kind, converted over the overlap.
    if (raster.pixelType() != pixelType || !(raster.extents() == window)) {
        picture.reset(createRasterFromRect("frame", pixelType, window, true));
        if (!picture || !picture->hasPixels())
            return false;
        target = picture.get();
    }
    if (!format->readRaster(file, *target, window.x0, window.x1, window.y0, window.y1, 0, 0)) {
        ApplicationLog::log("Unable to read frame " + std::to_string(frame) + " from " +
                            file.getPath(SFN_FULL_PATH));
        return false;
    }
    if (picture) {
        raster.clear();
        raster.copyFrom(*picture);
    }
    return true;
}
