#include "clips/CorvatMovieFile.h"

#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/SharedFile.h"

#include <algorithm>
#include <cstring>

namespace {

std::map<std::string, CorvatMovieFile::TestMovie>* testMovies = nullptr;

} // namespace

void CorvatMovieFile::setTestMovies(std::map<std::string, TestMovie>* movies)
{
    testMovies = movies;
}

CorvatMovieFile::CorvatMovieFile(const std::string& path, const Extents* window, int pixelType, int mode)
    : path_(path)
{
    (void)mode;
    // The format's reader and writer are not part of the program yet: no
    // real file opens, so no clip relies on a header that was never read.
    if (!testMovies)
        return;
    auto found = testMovies->find(path);
    if (found == testMovies->end()) {
        if (!window || pixelType == Pix::ANY_)
            return;
        TestMovie fresh;
        fresh.pixelType = pixelType;
        fresh.extents = *window;
        found = testMovies->emplace(path, fresh).first;
    }
    test_ = &found->second;
    open_ = true;
    refreshFromTest();
}

void CorvatMovieFile::refreshFromTest()
{
    first_ = test_->first;
    last_ = test_->last;
    pixelType_ = test_->pixelType;
    extents_ = test_->extents;
    table_.setRange(first_, last_);
    for (const auto& [frame, pixels] : test_->frames)
        if (FrameTable::Record* record = table_.record(frame))
            record->flags |= FrameTable::RESERVED_ | FrameTable::WRITTEN_;
}

bool CorvatMovieFile::openHandle(SharedFile& file, int flags, int mode) const
{
    if (!open_)
        return false;
    if (test_ && !test_->writable && (flags & SharedFile::READ_WRITE))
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
    return open_ ? int(Raster::dataSize(pixelType_, extents_, false)) : 0;
}

int CorvatMovieFile::readFrame(int frame, int, void* pixels, SharedFile& file)
{
    if (!test_ || !file.isOpen())
        return NOT_OPEN_;
    if (!frameValid(frame))
        return NOT_WRITTEN_;
    const auto found = test_->frames.find(frame);
    if (found == test_->frames.end())
        return NOT_WRITTEN_;
    std::memcpy(pixels, found->second.data(), found->second.size());
    return OK_;
}

int CorvatMovieFile::writeFrame(int frame, int, const void* pixels, SharedFile& file)
{
    if (!test_ || !file.isOpen())
        return NOT_OPEN_;
    if (test_->failWrites)
        return WRITE_FAILED_;
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    test_->frames[frame].assign(bytes, bytes + frameBytes(0));
    if (test_->last < test_->first) {
        test_->first = test_->last = frame;
    } else {
        test_->first = std::min(test_->first, frame);
        test_->last = std::max(test_->last, frame);
    }
    refreshFromTest();
    modified_ = true;
    return OK_;
}

int CorvatMovieFile::reserveFrames(int first, int last, SharedFile& file)
{
    if (last < first)
        return BAD_RANGE_;
    if (!test_ || !file.isOpen())
        return NOT_OPEN_;
    if (test_->last < test_->first) {
        test_->first = first;
        test_->last = last;
    } else {
        test_->first = std::min(test_->first, first);
        test_->last = std::max(test_->last, last);
    }
    refreshFromTest();
    for (int64_t frame = first; frame <= last; ++frame)
        table_.record(int(frame))->flags |= FrameTable::RESERVED_;
    modified_ = true;
    return OK_;
}

int CorvatMovieFile::removeFrames(int first, int last)
{
    for (int64_t frame = std::max<int64_t>(first, first_); frame <= std::min<int64_t>(last, last_); ++frame)
        if (FrameTable::Record* record = table_.record(int(frame)))
            record->flags &= ~uint32_t(FrameTable::WRITTEN_);
    if (test_)
        for (int64_t frame = std::max<int64_t>(first, first_); frame <= std::min<int64_t>(last, last_); ++frame)
            test_->frames.erase(int(frame));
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
    if (test_ && !modified_)
        refreshFromTest();
}
