#include "clips/CorvatMovieFile.h"

#include "utils/SharedFile.h"

#include <algorithm>

CorvatMovieFile::CorvatMovieFile(const std::string& path, const Extents* window, int pixelType, int mode)
    : path_(path)
{
    // The format's reader and writer are not part of the program yet: no
    // file opens, so no clip relies on a header that was never read.
    (void)window;
    (void)pixelType;
    (void)mode;
}

bool CorvatMovieFile::openHandle(SharedFile& file, int flags, int mode) const
{
    if (!open_)
        return false;
    return file.open(path_, flags, mode);
}

bool CorvatMovieFile::frameValid(int frame) const
{
    if (!open_ || frame < first_ || frame > last_)
        return false;
    const FrameTable::Record* record = table_.record(frame);
    return record && (record->flags & FrameTable::WRITTEN_);
}

bool CorvatMovieFile::isEmpty() const
{
    for (int64_t frame = first_; frame <= last_; ++frame)
        if (frameValid(int(frame)))
            return false;
    return true;
}

int CorvatMovieFile::frameBytes(int) const
{
    return 0;
}

int CorvatMovieFile::readFrame(int frame, int, void*, SharedFile&)
{
    (void)frame;
    return NOT_OPEN_;
}

int CorvatMovieFile::writeFrame(int, int, const void*, SharedFile&)
{
    return NOT_OPEN_;
}

int CorvatMovieFile::reserveFrames(int first, int last, SharedFile&)
{
    if (last < first)
        return BAD_RANGE_;
    return NOT_OPEN_;
}

int CorvatMovieFile::removeFrames(int first, int last)
{
    for (int64_t frame = std::max<int64_t>(first, first_); frame <= std::min<int64_t>(last, last_); ++frame)
        if (FrameTable::Record* record = table_.record(int(frame)))
            record->flags &= ~uint32_t(FrameTable::WRITTEN_);
    modified_ = true;
    return OK_;
}

void CorvatMovieFile::syncHeader(SharedFile&)
{
    // Nothing is written until the format's writer exists; the header stays
    // marked modified so that nothing is lost silently.
}

void CorvatMovieFile::refreshHeader()
{
}
