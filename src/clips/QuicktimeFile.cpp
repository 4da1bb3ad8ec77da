#include "clips/QuicktimeFile.h"

#include <atomic>

namespace {

std::atomic<const std::vector<QuicktimeCodec>*> testCodecs{nullptr};
std::atomic<int> opened{0};

} // namespace

bool QuicktimeFile::supported()
{
    // No movie-server connection exists yet; only a test stands in for one.
    return testCodecs.load() != nullptr;
}

const std::vector<QuicktimeCodec>& QuicktimeFile::getCodecList()
{
    static const std::vector<QuicktimeCodec> none;
    const std::vector<QuicktimeCodec>* codecs = testCodecs.load();
    return codecs ? *codecs : none;
}

void QuicktimeFile::setTestCodecList(const std::vector<QuicktimeCodec>* codecs)
{
    testCodecs.store(codecs);
}

QuicktimeFile::QuicktimeFile(const std::string& path, const Raster* description, int codec, float quality, int mode)
    : path_(path), description_(description), openCodec_(codec), quality_(quality), mode_(mode)
{
    // The server would be asked here; without a connection the movie stays
    // invalid and the caller moves on to its next reader.
    ++opened;
}

QuicktimeFile::QuicktimeFile(const QuicktimeFile& other)
    : QuicktimeFile(other.path_, other.description_, other.openCodec_, other.quality_, other.mode_)
{
}

int QuicktimeFile::openCount()
{
    return opened.load();
}

void QuicktimeFile::getFrameRange(int& first, int& last) const
{
    first = first_;
    last = last_;
}

void QuicktimeFile::refresh()
{
}

bool QuicktimeFile::frameValid(int frame) const
{
    return valid_ && frame >= first_ && frame <= last_;
}

bool QuicktimeFile::readRaster(int, Raster&)
{
    return false;
}

bool QuicktimeFile::writeRaster(int, const Raster&)
{
    return false;
}

int64_t QuicktimeFile::accessTime() const
{
    return 0;
}

int64_t QuicktimeFile::createTime() const
{
    return 0;
}

int64_t QuicktimeFile::modifyTime() const
{
    return 0;
}
