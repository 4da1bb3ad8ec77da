#pragma once

#include "clips/RasterClip.h"
#include "utils/SequenceFileName.h"

// A clip over a numbered image sequence: frame n is the file of the sequence
// with frame number n, read through the image-format manager.
class FileRasterClip : public RasterClip
{
public:
    // The sequence is named by any one of its files; its frame number is
    // replaced for each read.
    FileRasterClip(const SequenceFileName& sequence, int first, int last);
    ~FileRasterClip() override;

    RasterClip* clone() const override;

    const SequenceFileName& getSequence() const { return sequence_; }
    SequenceFileName getFrameFileName(int frame) const;

    // Takes the frame description (extents and natural pixel type) from the
    // first frame's header; false, with the description left as it was,
    // when that file is missing or no format reads it.
    bool readFormat();

    // The frame's file converted into the raster's pixel type and window;
    // parts of the window outside the picture are cleared. False when the
    // frame lies outside the clip or its file is missing or broken.
    bool readRaster(int frame, Raster& raster, int flags) override;

protected:
    FileRasterClip(const FileRasterClip& other);

private:
    SequenceFileName sequence_;
};
