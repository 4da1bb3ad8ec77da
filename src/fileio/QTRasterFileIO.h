#pragma once

#include "fileio/RasterFileIO.h"

#include <QImageReader>
#include <QImageWriter>

#include <memory>
#include <string>
#include <vector>

class CountingSemaphore;

// One still-image format of the Qt image reader and writer (PNG, BMP, ...)
// offered as an image format of the program, at priority 1000 so that the
// program's own formats win a clash of names and sort first. Pixels pass
// through Qt as 8-bit ARGB: 8- and 16-bit rasters are read and written;
// rasters with alpha are written with their alpha.
//
// Every use of the object's reader and writer holds its own lock; a clone
// has its own lock, reader and writer.
class QTRasterFileIO : public RasterFileIO
{
public:
    // name: the upper-case short name ("PNG"; "JPG" stands for Qt's jpeg);
    // extension: of written files, empty for the name in lower case. An
    // object for a name Qt neither reads nor writes has an empty name.
    explicit QTRasterFileIO(const std::string& name, const std::string& extension = std::string());
    QTRasterFileIO(const QTRasterFileIO& other);
    ~QTRasterFileIO() override;

    RasterFileIO* clone() const override;
    std::string getName() const override;
    std::string getDescription() const override;
    std::string getExtension() const override;

    // The 8- and 16-bit types and their groups, when Qt reads (writes) the
    // format.
    bool canReadPixelType(int pixelType) const override;
    bool canWritePixelType(int pixelType) const override;

    // Asks Qt to recognise the file by its content; the header is ignored.
    bool isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const override;
    bool readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0, int& x1,
                  int& y0, int& y1) override;
    using RasterFileIO::readRaster;
    bool readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1, int fileX,
                    int fileY) override;
    using RasterFileIO::writeRaster;
    bool writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                     const MetadataMap& metadata) override;

    // The Qt format names (lower case) the program offers when Qt has them:
    // a fixed set, so that the formats the program reads itself (DPX, TIFF,
    // Targa, JPEG, ...) are never offered a second time through Qt and the
    // offer does not change with the plug-ins installed beside Qt.
    static const std::vector<std::string>& offeredFormats();

private:
    // Decodes the whole file under the lock; a null image when Qt cannot.
    QImage decode(const SequenceFileName& file);

    std::unique_ptr<CountingSemaphore> lock_;
    QImageReader reader_;
    QImageWriter writer_;
    bool canRead_ = false;
    bool canWrite_ = false;
    std::string name_;
    std::string extension_;
};

// Registers one format per offered Qt format name that Qt reads or writes;
// true when at least one registration succeeded.
bool initialiseQTRasterFileIO();
