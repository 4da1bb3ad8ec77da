#include "clips/R3DFile.h"

R3DFile::R3DFile(const std::string& path, int mode) : path_(path), mode_(mode)
{
    // Without the decoder nothing can be read from the file.
}

R3DFile::R3DFile(const R3DFile& other) : R3DFile(other.path_, other.mode_)
{
}

void R3DFile::getFrameRange(int& first, int& last) const
{
    first = first_;
    last = last_;
}

bool R3DFile::frameValid(int frame) const
{
    return open_ && frame >= first_ && frame <= last_;
}

bool R3DFile::readRaster(int, Raster&)
{
    return false;
}

int64_t R3DFile::accessTime() const
{
    return 0;
}

int64_t R3DFile::createTime() const
{
    return 0;
}

int64_t R3DFile::modifyTime() const
{
    return 0;
}

void R3DFile::getMetadata(std::map<std::string, std::string>&, int) const
{
}
