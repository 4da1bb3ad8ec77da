#include "fileio/QTRasterFileIO.h"

#include "fileio/OSPath.h"

#include "fileio/FileRegion.h"
#include "fileio/RasterFileIOManager.h"
#include "fileio/RasterTypeCheck.h"
#include "fileio/RasterWindowCheck.h"
#include "fileio/SafeFileReplace.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/CountingSemaphore.h"
#include "utils/SafeInputFile.h"
#include "utils/SemaphoreLocker.h"
#include "utils/SequenceFileName.h"

#include <QByteArray>
#include <QFile>
#include <QImage>

#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

// Qt's name of a format as the program's short name.
std::string shortName(const QByteArray& qtName)
{
    const QByteArray upper = qtName.toUpper();
    return upper == "JPEG" ? std::string("JPG") : upper.toStdString();
}

bool listed(const QList<QByteArray>& formats, const std::string& name)
{
    for (const QByteArray& format : formats)
        if (shortName(format) == name)
            return true;
    return false;
}

QString qtPath(const SequenceFileName& file)
{
    return QString::fromUtf8(osPath(file));
}

// The file opened through SafeInputFile for the toolkit to read, so that it
// never opens a named pipe or a device by name; null when that fails.
std::unique_ptr<QFile> openForReading(const SequenceFileName& file)
{
    const int fd = SafeInputFile::openDescriptor(osPath(file));
    if (fd < 0)
        return nullptr;
    auto device = std::make_unique<QFile>();
    if (!device->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return device;
}

bool isToolkitType(int pixelType)
{
    switch (pixelType) {
    case Pix::ANY_:
    case Pix::RGB8_:
    case Pix::RGBA8_:
    case Pix::A8_:
    case Pix::ANY8_:
    case Pix::RGB16_:
    case Pix::RGBA16_:
    case Pix::A16_:
    case Pix::ANY16_:
        return true;
    default:
        return false;
    }
}

} // namespace

QTRasterFileIO::QTRasterFileIO(const std::string& name, const std::string& extension)
    : RasterFileIO(0)
    , lock_(std::make_unique<CountingSemaphore>(1))
{
    SemaphoreLocker locker(*lock_);
    canRead_ = listed(QImageReader::supportedImageFormats(), name);
    canWrite_ = listed(QImageWriter::supportedImageFormats(), name);
    if (canRead_ || canWrite_) {
        const QByteArray format = name == "JPG" ? QByteArray("JPEG") : QByteArray::fromStdString(name);
        reader_.setFormat(format);
        writer_.setFormat(format);
        name_ = name;
        if (!extension.empty()) {
            extension_ = extension;
        } else {
            extension_ = name;
            std::transform(extension_.begin(), extension_.end(), extension_.begin(),
                           [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        }
    }
    priority = 1000;
}

QTRasterFileIO::QTRasterFileIO(const QTRasterFileIO& other)
    : RasterFileIO(other)
    , lock_(std::make_unique<CountingSemaphore>(1))
    , canRead_(other.canRead_)
    , canWrite_(other.canWrite_)
    , name_(other.name_)
    , extension_(other.extension_)
{
    SemaphoreLocker locker(*lock_);
    QByteArray readerFormat, writerFormat;
    {
        // The source's reader and writer are guarded by the source's lock.
        SemaphoreLocker sourceLocker(*other.lock_);
        readerFormat = other.reader_.format();
        writerFormat = other.writer_.format();
    }
    reader_.setFormat(readerFormat);
    writer_.setFormat(writerFormat);
}

QTRasterFileIO::~QTRasterFileIO() = default;

RasterFileIO* QTRasterFileIO::clone() const
{
    return new QTRasterFileIO(*this);
}

std::string QTRasterFileIO::getName() const
{
    return name_;
}

std::string QTRasterFileIO::getDescription() const
{
    return "Qt " + name_ + " File Format";
}

std::string QTRasterFileIO::getExtension() const
{
    return extension_;
}

bool QTRasterFileIO::canReadPixelType(int pixelType) const
{
    return canRead_ && isToolkitType(pixelType);
}

bool QTRasterFileIO::canWritePixelType(int pixelType) const
{
    return canWrite_ && isToolkitType(pixelType);
}

bool QTRasterFileIO::isFormatFile(const SequenceFileName& file, const uint8_t*, unsigned) const
{
    if (name_.empty())
        return false;
    QByteArray detected;
    {
        SemaphoreLocker locker(*lock_);
        if (std::unique_ptr<QFile> device = openForReading(file))
            detected = QImageReader::imageFormat(device.get());
    }
    if (detected.isEmpty())
        return false;
    const std::string found = shortName(detected);
    return found == name_ || found == name_ + "RAW";
}

QImage QTRasterFileIO::decode(const SequenceFileName& file)
{
    std::unique_ptr<QFile> device = openForReading(file);
    if (!device)
        return QImage();
    reader_.setDevice(device.get());
    QImage image = reader_.read();
    // No file stays open between calls.
    reader_.setDevice(nullptr);
    return image;
}

bool QTRasterFileIO::readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0,
                              int& x1, int& y0, int& y1)
{
    SemaphoreLocker locker(*lock_);
    if (!canRead_)
        return false;
    const QImage image = decode(file);
    if (image.isNull())
        return false;
    channels = image.hasAlphaChannel() ? CHANNELS_RGBA : CHANNELS_RGB;
    pixelType = Pix::typeFromChannels(3, 8);
    bitDepth = image.depth();
    x0 = 0;
    x1 = image.width() - 1;
    y0 = 0;
    y1 = image.height() - 1;
    return true;
}

bool QTRasterFileIO::readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1,
                                int fileX, int fileY)
{
    const int pixelType = raster.pixelType();
    if (!acceptRasterType(isToolkitType(pixelType) && Pix::isPixelStructure(pixelType)))
        return false;
    if (!rasterWindowInside(raster, x0, x1, y0, y1))
        return false;

    SemaphoreLocker locker(*lock_);
    if (!canRead_)
        return false;
    const QImage decoded = decode(file);
    if (decoded.isNull())
        return false;
    // Every pixel as non-premultiplied 0xAARRGGBB, indexed images resolved
    // through their colour table.
    const QImage image = decoded.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return false;
    const int64_t h = image.height();
    const auto [xmin, xmax, ymin, ymax] =
        FileRegion::clip(x0, x1, y0, y1, fileX, fileY, 0, int64_t(image.width()) - 1, 0, h - 1);
    if (xmin > xmax || ymin > ymax)
        return true;

    const int pixelSize = raster.pixelSize();
    for (int64_t i = ymin; i <= ymax; ++i) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(int(h - 1 - i)));
        uint8_t* p = raster.pixelAddress(x0, int(y0 + (i - ymin)));
        for (int64_t j = xmin; j <= xmax; ++j, p += pixelSize) {
            const QRgb v = line[j];
            const uint32_t r = uint32_t(qRed(v)), g = uint32_t(qGreen(v)), b = uint32_t(qBlue(v)),
                           a = uint32_t(qAlpha(v));
            switch (pixelType) {
            case Pix::RGB8_: {
                auto* px = reinterpret_cast<PixelRGB8*>(p);
                px->r = uint8_t(r), px->g = uint8_t(g), px->b = uint8_t(b);
                break;
            }
            case Pix::RGBA8_: {
                auto* px = reinterpret_cast<PixelRGBA8*>(p);
                px->r = uint8_t(r), px->g = uint8_t(g), px->b = uint8_t(b), px->a = uint8_t(a);
                break;
            }
            case Pix::A8_:
                reinterpret_cast<PixelA8*>(p)->a = uint8_t(a);
                break;
            case Pix::RGB16_: {
                auto* px = reinterpret_cast<PixelRGB16*>(p);
                px->r = uint16_t(r * 257u), px->g = uint16_t(g * 257u), px->b = uint16_t(b * 257u);
                break;
            }
            case Pix::RGBA16_: {
                auto* px = reinterpret_cast<PixelRGBA16*>(p);
                px->r = uint16_t(r * 257u), px->g = uint16_t(g * 257u), px->b = uint16_t(b * 257u);
                px->a = uint16_t(a * 257u);
                break;
            }
            case Pix::A16_:
                reinterpret_cast<PixelA16*>(p)->a = uint16_t(a * 257u);
                break;
            default:
                break;
            }
        }
    }
    return true;
}

bool QTRasterFileIO::writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                                 const MetadataMap&)
{
    const int pixelType = raster.pixelType();
    if (!canWrite_ || !isToolkitType(pixelType) || !Pix::isPixelStructure(pixelType) || !raster.hasPixels())
        return false;
    const int64_t w = int64_t(x1) - x0 + 1;
    const int64_t h = int64_t(y1) - y0 + 1;
    if (w < 1 || h < 1 || w > Raster::MAX_SIDE || h > Raster::MAX_SIDE)
        return false;
    const Extents& e = raster.extents();
    const int64_t cx0 = std::max<int64_t>(x0, e.x0), cx1 = std::min<int64_t>(x1, e.x1);
    const int64_t cy0 = std::max<int64_t>(y0, e.y0), cy1 = std::min<int64_t>(y1, e.y1);
    if (cx0 > cx1 || cy0 > cy1)
        return false;

    // Rasters with alpha keep it in the file (where the format holds one);
    // the part of the window outside the raster is transparent black.
    const bool alpha = Pix::hasAlpha(pixelType);
    QImage image(int(w), int(h), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return false;
    image.fill(alpha ? 0x00000000u : 0xFF000000u);
    const int pixelSize = raster.pixelSize();
    for (int64_t y = cy0; y <= cy1; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(int(h - 1 - (y - y0))));
        const uint8_t* p = raster.pixelAddress(int(cx0), int(y));
        for (int64_t x = cx0; x <= cx1; ++x, p += pixelSize) {
            QRgb v = 0;
            switch (pixelType) {
            case Pix::RGB8_: {
                const auto* px = reinterpret_cast<const PixelRGB8*>(p);
                v = qRgba(px->r, px->g, px->b, 255);
                break;
            }
            case Pix::RGBA8_: {
                const auto* px = reinterpret_cast<const PixelRGBA8*>(p);
                v = qRgba(px->r, px->g, px->b, px->a);
                break;
            }
            case Pix::A8_:
                v = qRgba(0, 0, 0, reinterpret_cast<const PixelA8*>(p)->a);
                break;
            case Pix::RGB16_: {
                const auto* px = reinterpret_cast<const PixelRGB16*>(p);
                v = qRgba(px->r >> 8, px->g >> 8, px->b >> 8, 255);
                break;
            }
            case Pix::RGBA16_: {
                const auto* px = reinterpret_cast<const PixelRGBA16*>(p);
                v = qRgba(px->r >> 8, px->g >> 8, px->b >> 8, px->a >> 8);
                break;
            }
            case Pix::A16_:
                v = qRgba(0, 0, 0, reinterpret_cast<const PixelA16*>(p)->a >> 8);
                break;
            default:
                break;
            }
            line[x - x0] = v;
        }
    }

    SafeFileReplace save(osPath(file));
    QFile out;
    if (save.descriptor() < 0 || !out.open(save.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return false;
    bool written = false;
    {
        SemaphoreLocker locker(*lock_);
        writer_.setDevice(&out);
        written = writer_.write(image);
        writer_.setDevice(nullptr);
    }
    out.close();
    return written && out.error() == QFileDevice::NoError && save.commit();
}

const std::vector<std::string>& QTRasterFileIO::offeredFormats()
{
    static const std::vector<std::string> formats = {"bmp", "gif", "ico", "pbm", "pgm",
                                                     "png", "ppm", "xbm", "xpm", "webp"};
    return formats;
}

bool initialiseQTRasterFileIO()
{
    QList<QByteArray> names = QImageReader::supportedImageFormats();
    for (const QByteArray& name : QImageWriter::supportedImageFormats())
        if (!names.contains(name))
            names.append(name);
    const std::vector<std::string>& offered = QTRasterFileIO::offeredFormats();
    int registered = 0;
    for (const QByteArray& name : names) {
        if (std::find(offered.begin(), offered.end(), name.toLower().toStdString()) == offered.end())
            continue;
        if (RasterFileIOManager::instance()->registerFormat(QTRasterFileIO(shortName(name))))
            ++registered;
    }
    return registered > 0;
}
