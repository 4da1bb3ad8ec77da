#pragma once

#include "geometry/types/Extents.h"

#include <cstdint>
#include <map>
#include <string>

class Raster;

// A RED R3D camera file, read only; its pictures come out as RGB16. The
// camera maker's decoder is not linked into the program yet, so no file
// opens and every read fails.
class R3DFile
{
public:
    R3DFile(const std::string& path, int mode);
    R3DFile(const R3DFile& other);
    R3DFile& operator=(const R3DFile&) = delete;

    bool isOpen() const { return open_; }
    const std::string& path() const { return path_; }
    void getFrameRange(int& first, int& last) const;
    const Extents& extents() const { return extents_; }
    float frameRate() const { return rate_; }
    bool frameValid(int frame) const;
    bool readRaster(int frame, Raster& raster);
    int64_t accessTime() const;
    int64_t createTime() const;
    int64_t modifyTime() const;
    // Every metadata item of the file: keys with underscores removed and the
    // letter after each in upper case, values as text.
    void getMetadata(std::map<std::string, std::string>& values, int frame) const;

private:
    std::string path_;
    int mode_ = 0;
    bool open_ = false;
    int first_ = 0;
    int last_ = -1;
    Extents extents_;
    float rate_ = 0.0f;
};
