#pragma once

#include "clips/RasterClip.h"
#include "utils/SequenceFileName.h"
#include "utils/SharedFile.h"

#include <string>

class CorvatMovieFile;
class QuicktimeFile;
class R3DFile;

// A clip whose frames live in one movie file. Three readers are tried when
// the movie is opened, and at most one is in use: the program's own format
// (the only one the clip creates, reserves, writes and removes frames of),
// QuickTime-like movies through the movie server, and RED R3D files.
//
// Made from a file name the clip takes frame range, template and rate from
// the reader; read back from XML it keeps those of the element.
class MovieRasterClip : public RasterClip
{
public:
    // No name, no template, no file, no reader: the factory fills it.
    MovieRasterClip();
    // With create and a template, an own-format movie is opened or created
    // with the template's picture ("kvmv" added to a name without extension);
    // otherwise the readers are tried in turn.
    MovieRasterClip(const SequenceFileName& file, const Raster* rasterTemplate, const std::string& name, bool create);
    MovieRasterClip(const MovieRasterClip& other);
    MovieRasterClip& operator=(const MovieRasterClip& other);
    ~MovieRasterClip() override;

    // The raster clip's part, then "filename"; the movie is opened without
    // taking range, template or rate from it.
    bool buildFromXML(const XMLElement& element) override;
    RasterClip* clone() const override;
    const std::string& typeName() const override;
    static bool isType(const Clip* clip);
    bool frameValid(int frame) const override;
    XMLElement* getXML() const override;
    bool rasterMemorySize(const Raster& raster, int& bytes) const override;
    bool valid() const override;
    bool empty() const override;
    Raster* rasterTemplate(int frame) const override;
    int pixelType() const override;
    SequenceFileName getFileName() const override;
    // Keeps the movie open on its old file while the clip records
    // pre-processing renders; otherwise reopens on the new one.
    bool setFileName(const SequenceFileName& file) override;
    AttributeMap getSourceAttributes(int frame) const override;
    void refresh() override;
    void sync() override;
    bool reserveFrames(int first, int last) override;
    bool removeFrames(int first, int last) override;
    bool readRaster(int frame, Raster& raster, int flags) override;
    // The frame joins the clip's range whether or not the write succeeded.
    bool writeRaster(int frame, const Raster& raster, int flags, const AttributeMap& attributes) override;
    int64_t accessTime(int frame) const override;
    int64_t createTime(int frame) const override;
    int64_t modifyTime(int frame) const override;

    // Makes an invalid clip's own-format movie anew from its template and
    // reserves its range; false, doing nothing, when the clip is valid.
    virtual bool recreate();
    virtual bool isQuicktime() const;
    virtual int getQuicktimeCodec() const;
    virtual bool isR3D() const;

    enum ReadFlag : int {
        READ_MODE_1_ = 2,
        READ_MODE_2_ = 4,
        READ_UNPROCESSED_ = 8,
        READ_CINEON_TO_LINEAR_ = 0x80,
        READ_STOP_ON_FAILURE_ = 0x400
    };

protected:
    // A QuickTime or R3D movie's rate: below 1 counts as 1; a standard rate
    // gives the clip a time code at its first frame.
    void setRateFromMovie(float rate);

private:
    enum Reader { NONE_, OWN_, QUICKTIME_, R3D_ };

    std::string path() const;
    Reader readerInUse() const;
    bool moviePicture(int& type, Extents& window) const;
    void open(bool create);
    void openLikeXML();
    void takeReadersOf(const MovieRasterClip& other);
    void closeAll();
    // Opens the own-format handle on first need; a file that opens only
    // read-only makes the clip write-protected.
    bool ensureHandle();
    void replaceTemplate(int type, const Extents& window);
    int modeFromFlags(int flags) const;

    SequenceFileName fileName_;
    CorvatMovieFile* movieFile_ = nullptr;
    QuicktimeFile* qtmovie_ = nullptr;
    R3DFile* r3dmovie_ = nullptr;
    mutable SharedFile movieHandle_;
};
