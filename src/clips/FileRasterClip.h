#pragma once

#include "clips/RasterClip.h"
#include "utils/SequenceFileName.h"

#include <string>

class RasterFileIO;

// A clip whose frames are image files: a numbered sequence in one folder
// (shot.0101.dpx, shot.0102.dpx, ...) or one single image. Frame f is the
// file of the sequence with frame number f; files are read and written
// through the clip's own copy of an image format, chosen when the sequence
// is opened. Without a format the clip has no usable files: every frame
// is invalid and reads draw the media-missing picture.
//
// The frame number held in the file name is the clip's first frame after
// opening, renaming and setFrameRange.
class FileRasterClip : public RasterClip
{
public:
    // No template, no name, no files: the factory fills it from XML.
    FileRasterClip();
    // For writing one file per frame. The format may be null: the one named
    // by the file's extension is taken, else the last one the format
    // manager found. Nothing is read from disk.
    FileRasterClip(const SequenceFileName& file, const Raster* rasterTemplate, const RasterFileIO* format,
                   const std::string& name);
    // For reading. An empty range (last < first) looks for the sequence in
    // the file's folder and takes its range; otherwise the range is kept.
    // The format and the template come from the first frame's file, time
    // code, edge code and source attributes from the files' headers.
    // An empty name names the clip after its files.
    FileRasterClip(const SequenceFileName& file, int first, int last, const std::string& name = std::string());
    FileRasterClip(const FileRasterClip& other);
    FileRasterClip& operator=(const FileRasterClip& other);
    ~FileRasterClip() override;

    // The raster clip's part, then the file name; neither scans the folder
    // nor reads codes from the files, which the element already holds.
    bool buildFromXML(const XMLElement& element) override;
    // The raster clip's element with a "filename" child: the file of the
    // first frame.
    XMLElement* getXML() const override;
    RasterClip* clone() const override;
    const std::string& typeName() const override;
    static bool isType(const Clip* clip);

    void setFrameRange(int first, int last) override;
    // Whether the format recognises the frame's file; the range is not
    // consulted.
    bool frameValid(int frame) const override;
    // With fromMedia, the label stored in the frame's file when the format
    // offers one; otherwise the clip's own answer.
    Timecode timecodeAt(int frame, bool fromMedia) const override;
    EdgeCode edgecodeAt(int frame, bool fromMedia) const override;
    void setName(const std::string& name) override;

    bool valid() const override;
    // True when no frame of the range is valid.
    bool empty() const override;
    // The frame's own header as a template without pixels, owned by the
    // caller; the clip's template when the header cannot be read.
    Raster* rasterTemplate(int frame) const override;
    SequenceFileName getFileName() const override;
    // Points the clip at other files and looks their format up again.
    bool setFileName(const SequenceFileName& file) override;
    AttributeMap getSourceAttributes(int frame) const override;
    // Widens the range; no file is created.
    bool reserveFrames(int first, int last) override;
    // Deletes the frames' files; false when any deletion failed (the others
    // still go). The range stays.
    bool removeFrames(int first, int last) override;
    bool readRaster(int frame, Raster& raster, int flags) override;
    bool writeRaster(int frame, const Raster& raster, int flags, const AttributeMap& attributes) override;
    bool readScaledRaster(int frame, Raster& raster, bool keepAspect) override;

    // The format object the clip reads through, null without one.
    const RasterFileIO* fileFormat() const { return fileIO_; }
    const SequenceFileName& getSequence() const { return fileName_; }
    // The file of a frame: the sequence name with that frame number.
    SequenceFileName getFrameFileName(int frame) const;
    // Takes the template again from the first frame's header, looking the
    // format up when the clip has none; false, with the template left as it
    // was, when that file is missing or no format reads it.
    bool readFormat();

    // Read flags the clip interprets.
    enum ReadFlag : int {
        READ_UNPROCESSED_ = 8,      // read the file even when a layer caches the frame
        READ_CINEON_TO_LINEAR_ = 0x80,
        READ_STOP_ON_FAILURE_ = 0x400 // a failed read applies no layers
    };

private:
    void open(const RasterFileIO* format, bool create);
    bool findSequenceOnDisk();
    void readHeaderCodes();
    // A template from the file's header, owned by the caller; null when the
    // header is unreadable or claims a picture the file cannot hold.
    Raster* templateFromHeader(const SequenceFileName& file) const;
    void setFormat(RasterFileIO* format);

    SequenceFileName fileName_;
    RasterFileIO* fileIO_ = nullptr;
};
